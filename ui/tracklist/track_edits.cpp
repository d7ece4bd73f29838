/*
 * Carries typed text, mute, punch, solo and patch choices into a song's tracks. CommitCellText
 * turns the text into one value, picks the tracks that value would alter, and only then opens an
 * undo bracket and writes them. AssignPatch brackets its writes too, while mute, punch and solo
 * flip flags directly. PatchAssignmentRefusal is a separate check that AssignPatch does not run
 * itself.
 */
#include "ui/tracklist/track_edits.h"

#include <algorithm>
#include <string>

#include "song/host.h"
#include "song/song.h"
#include "song/song_text.h"
#include "ui/tracklist/patch_names.h"
#include "ui/tracklist/track_columns.h"

namespace cx::ui {

int LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int value = 0;
    // The cap applies at each digit, so no run of digits can overflow the int: "1234567" ends as
    // 100000.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), 100000);
    return negative ? -value : value;
}

namespace {

// Also accepts the slot after the last track, as long as it lies below kMaxTracks. ToggleMute and
// TogglePunch test more strictly and skip that slot.
bool IsTrack(const Song& song, int track) {
    return track >= 0 && track <= song.trackCount && track < kMaxTracks;
}

struct CellEdit {
    int column = 0;
    std::string text;  // name or instrument
    int number = 0;    // channel 0..15 or port
};

bool Changes(const Track& t, const CellEdit& edit) {
    switch (edit.column) {
        case kColName:
            return t.name != edit.text;
        case kColInstrument:
            return t.instrument != edit.text;
        case kColChannel:
            // In the other modes an equal number can still mean work: mixed events need rewriting,
            // and a track without channel events moves to kUserChannel.
            return (t.channelMode != kOneChannel && t.channelMode != kUserChannel) ||
                   t.channel != edit.number;
        case kColPort:
            return t.port != edit.number;
        default:
            return false;
    }
}

void Apply(Song& song, int track, const CellEdit& edit) {
    Event* notes = LockNotes(song, track, true);
    Track& t = song.tracks[static_cast<size_t>(track)];
    switch (edit.column) {
        case kColName:
            t.name = edit.text;
            break;
        case kColInstrument:
            t.instrument = edit.text;
            break;
        case kColChannel: {
            const auto channel = static_cast<uint8_t>(edit.number);
            // The channel is ORed into the status byte, so it must lie within 0..15; the clamp in
            // CommitCellText sees to that.
            for (uint32_t i = 0; i < t.noteCount; ++i)
                if (notes[i].IsChannelType())
                    notes[i].status = static_cast<uint8_t>(notes[i].Type() | channel);
            // A track without channel events keeps the channel it was given.
            if (t.channelMode == kNoChannelEvents) t.channelMode = kUserChannel;
            t.channel = channel;
            break;
        }
        case kColPort:
            t.port = static_cast<uint8_t>(edit.number);
            break;
        default:
            break;
    }
    UnlockNotes(song, track, true);
}

}  // namespace

bool CommitCellText(Song& song, const std::vector<int>& tracks, int column, std::string_view text,
                    int outputPorts) {
    CellEdit edit;
    edit.column = column;
    switch (column) {
        case kColName:
        case kColInstrument:
            edit.text = std::string(CutSongText(text, kMaxTrackName));
            break;
        case kColChannel:
            // Typed channels count from 1: "10" is stored as 9, "20" as 15, and empty text gives
            // -1, which is raised to 0.
            edit.number = std::clamp(LeadingNumber(text) - 1, 0, 15);
            break;
        case kColPort: {
            const int last = std::min(outputPorts, 16) - 1;
            // With 4 ports, "9" becomes 8 and is lowered to 3. The max comes last so that the
            // result is 0 even when `last` is -1.
            edit.number = std::max(std::min(LeadingNumber(text) - 1, last), 0);
            break;
        }
        default:
            return false;
    }
    std::vector<int> changing;
    for (const int track : tracks)
        if (IsTrack(song, track) && Changes(song.tracks[static_cast<size_t>(track)], edit))
            changing.push_back(track);
    if (changing.empty()) return false;
    UndoBegin(song, false);
    for (const int track : changing) Apply(song, track, edit);
    UndoEnd(song);
    return true;
}

// Each track flips on its own, so a mixed selection is swapped, not aligned. The result lists the
// tracks flipped.
std::vector<int> ToggleMute(Song& song, const std::vector<int>& tracks) {
    std::vector<int> changed;
    for (const int track : tracks) {
        if (track < 0 || track >= song.trackCount) continue;
        Track& t = song.tracks[static_cast<size_t>(track)];
        t.muted = t.muted ? 0 : 1;
        changed.push_back(track);
        SendToFrame(MsgTrackChanged, 0, track);
    }
    return changed;
}

void TogglePunch(Song& song, const std::vector<int>& tracks) {
    for (const int track : tracks) {
        if (track < 0 || track >= song.trackCount) continue;
        Track& t = song.tracks[static_cast<size_t>(track)];
        t.punch = t.punch ? 0 : 1;
        SendToFrame(MsgTrackChanged, 0, track);
    }
}

// Works as a toggle: with tracks 0..2 playing, Solo(1) sets the muted flags to 1,0,1, and a second
// call finds no other track playing and clears all three.
void Solo(Song& song, int solo) {
    bool otherPlays = false;
    for (int i = 0; i < song.trackCount; ++i)
        if (i != solo && !song.tracks[static_cast<size_t>(i)].muted) otherPlays = true;
    for (int i = 0; i < song.trackCount; ++i)
        song.tracks[static_cast<size_t>(i)].muted = otherPlays && i != solo ? 1 : 0;
}

// Returns 0 when the tracks can share one patch choice, else the id of a message. Indices are used
// unchecked. Mixed channels are ruled out first, because SetFor takes a single channel per track.
uint32_t PatchAssignmentRefusal(const Song& song, const std::vector<int>& tracks,
                                const PatchNameSource& patches) {
    if (tracks.empty()) return kMsgSelectPatchNoTrack;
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

int FirstProgramChange(const Event* notes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (notes[i].Type() == kTypeProgram) return static_cast<int>(i);
    return -1;
}

bool AssignPatchToTrack(Song& song, int track, uint8_t program, uint8_t bank) {
    Track& t = song.tracks[static_cast<size_t>(track)];
    const Event* current = LockNotes(song, track, false);
    const bool hasOne = FirstProgramChange(current, t.noteCount) >= 0;
    // Room is needed only to insert a program change; overwriting one never grows the track.
    if (!hasOne && ReserveNotes(song, track, int64_t{t.noteCount} + 1) != 0) {
        ShowInfo(kMsgNoRoomForEvent);
        return false;
    }
    Event* notes = LockNotes(song, track, true);
    t.program = program;
    t.bank = bank;
    const int first = FirstProgramChange(notes, t.noteCount);
    if (first >= 0) {
        notes[first].data1 = program;
        notes[first].data2 = bank;
        Event* end = notes + t.noteCount;
        // Later program changes are dropped so that the first holds to the end: of note, program,
        // note, program, three events stay and the fourth slot is blanked.
        Event* kept = std::remove_if(notes + first + 1, end,
                                     [](const Event& e) { return e.Type() == kTypeProgram; });
        std::fill(kept, end, Event{});
        t.noteCount = static_cast<uint32_t>(kept - notes);
    } else {
        // Copying from the back keeps this overlapping shift from overwriting events not yet
        // moved.
        std::copy_backward(notes, notes + t.noteCount, notes + t.noteCount + 1);
        notes[0] = Event{0, static_cast<uint8_t>(kTypeProgram | t.channel), program, bank, 0, 0};
        ++t.noteCount;
    }
    UnlockNotes(song, track, true);
    return true;
}

}  // namespace

// Stops at the first track without room. Tracks done before it keep the new patch, and the bracket
// is closed either way.
bool AssignPatch(Song& song, const std::vector<int>& tracks, uint8_t program, uint8_t bank) {
    UndoBegin(song, false);
    bool done = true;
    for (const int track : tracks) {
        if (!IsTrack(song, track)) continue;
        if (!AssignPatchToTrack(song, track, program, bank)) {
            done = false;
            break;
        }
    }
    UndoEnd(song);
    return done;
}

}  // namespace cx::ui
