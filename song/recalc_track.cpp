// The track summary from a NoteArray.
#include <algorithm>

#include "song/codec.h"
#include "song/codec_internal.h"
#include "song/musical_time.h"
#include "song/song.h"

namespace cx {

namespace {

// Every program change is compared with the first one, not with the one before. A difference in
// program or bank sets kSeveralPrograms, while the track's bank stays that of the first. The
// private copies are needed because t.program is overwritten by then.
class ProgramTracker {
  public:
    void Feed(Track& t, const Event& e) {
        if (!seen_) {
            seen_ = true;
            t.program = e.data1;
            t.bank = e.data2;
            program_ = e.data1;
            bank_ = e.data2;
        } else if (e.data1 != program_ || e.data2 != bank_) {
            t.program = kSeveralPrograms;
        }
    }

  private:
    bool seen_ = false;
    uint8_t program_ = 0;
    uint8_t bank_ = 0;
};

uint8_t ContentOf(const Event& e) {
    switch (e.Type()) {
        case kTypeTempo:
        case kTypeTimeSig:
            return kContentTempoOrTimeSig;
        case kTypeText:
            return kContentText;
        case kTypeMci:
            return kContentSpecific;
        case kTypeWave:
            return kContentSpecific | kContentWave;
        case kTypeSysEx:
            return kContentSysEx;
        default:
            return e.IsChannelType() ? kContentChannel : 0;
    }
}

}  // namespace

void RecalcTrack(Song& song, int track) {
    Track& t = song.tracks[track];
    // The summary is rebuilt only for a track marked as changed, so MarkTrackChanged sets the mark
    // before it calls here.
    if (!t.changed) return;
    const bool trackZero = track == 0;
    // The count is cut to what the array holds, so the loop cannot read past its end.
    const uint32_t count = std::min(t.noteCount, t.noteCapacity());
    t.noteCount = count;
    t.eventCount = count;
    // The end starts at the stored end of track and can only grow from there, so silence after the
    // last event is kept.
    t.endTime = t.endOfTrack;
    t.program = kNoProgram;
    t.bank = kNoBank;
    // Low above high is the empty range: a track without notes keeps 127 and 0, and a first note
    // of 60 makes it 60 to 60.
    t.lowKey = 127;
    t.highKey = 0;
    t.contentFlags = 0;
    if (trackZero) song.timeSigEventCount = 0;

    codec::ChannelTracker channels;
    if (count == 0) {
        // Nothing is left to hold a channel or a time signature; a summary that still showed
        // the old ones would be wrong.
        t.measureMap.clear();
        channels.Apply(t);
        if (trackZero) UpdateTimeSigMap(song);
        return;
    }

    ProgramTracker programs;
    bool stuck = false;
    uint32_t previous = 0;
    const Event* events = t.noteData();
    for (uint32_t i = 0; i < count; ++i) {
        const Event& e = events[i];
        // Times must not go backwards. The track is cut at the first event that breaks this and
        // the events before it stay: times 0, 480, 240 leave a count of 2.
        if (e.time < previous || !TimeFitsTrack(e.time)) {
            song.messages.Say(kMsgTimeOverflow);
            t.noteCount = t.eventCount = i;
            break;
        }
        previous = e.time;
        uint32_t end = e.time;
        const uint8_t type = e.Type();
        if (type == kTypeNote) {
            t.lowKey = std::min(t.lowKey, e.data1);
            t.highKey = std::max(t.highKey, e.data1);
            if (e.value == kOpenEnd) stuck = true;
            // The sum is made in 64 bits and capped, so a very long note cannot wrap round to an
            // early end.
            end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{e.time} + e.value, UINT32_MAX));
        } else if (type == kTypeProgram) {
            programs.Feed(t, e);
        } else if (type == kTypeTimeSig && trackZero) {
            ++song.timeSigEventCount;
        }
        if (e.IsChannelType()) channels.Feed(e.Channel());
        // A note can outlast the events after it, so the maximum is kept instead of the last
        // event's end.
        t.endTime = std::max(t.endTime, end);
        t.contentFlags |= ContentOf(e);
    }
    if (stuck) song.messages.Say(kMsgStuckNotes);
    channels.Apply(t);

    if (trackZero) UpdateTimeSigMap(song);
    BuildMeasureMapFromNotes(song, track);
}

}  // namespace cx
