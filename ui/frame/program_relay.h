#pragma once
// The frame's subscriber to the song's change notices. Windows never call each other to say
// that the song changed: whoever changes it sends one typed notice to the song's subscribers;
// the relay does the work that belongs to the whole program and passes the notice on to the
// windows that show what changed, once each. Plain C++, so that the table can be checked
// without windows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "song/song.h"
#include "ui/app/engine_link.h"

namespace cx::ui {

// The windows notices are relayed to.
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
    // The window redraws from the song what the notice names.
    virtual void Receive(const SongChange& change) = 0;
};

class ProgramRelay final : public ChangeListener {
  public:
    // Subscribes to the song's notices for its lifetime.
    ProgramRelay(Song& song, TransportHooks& transport);
    ~ProgramRelay() override;
    ProgramRelay(const ProgramRelay&) = delete;
    ProgramRelay& operator=(const ProgramRelay&) = delete;

    // An empty slot is skipped.
    void SetTarget(RelaySlot slot, MessageTarget* target);
    MessageTarget* Target(RelaySlot slot) const { return targets_[static_cast<size_t>(slot)]; }

    void SongChanged(const SongChange& change) override;

    // A track split or the WAVE preparation changes many tracks at once; track changes are
    // ignored until it ends.
    void SetMultiTrackUpdate(bool on) { multiTrackUpdate_ = on; }
    // True while a current event is being relayed.
    bool Relaying() const { return relaying_; }
    uint32_t SongLengthTicks() const { return songLength_; }
    // The first tick of the measure after the one that holds the song's end.
    uint32_t PositionLimit() const;

    // Called when a notice says a different song is loaded (the frame sets its title).
    std::function<void()> onNewSong;

  private:
    void Send(RelaySlot slot, const SongChange& change);
    void Recompute();
    void TrackChanged(int track);
    void EventsChanged(const SongChange& change);
    void NewOrChangedSong(bool newSong);
    void Position(const SongChange& change);
    void RedrawAll();

    Song& song_;
    TransportHooks& transport_;
    std::array<MessageTarget*, kRelaySlots> targets_{};
    bool multiTrackUpdate_ = false;
    bool relaying_ = false;
    uint32_t songLength_ = 0;
};

}  // namespace cx::ui
