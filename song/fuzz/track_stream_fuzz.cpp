// Any bytes as a track-chunk body: expanding, packing and expanding again must neither crash
// nor read outside the stream, and the second expansion must give the events of the first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "options/settings.h"
#include "song/codec.h"
#include "song/song.h"

namespace {

// Packs the track and expands it again from the new stream.
bool RoundTrip(cx::Song& song, int track) {
    song.tracks[track].changed = 1;
    if (cx::PackTrack(song, track) != 0) return false;
    song.tracks[track].notes.reset();
    return cx::ExpandTrack(song, track) == 0;
}

[[noreturn]] void Fail(const char* what, size_t a, size_t b) {
    if (std::getenv("CX_FUZZ_EXPLAIN")) std::fprintf(stderr, "%s %zu %zu\n", what, a, b);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the options that change how a stream reads.
    static cx::Settings options;
    options = cx::Settings{};
    if (size > 0) {
        options.useBank = data[0] & 1;
        options.timeFmt = static_cast<uint16_t>((data[0] >> 1) % 5);
        ++data;
        --size;
    }
    static auto song = std::make_unique<cx::Song>();
    song->messages.Take();  // nobody listens: what a run said is dropped before the next
    song->options = &options;
    cx::NewSong(*song);
    const int track = size > 0 && (data[0] & 0x80) ? 1 : 0;  // track 0 also builds the map
    song->trackCount = track + 1;
    song->tracks[track].packed.emplace(data, data + size);
    if (cx::ExpandTrack(*song, track) != 0) return 0;
    // The first round trip may re-pair overlapping notes of one key (a stream cannot tell them
    // apart); from the second on, packing and expanding must change nothing.
    if (!RoundTrip(*song, track)) return 0;
    const cx::Track& t = song->tracks[track];
    const std::vector<cx::Event> second(t.notes->begin(), t.notes->begin() + t.noteCount);
    if (!RoundTrip(*song, track)) std::abort();
    if (t.noteCount != second.size()) Fail("count", second.size(), t.noteCount);
    for (size_t i = 0; i < second.size(); ++i) {
        const cx::Event& a = second[i];
        const cx::Event& b = (*t.notes)[i];
        // LongData handles are renumbered by the new pool and a tempo may round to a
        // neighbouring value; everything else survives.
        const bool valueKept = a.HasLongData() || a.Type() == cx::kTypeTempo || a.value == b.value;
        if (a.time != b.time || a.status != b.status || a.data1 != b.data1 || a.data2 != b.data2 ||
            !valueKept)
            Fail("event", i, 0);
    }
    return 0;
}
