// Feeds arbitrary bytes to the ROL reader: it must fail cleanly or build a song, never read
// past the data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "files/profile_section.h"
#include "files/rol_import.h"
#include "song/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto song = std::make_unique<cx::Song>();
    song->messages.Take();  // nobody listens: what a run said is dropped before the next
    cx::NewSong(*song);
    cx::MemoryProfileSection settings;
    settings.WriteString("piano1", "200");
    cx::RolInstrumentList instruments;
    if (cx::ReadRolFromMemory(*song, std::span(data, size), "FUZZ.ROL", settings, instruments) ==
        0) {
        for (cx::RolInstrument& i : instruments)
            i.patch = static_cast<uint8_t>(i.name.size() & 0x7F);
        cx::ApplyRolPatches(*song, instruments, settings);
    }
    return 0;
}
