/*
 * Puts one patch on a list of tracks, and tells beforehand whether the list can share one.
 * PatchAssignmentRefusal only looks and hands back a message number; SetTrackPatch does not
 * consult it, so a caller that wants the check makes it first. SetTrackPatch runs SetPatchOfTrack
 * on each valid slot inside one undo bracket and stops at the first track that cannot grow.
 */
#include "trackops/track_patch.h"

#include <algorithm>

#include "patches/patch_names.h"
#include "song/song.h"
#include "song/track_edit.h"
#include "song/undo.h"

namespace cx {

uint32_t PatchAssignmentRefusal(const Song& song, const std::vector<int>& tracks,
                                const PatchNameSource& patches) {
    if (tracks.empty()) return kMsgSelectPatchNoTrack;
    // Channel modes are checked before patch names because SetFor is asked with the one channel in
    // the track's record. The track numbers index the table directly, so they must already be
    // valid slots.
    for (const int track : tracks)
        if (song.tracks[static_cast<size_t>(track)].channelMode == kSeveralChannels)
            return kMsgSelectPatchSeveralChannels;
    const Track& first = song.tracks[static_cast<size_t>(tracks.front())];
    const int set = patches.SetFor(first.port, first.channel);
    for (const int track : tracks) {
        const Track& t = song.tracks[static_cast<size_t>(track)];
        if (patches.SetFor(t.port, t.channel) != set) return kMsgSelectPatchMixedNames;
    }
    return 0;
}

namespace {

bool IsTrackOrNewSlot(const Song& song, int track) {
    return track >= 0 && track <= song.trackCount && track < kMaxTracks;
}

int FirstProgramChange(const Event* notes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (notes[i].Type() == kTypeProgram) return static_cast<int>(i);
    return -1;
}

bool SetPatchOfTrack(Song& song, int track, uint8_t program, uint8_t bank) {
    Track& t = song.tracks[static_cast<size_t>(track)];
    // Room is asked for only when an event must be added, and before the record is touched, so a
    // refusal leaves this track's patch and events as they were.
    const bool hasOne = FirstProgramChange(TrackRead(song, track).notes(), t.noteCount) >= 0;
    if (!hasOne && ReserveNotes(song, track, int64_t{t.noteCount} + 1) != 0) {
        song.messages.Say(kMsgNoRoomForEvent);
        return false;
    }
    TrackEdit edit(song, track);
    Event* notes = edit.notes();
    t.program = program;
    t.bank = bank;
    const int first = FirstProgramChange(notes, t.noteCount);
    if (first >= 0) {
        notes[first].data1 = program;
        notes[first].data2 = bank;
        Event* end = notes + t.noteCount;
        // With program changes at indexes 2, 5 and 7 of 9 events, index 2 keeps its time, the
        // other two are squeezed out, the last two places are blanked and 7 events remain.
        Event* kept = std::remove_if(notes + first + 1, end,
                                     [](const Event& e) { return e.Type() == kTypeProgram; });
        std::fill(kept, end, Event{});
        t.noteCount = static_cast<uint32_t>(kept - notes);
    } else {
        // The ranges overlap, so the copy runs from the back; a forward copy would overwrite
        // events not yet moved. In front, the new event precedes any others at time 0.
        std::copy_backward(notes, notes + t.noteCount, notes + t.noteCount + 1);
        notes[0] = Event{0, static_cast<uint8_t>(kTypeProgram | t.channel), program, bank, 0, 0};
        ++t.noteCount;
    }
    return true;
}

}  // namespace

OpReport SetTrackPatch(Song& song, const std::vector<int>& tracks, uint8_t program, uint8_t bank) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    const UndoBracket bracket(song);
    for (const int track : tracks) {
        if (!IsTrackOrNewSlot(song, track)) continue;
        if (!SetPatchOfTrack(song, track, program, bank)) {
            report.result = 1;
            break;
        }
        report.tracks.push_back(track);
    }
    return report;
}

}  // namespace cx
