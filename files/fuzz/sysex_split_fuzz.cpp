// Feeds arbitrary bytes to the system-exclusive splitter and the import: every event must hold
// one whole message, and no more events than the data has F0 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "files/sysex_import.h"
#include "song/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto song = std::make_unique<cx::Song>();
    song->messages.Take();  // nobody listens: what a run said is dropped before the next
    const std::span<const uint8_t> bytes(data, size);
    size_t messages = 0;
    for (size_t from = 0; auto m = cx::NextSysExMessage(bytes, from); from = m->end) {
        if (m->begin < from || m->end > size || m->end - m->begin < 2) std::abort();
        if (data[m->begin] != 0xF0 || data[m->end - 1] != 0xF7) std::abort();
        for (size_t i = m->begin + 1; i + 1 < m->end; ++i)
            if (data[i] == 0xF0 || data[i] == 0xF7) std::abort();
        ++messages;
    }
    if (messages > cx::CountSysExStarts(bytes)) std::abort();
    cx::NewSong(*song);
    if (!cx::InsertSysEx(*song, bytes, 0, 15)) std::abort();
    if (song->tracks[0].noteCount != messages) std::abort();
    return 0;
}
