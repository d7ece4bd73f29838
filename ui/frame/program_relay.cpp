#include "ui/frame/program_relay.h"

#include <algorithm>

#include "song/codec.h"
#include "song/musical_time.h"
#include "song/undo.h"

namespace cx::ui {

ProgramRelay::ProgramRelay(Song& song, TransportHooks& transport)
    : song_(song), transport_(transport) {
    song_.notices.Subscribe(this);
}

ProgramRelay::~ProgramRelay() {
    song_.notices.Unsubscribe(this);
}

// The target is not owned, so it must outlive its registration or be replaced by null, which
// empties the slot.
void ProgramRelay::SetTarget(RelaySlot slot, MessageTarget* target) {
    targets_[static_cast<size_t>(slot)] = target;
}

void ProgramRelay::Send(RelaySlot slot, const SongChange& change) {
    if (MessageTarget* target = Target(slot)) target->Receive(change);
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

void ProgramRelay::SongChanged(const SongChange& change) {
    using S = RelaySlot;
    using K = ChangeKind;
    switch (change.kind) {
        case K::CurrentTrack: {
            SetCurrentTrack(song_, std::clamp(change.track, 0, kMaxTracks));
            transport_.SendInputMap();
            const SongChange current = SongChange::ForTrack(K::CurrentTrack, song_.currentTrack);
            for (const S slot : {S::TrackList, S::Toolbar, S::EventList, S::PianoRoll,
                                 S::AuditionPatches, S::SongView})
                Send(slot, current);
            break;
        }
        case K::TrackChanged:
            TrackChanged(change.track);
            break;
        case K::EventsChanged:
        case K::EventDeleted:
        case K::EventInserted:
            EventsChanged(change);
            break;
        case K::SongChanged:
            NewOrChangedSong(change.newSong);
            break;
        case K::CurrentEvent:
            relaying_ = true;
            Send(S::EventList, change);
            Send(S::PianoRoll, change);
            relaying_ = false;
            break;
        case K::Position:
            Position(change);
            break;
        case K::EventSelection:
            Send(S::EventList, change);
            Send(S::PianoRoll, change);
            break;
        case K::RedrawAll:
            RedrawAll();
            break;
        case K::TrackSelection:
            Send(S::SongView, change);
            break;
        case K::FromTo:
            Send(S::Toolbar, change);
            Send(S::SongView, change);
            break;
        case K::PlayProgress:  // goes straight to the windows that follow the play position
            break;
    }
}

// A change made elsewhere than in the editors of the current track makes them reload it; an
// event edit comes as its own notice (below) and tells them what moved instead.
void ProgramRelay::TrackChanged(int track) {
    using S = RelaySlot;
    if (song_.loading || multiTrackUpdate_) return;
    Recompute();
    const SongChange changed = SongChange::ForTrack(ChangeKind::TrackChanged, track);
    Send(S::TrackList, changed);
    if (track == song_.currentTrack) {
        const SongChange reload = SongChange::ForTrack(ChangeKind::CurrentTrack, track);
        Send(S::EventList, reload);
        Send(S::PianoRoll, reload);
    }
    Send(S::AuditionPatches, changed);
    Send(S::SongView, changed);
    Send(S::Toolbar, SongChange::ForTrack(ChangeKind::TrackChanged, 0));
}

// The edit recalculated the track when it unlocked it. The windows that show the track as a
// whole hear of it as a track change; the editors hear what moved and which event is current.
void ProgramRelay::EventsChanged(const SongChange& change) {
    using S = RelaySlot;
    Recompute();
    const SongChange changed = SongChange::ForTrack(ChangeKind::TrackChanged, song_.currentTrack);
    for (const S slot : {S::TrackList, S::AuditionPatches, S::SongView, S::Toolbar})
        Send(slot, changed);
    relaying_ = change.currentEvent >= 0;
    Send(S::EventList, change);
    Send(S::PianoRoll, change);
    relaying_ = false;
}

void ProgramRelay::NewOrChangedSong(bool newSong) {
    using S = RelaySlot;
    if (newSong) {
        UndoClear(song_);
        SetCurrentTrack(song_, 0);
    }
    Recompute();
    if (newSong && onNewSong) onNewSong();
    if (song_.currentTrack > song_.trackCount)
        SetCurrentTrack(song_, song_.trackCount);  // the empty slot after the last track
    const SongChange changed = SongChange::Song(newSong);
    for (const S slot : {S::TrackList, S::Toolbar, S::StepRecord, S::SongView, S::AuditionPatches,
                         S::EventList, S::PianoRoll, S::Keyboard})
        Send(slot, changed);
}

void ProgramRelay::Position(const SongChange& change) {
    using S = RelaySlot;
    const int64_t limit = PositionLimit();
    const SongChange cut = SongChange::ForTime(
        ChangeKind::Position, std::clamp<int64_t>(change.time, 0, limit), change.select);
    Send(S::Toolbar, cut);
    Send(S::SongView, cut);
    if (!relaying_) Send(S::EventList, cut);
    Send(S::PianoRoll, cut);
}

void ProgramRelay::RedrawAll() {
    using S = RelaySlot;
    if (!song_.loading) {
        // The measure maps follow the time-signature map and the time format.
        for (int i = 0; i < song_.trackCount; ++i) {
            const Track& track = song_.tracks[i];
            if (track.notes)
                BuildMeasureMapFromNotes(song_, i);
            else if (track.packed)
                BuildMeasureMapFromStream(song_, i);
        }
    }
    for (const S slot :
         {S::TrackList, S::Toolbar, S::EventList, S::PianoRoll, S::SongView, S::StepRecord})
        Send(slot, SongChange::Of(ChangeKind::RedrawAll));
}

}  // namespace cx::ui
