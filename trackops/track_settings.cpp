/*
 * Changes single fields of track records by two routes. Name, instrument, channel and port go
 * through EditTracks, which takes a test for "would this change the track" and the change itself,
 * and opens undo only for tracks that pass the test. The mute and punch marks go through
 * ToggleMark, and solo through its own loops; these write the record directly, without an undo
 * bracket or a TrackEdit.
 */
#include "trackops/track_settings.h"

#include <algorithm>
#include <string>

#include "song/host.h"
#include "song/song.h"
#include "song/song_text.h"
#include "song/track_edit.h"
#include "song/undo.h"

namespace cx {

namespace {

bool IsTrackOrNewSlot(const Song& song, int track) {
    return track >= 0 && track <= song.trackCount && track < kMaxTracks;
}

// One undo bracket around the tracks `changes` says the edit would change, or none at all when
// it changes nothing, so that the last command stays undoable.
template <typename Changes, typename Apply>
OpReport EditTracks(Song& song, const std::vector<int>& tracks, Changes changes, Apply apply) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    // The whole list is tested before the first edit, so "the slot after the last track" means the
    // slot as it stood at the start, even if an edit turns it into a track.
    for (const int track : tracks)
        if (IsTrackOrNewSlot(song, track) && changes(song.tracks[static_cast<size_t>(track)]))
            report.tracks.push_back(track);
    if (report.tracks.empty()) return report;
    const UndoBracket bracket(song);
    for (const int track : report.tracks) {
        TrackEdit edit(song, track);
        apply(edit.track(), edit.notes());
    }
    return report;
}

// The name is cut before it is compared, so a long name whose cut form the track already has
// counts as no change and opens no undo bracket.
std::string RecordName(std::string_view name) {
    return std::string(CutSongText(name, kMaxTrackName));
}

}  // namespace

OpReport RenameTrack(Song& song, const std::vector<int>& tracks, std::string_view name) {
    const std::string text = RecordName(name);
    return EditTracks(
        song, tracks, [&](const Track& t) { return t.name != text; },
        [&](Track& t, Event*) { t.name = text; });
}

OpReport SetTrackInstrument(Song& song, const std::vector<int>& tracks, std::string_view name) {
    const std::string text = RecordName(name);
    return EditTracks(
        song, tracks, [&](const Track& t) { return t.instrument != text; },
        [&](Track& t, Event*) { t.instrument = text; });
}

OpReport SetTrackChannel(Song& song, const std::vector<int>& tracks, int channel) {
    const auto n = static_cast<uint8_t>(std::clamp(channel, 0, 15));
    return EditTracks(
        song, tracks,
        [&](const Track& t) {
            // An equal channel number alone is not enough to skip a track: in the other modes its
            // events may lie on several channels, or it has none and has not yet been given a
            // channel.
            return (t.channelMode != kOneChannel && t.channelMode != kUserChannel) ||
                   t.channel != n;
        },
        [&](Track& t, Event* notes) {
            // Only the channel part of the status is replaced: a status of 0x93 moved to channel 5
            // becomes 0x95. Events that are not channel events keep their status.
            for (uint32_t i = 0; i < t.noteCount; ++i)
                if (notes[i].IsChannelType())
                    notes[i].status = static_cast<uint8_t>(notes[i].Type() | n);
            // A track without channel events keeps the channel it was given.
            if (t.channelMode == kNoChannelEvents) t.channelMode = kUserChannel;
            t.channel = n;
        });
}

OpReport SetTrackPort(Song& song, const std::vector<int>& tracks, int port, int outputPorts) {
    const int last = std::min(outputPorts, 16) - 1;
    // The lower bound is applied last so that it wins: with 4 ports, port 9 becomes 3, and with no
    // ports `last` is -1 and the result is 0.
    const auto p = static_cast<uint8_t>(std::max(std::min(port, last), 0));
    return EditTracks(
        song, tracks, [&](const Track& t) { return t.port != p; },
        [&](Track& t, Event*) { t.port = p; });
}

namespace {

OpReport ToggleMark(Song& song, const std::vector<int>& tracks, uint16_t Track::*mark) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    for (const int track : tracks) {
        // Unlike IsTrackOrNewSlot, this leaves out the empty slot after the last track.
        if (track < 0 || track >= song.trackCount) continue;
        Track& t = song.tracks[static_cast<size_t>(track)];
        // Each track flips from its own state, so a mixed list stays mixed, and a track listed
        // twice ends up as it began.
        t.*mark = static_cast<uint16_t>(t.*mark ? 0 : 1);
        report.tracks.push_back(track);
        Notify(song, SongChange::ForTrack(ChangeKind::TrackChanged, track));
    }
    return report;
}

}  // namespace

OpReport MuteTrack(Song& song, const std::vector<int>& tracks) {
    return ToggleMark(song, tracks, &Track::muted);
}

OpReport PunchTrack(Song& song, const std::vector<int>& tracks) {
    return ToggleMark(song, tracks, &Track::punch);
}

OpReport SoloTrack(Song& song, int solo) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    bool otherPlays = false;
    // Whether another track still plays decides the direction, so this pass must finish before any
    // mark is written. With three tracks playing, solo 1 mutes 0 and 2; a second call finds no
    // other playing and unmutes all three.
    for (int i = 0; i < song.trackCount; ++i)
        if (i != solo && !song.tracks[static_cast<size_t>(i)].muted) otherPlays = true;
    for (int i = 0; i < song.trackCount; ++i) {
        Track& t = song.tracks[static_cast<size_t>(i)];
        const uint16_t muted = otherPlays && i != solo ? uint16_t{1} : uint16_t{0};
        // Compared before the write, so the report lists only tracks whose mark really changes.
        if (t.muted != muted) report.tracks.push_back(i);
        t.muted = muted;
    }
    return report;
}

}  // namespace cx
