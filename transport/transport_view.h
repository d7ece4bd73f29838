#pragma once
// What the transport shows, and the little it needs from the window it lives in. The toolbar
// implements this in the desktop program; cxtool and the tests have their own. Texts are passed
// as views: they are only valid for the call.

#include <cstdint>
#include <string_view>

namespace cx {

enum class TransportControl : uint8_t { Record, Play, Speed, FileOpen, FileSaveAs };

// The windows that follow playback through a PlayProgress notice: the event list gets the index the
// engine has reached in the current track, the piano roll and the song view the song position
// in ticks; -1 ends following.
enum class ProgressTarget : uint8_t { EventList, PianoRoll, SongView };

// Timer numbers of the window the transport lives in.
inline constexpr int kAuditionTimer = 10;

class TransportView {
  public:
    virtual ~TransportView() = default;

    // The song position field and the time-signature pane (numerator / denominator of the
    // measure at the position).
    virtual void ShowPosition(uint32_t ticks, int numerator, int denominator) = 0;
    // The time display: elapsed or SMPTE time, or "Waiting...".
    virtual void ShowTime(std::string_view text) = 0;
    virtual void ShowTempo(int32_t beatsPerMinute) = 0;
    // The status line; an empty text clears it.
    virtual void ShowStatus(std::string_view text) = 0;
    virtual void SetCaption(TransportControl control, std::string_view caption) = 0;
    virtual void Enable(TransportControl control, bool enabled) = 0;
    virtual void SendPlayProgress(ProgressTarget target, int32_t value) = 0;
    // A played or recorded program change or bank select changed the patch display of (port,
    // channel); `played` and `event` are the two values of the engine's play-event notification,
    // which the Audition Patches window follows.
    virtual void PatchDisplayChanged(int port, int channel, uintptr_t played, intptr_t event) = 0;
    // A take was recorded: the record-results dialog may now take it (Transport::TakeRecording).
    virtual void RecordingFinished() = 0;
    // Devices the engine played through are gone (a JACK server that stopped); `text` says which
    // and, when a song was playing, that it stopped. It is on the status line already; the
    // window tells the user and offers to choose other devices. Called once the stop is done.
    virtual void DevicesLost(std::string_view text) { (void)text; }

    // The engine has notifications waiting: the window's thread should call
    // Transport::OnEngineNotification soon. Called on any thread, also the engine's; it must
    // neither block nor call the engine.
    virtual void NotificationsWaiting() = 0;
    // One-shot window timers; the window calls Transport::OnTimer(id) when one is due. false
    // when no timer could be had.
    virtual bool StartTimer(int id, uint32_t milliseconds) = 0;
    virtual void KillTimer(int id) = 0;
};

// A view that shows nothing and has no timers, for the transport without a window (cxtool, the
// offline renderer, tests); derive from it to keep the few things a caller needs.
class QuietTransportView : public TransportView {
  public:
    void ShowPosition(uint32_t, int, int) override {}
    void ShowTime(std::string_view) override {}
    void ShowTempo(int32_t) override {}
    void ShowStatus(std::string_view) override {}
    void SetCaption(TransportControl, std::string_view) override {}
    void Enable(TransportControl, bool) override {}
    void SendPlayProgress(ProgressTarget, int32_t) override {}
    void PatchDisplayChanged(int, int, uintptr_t, intptr_t) override {}
    void RecordingFinished() override {}
    void NotificationsWaiting() override {}
    bool StartTimer(int, uint32_t) override { return false; }
    void KillTimer(int) override {}
};

}  // namespace cx
