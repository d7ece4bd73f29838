// Reads arbitrary bytes as a song image, both as the clipboard's tracks and as a new song with
// its wave track, then packs and writes what was read and reads that again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "files/byte_source.h"
#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "options/settings.h"
#include "song/codec.h"
#include "song/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cx::Settings options = [] {
        cx::Settings s;
        s.warnSysEx = 1;
        return s;
    }();
    static auto song = std::make_unique<cx::Song>();
    song->messages.Take();  // nobody listens: what a run said is dropped before the next
    song->options = &options;

    cx::NewSong(*song);
    cx::ReadSongImage(*song, data, size, 0);

    cx::NewSong(*song);
    cx::ByteSource source(data, size);
    if (cx::ReadTracks(*song, source, 0, false) != 0) return 0;
    for (int i = 0; i < song->trackCount; ++i) song->tracks[i].selected = 1;
    for (int i = 0; i < song->trackCount; ++i) cx::PackTrack(*song, i);
    cx::CompactWaves(*song);
    std::vector<uint8_t> image;
    cx::MemorySink sink(image);
    if (cx::WriteSmf(*song, cx::WriteTarget::File, sink) != 0) return 0;
    cx::NewSong(*song);
    cx::ByteSource again(image);
    cx::ReadTracks(*song, again, 0, false);
    return 0;
}
