#pragma once
// The sequencer's side of playing and recording: it claims the engine and keeps it configured
// with the MIDI options, hands the song's tracks over with their adjustments, starts and stops
// playback and recording, drains the engine's notifications, keeps the song position and the
// time display moving, rewinds, changes speed, mutes while playing, auditions single events and
// resets the devices. It runs on the thread of the window it lives in (the toolbar), which
// also owns the engine while the transport has it claimed.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/wave_sounds.h"
#include "engine/include/tonebus.h"
#include "transport/engine_binding.h"
#include "transport/record_take.h"
#include "transport/reset_strings.h"
#include "transport/transport_view.h"

namespace cx {

struct Event;
struct Settings;
struct Song;

// A window that owns an engine operation of its own (step record, a system-exclusive
// transfer): while it is set, every engine notification goes to it unchanged.
class EngineListener {
  public:
    virtual ~EngineListener() = default;
    virtual void OnEngineMessage(uint16_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

enum class ClaimMode : int {
    ClaimIfNeeded = 1,
    Release = 2,
    Reclaim = 3,
    ReclaimShowingErrors = 4,
};

// The toolbar's command numbers that the transport carries out.
enum TransportCommand : uint32_t {
    kCmdStop = 909,
    kCmdMuteTrack = 911,
    kCmdMuteAll = 912,
    kCmdRecord = 1104,
    kCmdPlay = 1105,
    kCmdRewind = 1106,
    kCmdFastForward = 1107,
};

// Unknown entries of the patch display.
inline constexpr uint16_t kUnknownPatch = 0xFFFF;
using PatchDisplay = std::array<std::array<uint16_t, 16>, 16>;  // [port][channel]

class Transport {
  public:
    // The song, the options, the engine and the view must outlive the transport.
    Transport(Song& song, const Settings& settings, const EngineApi& engine, TransportView& view);
    Song& PlayedSong() const { return song_; }
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    void SetWaveSounds(WaveSounds* waves) { waves_ = waves; }
    // The reset strings, already read; or the settings.ini files they are read from on first
    // use, a later file's keys replacing an earlier one's.
    void SetResetStrings(const ResetStrings& strings);
    void SetResetStringsFiles(std::vector<std::string> paths);
    // Engine milliseconds for starting in SMPTE sync (the monotonic clock unless replaced).
    void SetClock(int64_t (*nowMilliseconds)()) { nowMs_ = nowMilliseconds; }
    // Step recording excludes playing.
    void SetStepRecording(bool on) { stepRecording_ = on; }
    bool StepRecording() const { return stepRecording_; }
    // Another window owns an engine operation (its notifications go there).
    bool Forwarding() const { return forward_ != nullptr; }
    // Track 0 with the toolbar tempo and 4/4, for recording into an empty song.
    void CreateConductorTrack();

    // Claiming and options.
    bool ClaimEngine(EngineListener* forward, ClaimMode mode);
    void ApplyMidiOptions(bool showErrors);
    void SendInputMap(bool send);
    // The Metronome dialog's choices as they are made: the count-in (beats × timebase) and
    // the mode, off when it clicks only while recording and no recording runs.
    void SendMetronomeMode(uint16_t countInBeats, uint16_t mode, bool recordOnly);
    // After the dialog's OK: the metronome port and both click messages, from the options.
    void SendMetronomeClicks();

    // Playing and recording.
    bool StartTransport(bool record);
    void StopTransport();
    // The toolbar's commands (the numbers above); false for a command that is not the
    // transport's. kCmdMuteTrack takes the track in `track`.
    bool OnCommand(uint32_t command, int track = 0);
    void Rewind();
    // The record-results dialog's Retry: the same passage recorded again, from where the take
    // started, whatever the stop did with the position.
    bool RetryRecording();
    void FastForwardOrSpeed();
    void OnMuteChanged(int track);
    void OnAllMutesChanged();
    // "&Ignore Patches in Song": the song's program changes are not played; applied at once
    // while playing.
    void SetIgnorePatches(bool on);
    bool IgnorePatches() const { return ignorePatches_; }
    // A new value of the toolbar's tempo field.
    void SetTempo(int beatsPerMinute);

    // The engine's side: the pump, run for every MsgQueueReady; the stop handler; the refresh
    // the message loop calls while playing whenever it is idle.
    void OnEngineNotification();
    void OnPlayStopped(int32_t songClock);
    void UpdateTransportDisplay();
    // Delivers the WAVE sounds' completions, and ends a song that waited for its last sound
    // once that has ended (UpdateTransportDisplay does it too).
    void PollWaves();
    // The engine has ended the song and the transport waits for its last sounds: still
    // playing, with nothing more to come from the engine.
    bool SoundingOut() const { return soundingOut_; }
    void StartInSmpteSync();
    // While playing, the index the engine has reached in the current track; -1 when the track
    // is not played or the song is not playing.
    int32_t CurrentTrackEventIndex() const;

    void ResetDevices(bool afterStop);
    void AuditionEvent(const Event& event);
    // The WAVE edit dialog's Listen, on the sounds the song's WAVE events play on.
    void ListenWave(int wave);
    void OnTimer(int id);

    // A new current track: the input map follows it, and its event index is reported afresh.
    void OnCurrentTrackChanged();

    // The song position every window shows (a Position notice): a new one from the windows, and the
    // one the transport keeps.
    void OnPosition(int32_t ticks);
    // A different song is loaded: its position and play start are 0, and the patch display
    // forgets the last song's patches.
    void OnNewSong();
    uint32_t SongPosition() const { return songPosition_; }
    uint32_t PlayStart() const { return playStart_; }

    bool EngineClaimed() const { return claimed_; }
    bool Playing() const { return playing_; }
    // The devices are taken by playing or recording, so nothing else may start.
    bool Busy() const { return playing_; }
    bool Recording() const { return recording_; }
    bool ClockStarted() const { return clockStarted_; }
    bool WaitingForLock() const { return waitingForLock_; }
    int Speed() const { return speed_; }
    int ToolbarTempo() const { return toolbarTempo_; }
    int ConfiguredPorts() const { return ports_; }
    TbWindow Window() const { return window_; }
    // The engine said it has notifications that the pump has not fetched yet.
    bool NotificationsPending() const { return readyWaiting_.load(std::memory_order_acquire); }
    // The patch display the Audition Patches window reads (CurrentPatches).
    const PatchDisplay& CurrentPatches() const { return patches_; }
    void ResetPatchDisplay();
    // A patch sent outside the song (Audition Patches); ports beyond the last count as it.
    void SetCurrentPatch(int port, int channel, uint16_t patch);
    const EngineApi& Engine() const { return engine_; }

    // The take of the last recording, for the record-results dialog: its PackedStream (a
    // Standard MIDI File track body), handed over once; nullopt when there is none.
    std::optional<std::vector<uint8_t>> TakeRecording() { return take_.Release(); }

  private:
    struct Lent {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        int32_t ownStart = 0;  // where in its data the track started
    };

    static intptr_t SendProc(void* ctx, TbWindow, uint16_t message, uintptr_t wParam,
                             intptr_t lParam);
    static bool PostProc(void* ctx, TbWindow, uint16_t message, uintptr_t wParam, intptr_t lParam);
    void ReadyArrived();
    bool KeepPosted(const TbNotification& n);
    bool TakePosted(TbNotification& n);

    // Starting.
    bool PrepareEngine(bool record);
    bool PrepareRecording();
    bool HandOverTracks(int64_t start, std::optional<int32_t> startTime);
    void AbandonStart();
    void ShowStarted();
    void ReportUncachedPatches();
    uint8_t MuteMask(int track) const;

    // The pump's rows.
    void Dispatch(const TbNotification& n);
    void OnRecordBufferFull(uintptr_t wParam, intptr_t lParam);
    void OnMarker(uintptr_t wParam, intptr_t lParam);
    int64_t MarkerTime(const Lent& lent, const uint8_t* markerData) const;
    void OnSystemMessage(intptr_t lParam);
    void OnDevicesLost(uintptr_t what);
    void TellDevicesLost();
    void UpdatePatchDisplay(uint16_t message, uintptr_t wParam, intptr_t lParam);
    void EndPlayback();
    void FinishTake();

    // The displays.
    void PositionUpdate(uint32_t ticks);
    void ShowPositionOnly(uint32_t ticks);
    void SetSongPosition(uint32_t ticks);
    void UpdateTimeDisplay();
    void ShowEngineErrorBox();
    int16_t EngineCode(std::string* text = nullptr);

    const ResetStrings& Strings();
    int64_t SongMillisecondsToTicks(int64_t ms);

    Song& song_;
    const Settings& settings_;
    const EngineApi& engine_;
    TransportView& view_;
    WaveSounds* waves_ = nullptr;
    int64_t (*nowMs_)() = nullptr;
    TbWindow window_ = 0;
    std::atomic<bool> readyWaiting_{false};
    bool pumping_ = false;
    // What the engine posts to this window itself rather than through its queue (the one-shot
    // timers of StartTimer), kept for the pump. Filled by the engine's delivery thread, emptied on
    // the window's thread; the lock is never the tick's.
    std::mutex postedLock_;
    std::array<TbNotification, 32> posted_{};
    size_t postedHead_ = 0, postedCount_ = 0;

    bool claimed_ = false;
    EngineListener* forward_ = nullptr;
    int ports_ = 0;
    bool stepRecording_ = false;
    bool ignorePatches_ = false;
    bool preparing_ = false;
    bool playing_ = false;
    bool recording_ = false;
    bool clockStarted_ = false;
    bool waitingForLock_ = false;
    bool rewindRequested_ = false;
    bool stopRequested_ = false;  // the end the engine reports next was asked for
    bool soundingOut_ = false;
    int32_t endClock_ = 0;  // where the engine ended the song
    uint32_t songPosition_ = 0;
    uint32_t playStart_ = 0;
    int speed_ = 1000;
    int toolbarTempo_ = 120;
    int32_t lastReportedIndex_ = -1;
    std::array<Lent, 64> lent_{};
    RecordTake take_;
    int32_t recordedBytes_ = 0;
    PatchDisplay patches_{};
    // What the engine said it lost, told once the stop it brought is done.
    std::string devicesLost_;

    std::optional<ResetStrings> resetStrings_;
    std::vector<std::string> resetStringsFiles_;

    struct AuditionNote {
        bool sounding = false;
        uint8_t channel = 0, key = 0, velocity = 0, port = 0;
    } audition_;
};

}  // namespace cx
