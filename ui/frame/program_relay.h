#pragma once
// The frame's relay of the program messages 1224 to 1238. Windows never call each other to say
// that the song changed: they send one of these messages to the frame, which does the work that
// belongs to the whole program and passes the message on to the windows that show what
// changed. Plain C++, so that the table can be checked without windows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "song/song.h"
#include "ui/app/engine_link.h"

namespace cx::ui {

// The windows messages are relayed to.
enum class RelaySlot : uint8_t {
    TrackList,
    Toolbar,
    EventList,
    PianoRoll,
    AuditionPatches,
    SongView,
    StepRecord,
    Keyboard,
};
inline constexpr size_t kRelaySlots = 8;

class MessageTarget {
  public:
    virtual ~MessageTarget() = default;
    virtual intptr_t Receive(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

class ProgramRelay {
  public:
    ProgramRelay(Song& song, TransportHooks& transport);

    // An empty slot is skipped.
    void SetTarget(RelaySlot slot, MessageTarget* target);
    MessageTarget* Target(RelaySlot slot) const { return targets_[static_cast<size_t>(slot)]; }

    // Every program message; the frame answers each with 0.
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // Said by the event edits, which have told the Event List and the Piano Roll already: the
    // next MsgTrackChanged does not make them reload the track.
    void SuppressNextReload() { suppressReload_ = true; }
    // A track split or the WAVE preparation changes many tracks at once; MsgTrackChanged is
    // ignored until it ends.
    void SetMultiTrackUpdate(bool on) { multiTrackUpdate_ = on; }
    // True while MsgCurrentEvent is being relayed.
    bool Relaying() const { return relaying_; }
    uint32_t SongLengthTicks() const { return songLength_; }
    // The first tick of the measure after the one that holds the song's end.
    uint32_t PositionLimit() const;

    // Called when MsgSongChanged says a different song is loaded (the frame sets its title).
    std::function<void()> onNewSong;

  private:
    void Send(RelaySlot slot, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void Recompute();
    void TrackChanged(intptr_t track);
    void EventsChanged(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void SongChanged(uintptr_t wParam);
    void Position(uintptr_t wParam, intptr_t time);
    void RedrawAll();

    Song& song_;
    TransportHooks& transport_;
    std::array<MessageTarget*, kRelaySlots> targets_{};
    bool suppressReload_ = false;
    bool multiTrackUpdate_ = false;
    bool relaying_ = false;
    uint32_t songLength_ = 0;
};

}  // namespace cx::ui
