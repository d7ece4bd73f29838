// Placeholder until the codec lands; each function moves to its own file.
#include "song/codec.h"

#include "song/song.h"

namespace cx {

void ScanTrack(Song&, int) {}
int32_t ToNote(Song&, Event*, uint32_t, const uint8_t*, const uint8_t*, bool, int) { return 0; }
int ExpandTrack(Song& song, int track) {
    Track& t = song.tracks[track];
    t.notes.emplace(100);
    t.subHeap = std::make_unique<SubHeap>();
    t.noteCount = 0;
    return 0;
}
uint32_t ToMidi(Song&, Event*, uint32_t, std::vector<uint8_t>&, uint32_t, int, StreamForm) { return 0; }
void OutEvent(OutputState&, const OutRecord&) {}
int PackTrack(Song&, int) { return 0; }
void RecalcTrack(Song&, int) {}
void BuildMeasureMapFromNotes(Song&, int) {}
void BuildMeasureMapFromStream(Song&, int) {}

}  // namespace cx
