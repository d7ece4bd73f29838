#include "song/helpers.h"

#include <algorithm>

#include "song/song.h"

namespace cx {

uint32_t MulDivUnsigned(uint32_t a, uint32_t b, uint32_t d) {
    // A divisor of 0 gives all ones, as a shift-and-subtract division does.
    if (d == 0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(static_cast<uint64_t>(a) * b / d);
}

void SortTrackEvents(Song& song, int track) {
    Track& t = song.tracks[track];
    if (!t.notes) return;
    Event* first = t.notes->data();
    Event* last = first + std::min(t.noteCount, t.noteCapacity());
    // Times compare as signed 32-bit values, as region tests compare them (a time with its top
    // bit set sorts first); equal times keep their order so that a program change stays before
    // the note it belongs to.
    auto earlier = [](const Event& x, const Event& y) {
        return static_cast<int32_t>(x.time) < static_cast<int32_t>(y.time);
    };
    if (std::is_sorted(first, last, earlier)) return;
    std::stable_sort(first, last, earlier);
}

}  // namespace cx
