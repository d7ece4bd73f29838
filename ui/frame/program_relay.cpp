/*
 * Takes each program message in Handle, brings the song's derived state up to date and then
 * forwards the message, or a related one, to the windows registered in the slots. The order
 * matters: lengths, track data and measure maps are refreshed first, because a window may read the
 * song as soon as it is told. A cached song length bounds the play position. Flags here and a mark
 * in the song keep the editors from reloading for an edit they already know about.
 */
#include "ui/frame/program_relay.h"

#include <algorithm>

#include "song/codec.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/undo.h"

namespace cx::ui {

ProgramRelay::ProgramRelay(Song& song, TransportHooks& transport)
    : song_(song), transport_(transport) {}

// The target is not owned, so it must outlive its registration or be replaced by null, which
// empties the slot.
void ProgramRelay::SetTarget(RelaySlot slot, MessageTarget* target) {
    targets_[static_cast<size_t>(slot)] = target;
}

void ProgramRelay::Send(RelaySlot slot, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (MessageTarget* target = Target(slot)) target->Receive(message, wParam, lParam);
}

void ProgramRelay::Recompute() {
    transport_.SendInputMap();
    songLength_ = SongLength(song_);
}

// Works from the cached length, so it is right only after that has been refreshed. For a song that
// ends inside measure 3 the limit is the first tick of measure 4. A result below the song's own
// length means the sum left the range, and the open end is used instead.
uint32_t ProgramRelay::PositionLimit() const {
    const MBT end = TicksToMBT(song_, songLength_);
    const uint32_t limit =
        MBTToTicks(song_, static_cast<int32_t>(end.measure) + 1, song_.timeSigMap.beatBase, 0);
    // Near the open end the next measure is past the tick range.
    return limit < songLength_ ? kOpenEnd : limit;
}

intptr_t ProgramRelay::Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    using S = RelaySlot;
    switch (message) {
        case MsgCurrentTrack: {
            SetCurrentTrack(song_, static_cast<int>(std::clamp<intptr_t>(lParam, 0, kMaxTracks)));
            transport_.SendInputMap();
            // Read back after clamping, so the windows get the track really selected and not the
            // raw lParam.
            const intptr_t current = song_.currentTrack;
            for (const S slot : {S::TrackList, S::Toolbar, S::EventList, S::PianoRoll,
                                 S::AuditionPatches, S::SongView})
                Send(slot, MsgCurrentTrack, 0, current);
            break;
        }
        case MsgTrackChanged:
            TrackChanged(lParam);
            break;
        case MsgEventsChanged:
        case MsgEventDeleted:
        case MsgEventInserted:
            EventsChanged(message, wParam, lParam);
            break;
        case MsgSongChanged:
            SongChanged(wParam);
            break;
        case MsgCurrentEvent:
            // A window may answer with MsgPosition while it handles this message; the flag makes
            // Position leave out the Event List during that time.
            relaying_ = true;
            Send(S::EventList, message, wParam, lParam);
            Send(S::PianoRoll, message, wParam, lParam);
            relaying_ = false;
            break;
        case MsgPosition:
            Position(wParam, lParam);
            break;
        case MsgEventSelection:
            Send(S::EventList, message, wParam, lParam);
            Send(S::PianoRoll, message, wParam, lParam);
            break;
        case MsgRedrawAll:
            RedrawAll();
            break;
        case MsgTrackSelection:
            Send(S::SongView, message, wParam, lParam);
            break;
        case MsgFromTo:
            Send(S::Toolbar, message, wParam, lParam);
            Send(S::SongView, message, wParam, lParam);
            break;
        default:  // MsgPlayProgress goes straight to the windows that follow the play position
            break;
    }
    return 0;
}

// A message ignored by the first test also leaves a pending reload suppression in place for the
// next one.
void ProgramRelay::TrackChanged(intptr_t track) {
    using S = RelaySlot;
    if (song_.loading || multiTrackUpdate_) return;
    Recompute();
    Send(S::TrackList, MsgTrackChanged, 0, track);
    // The editors' mark stays until their own message follows (below).
    const bool reload = !suppressReload_ && !song_.editorsTold;
    // Spent by this message even when the track is not the current one, so it cannot silence a
    // later, unrelated change.
    suppressReload_ = false;
    if (track == song_.currentTrack && reload) {
        Send(S::EventList, MsgCurrentTrack, 0, track);
        Send(S::PianoRoll, MsgCurrentTrack, 0, track);
    }
    Send(S::AuditionPatches, MsgTrackChanged, 0, track);
    Send(S::SongView, MsgTrackChanged, 0, track);
    // The toolbar gets 0 here, not the track number.
    Send(S::Toolbar, MsgTrackChanged, 0, 0);
}

void ProgramRelay::EventsChanged(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    using S = RelaySlot;
    // An event edit that marked its change has just recalculated the track while unlocking it;
    // on a long track a second pass would double the cost of every edit.
    if (!song_.editorsTold) RecalcTrack(song_, song_.currentTrack);
    // Cleared only after the test above has used it. TrackChanged reads the mark but leaves it
    // set, so this is where the mark ends.
    song_.editorsTold = false;
    songLength_ = SongLength(song_);
    const intptr_t current = song_.currentTrack;
    // These go straight to the windows and not through Handle, so TrackChanged does not run and
    // the editors are not asked to reload. The editors get the original message below, with its
    // own parameters.
    for (const S slot : {S::TrackList, S::AuditionPatches, S::SongView, S::Toolbar})
        Send(slot, MsgTrackChanged, 0, current);
    Send(S::EventList, message, wParam, lParam);
    Send(S::PianoRoll, message, wParam, lParam);
}

void ProgramRelay::SongChanged(uintptr_t wParam) {
    using S = RelaySlot;
    const bool newSong = wParam == 1;
    if (newSong) {
        UndoClear(song_);
        SetCurrentTrack(song_, 0);
    }
    Recompute();
    // Runs after the length is refreshed and before any window hears of the new song; an unset
    // callback is skipped.
    if (newSong && onNewSong) onNewSong();
    if (song_.currentTrack > song_.trackCount)
        SetCurrentTrack(song_, song_.trackCount);  // the empty slot after the last track
    for (const S slot : {S::TrackList, S::Toolbar, S::StepRecord, S::SongView, S::AuditionPatches,
                         S::EventList, S::PianoRoll, S::Keyboard})
        Send(slot, MsgSongChanged, wParam, 0);
}

void ProgramRelay::Position(uintptr_t wParam, intptr_t time) {
    using S = RelaySlot;
    const intptr_t limit = PositionLimit();
    // With a limit of 1920, a time of 5000 becomes 1920 and a time of -5 becomes 0. Each window
    // below gets this same value.
    const intptr_t cut = std::clamp<intptr_t>(time, 0, limit);
    Send(S::Toolbar, MsgPosition, wParam, cut);
    Send(S::SongView, MsgPosition, wParam, cut);
    if (!relaying_) Send(S::EventList, MsgPosition, wParam, cut);
    Send(S::PianoRoll, MsgPosition, wParam, cut);
}

void ProgramRelay::RedrawAll() {
    using S = RelaySlot;
    // While a song is loading the maps are left alone, but the windows are still told to redraw.
    if (!song_.loading) {
        // The measure maps follow the time-signature map and the time format.
        for (int i = 0; i < song_.trackCount; ++i) {
            const Track& track = song_.tracks[i];
            // Unpacked notes take precedence over the packed stream when a track has both; a track
            // with neither is skipped.
            if (track.notes)
                BuildMeasureMapFromNotes(song_, i);
            else if (track.packed)
                BuildMeasureMapFromStream(song_, i);
        }
    }
    for (const S slot :
         {S::TrackList, S::Toolbar, S::EventList, S::PianoRoll, S::SongView, S::StepRecord})
        Send(slot, MsgRedrawAll, 0, 0);
}

}  // namespace cx::ui
