#pragma once
// The playback scheduler's state. While the clock is stopped the client calls own all of it;
// from the moment the clock runs (or waits armed for a start from the input) until the tick
// completes the stop, the tick owns the tracks and the timing, and client calls reach them only
// through the command ring (or the few atomics marked below).

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/src/ring.h"
#include "engine/src/timer.h"
#include "engine/src/track_reader.h"
#include "tonebus.h"

namespace tb {

constexpr int kMaxTracks = 64;
constexpr int kSoundingSlots = 64;
constexpr int kChaseSlots = 64;
constexpr size_t kHandedSlots = 4096;
constexpr size_t kMilestoneSlots = 4096;
// Beyond the devices' lead, how late the tick thread may wake without making a message late.
constexpr Nanos kWakeSlack = 1000000;

// Notes (status, key) a track has turned on, and a held sustain pedal as (0xBn, 64).
class SoundingNotes {
  public:
    void Note(uint32_t message) noexcept;
    // Sends every held slot with data 2 = 0 through `send(message)`, in slot order, and frees it.
    template <class Send>
    void Silence(Send&& send) {
        for (auto& slot : slots_) {
            if (slot) send(static_cast<uint32_t>(slot));
            slot = 0;
        }
    }
    void Clear() noexcept { slots_.fill(0); }

  private:
    std::array<uint16_t, kSoundingSlots> slots_{};
};

enum ReplacementState : int { kNoReplacement = 0, kReplacementWaiting = 1, kReplacementTaken = 2 };

struct PlayTrack {
    // Set by X41 and owned by client calls throughout.
    TbBlock block{};  // the lent block now adopted (the client's handle)
    int16_t id = 0;

    TrackCursor cursor;
    uint8_t port = 0;
    int16_t repeat = 1;
    int64_t ticks = 0;  // to the next event, from the song position
    bool ended = false;
    uint32_t filter = kPassAll;
    std::array<int64_t, 2> switchTime{kNever, kNever};  // kNever = none
    std::array<uint32_t, 2> switchFilter{kPassAll, kPassAll};
    TrackStyle style;
    // What the track has turned on counting everything handed to the device, and counting only
    // what has sounded (the messages due before the tick's time). They differ by what the
    // lookahead holds; a stop drops that from the devices and keeps the second.
    SoundingNotes notes;
    SoundingNotes sounded;

    // X30 and TbEventIndex read this while the tick plays.
    std::atomic<int32_t> eventIndexSeen{-1};

    // Replacement data (X36 kind -3): the client fills `replacement` and then publishes
    // kReplacementWaiting; the tick takes it over with a compare-exchange to kReplacementTaken;
    // X31 (TbInternalReplacement) adopts it and returns the state to kNoReplacement.
    std::atomic<int> replacementState{kNoReplacement};
    TbBlock replacement{};
};

// Armed: X45 is waiting for a start or continue from the input; the tick owns the tracks and
// the timing as while Running, but the song clock does not advance yet.
enum class ClockState : int { Stopped, Armed, Running };

// Changes that client calls make while the tick owns the tracks.
struct Command {
    enum Kind : uint8_t {
        TrackFilter,     // a = filter, b = 1 to cancel the switches too; silences a muted track
        Transpose,       // a
        Channel,         // a
        VelocityOffset,  // a
        Repeat,          // a
        PendingTempo,    // a = scaled tempo, b = beats per minute
        PendingMeter,    // a = clocks per beat, b = beats per bar
    };
    Kind kind = TrackFilter;
    int16_t track = 0;  // index in the track table
    int64_t a = 0;
    int64_t b = 0;
};

struct PendingSysex {
    bool pending = false;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    int port = 0;
    bool beganWithF0 = false;
    Nanos due = 0;
};

// A note, note-off or pedal message a track handed to its device, waiting for its due time to
// enter the track's `sounded` notes.
struct HandedNote {
    Nanos due = 0;
    uint32_t message = 0;
    int16_t track = 0;
};

// Where the song stood at a time the tick has already handled, waiting for that time to be
// published to X50.
struct Milestone {
    Nanos at = 0;
    int64_t songPosition = 0;
    int64_t songClock = 0;
};

// A point where the tempo took effect: from `time` on the song runs at `tempo` from `tick`.
struct Rebase {
    Nanos time = 0;
    int64_t tick = 0;
    int64_t tempo = 500000;
};
constexpr size_t kRebaseSlots = 64;

struct Scheduler {
    std::array<PlayTrack, kMaxTracks> tracks;
    int trackCount = 0;
    int currentTrack = -1;

    int timebase = 120;
    int ticksPerClock = 5;
    int64_t tempo = 500000;  // scaled microseconds per quarter note
    int64_t bpm = 120;
    int64_t pendingTempo = 0;
    int64_t pendingBpm = 0;

    // Times are engine nanoseconds.
    Nanos rebaseTime = 0;
    int64_t rebaseTick = 0;
    int64_t ticksSinceRebase = 0;
    int64_t songPosition = 0;
    int64_t songClock = 0;
    int64_t clockTicksSinceRebase = 0;
    Nanos nextClockTime = kNever;
    Nanos nextEventTime = kNever;
    // Following received MIDI clock: clocks received whose step the tick has yet to take.
    int clockStepsOwed = 0;
    Nanos endTime = kNever;  // when the last track's last event is due, once all have ended

    int beatsPerBar = 4;
    int clocksPerBeat = 24;
    int beatCounter = 0;
    int pendingNumerator = 0;
    int pendingClocksPerBeat = 0;
    int64_t clickOffClock = kNever;
    uint32_t clickOffMessage = 0;
    int clickPort = 0;
    Nanos clickOffPlaced = kNever;  // due time of the last click note-off handed over

    int timerPeriod = 5;  // milliseconds
    // Set at X45 from the open outputs: the tick hands each message over `lookahead` before it
    // is due and wakes every `wakeInterval`; a stop drops what is due from `dropLead` after it.
    Nanos lookahead = 5000000;
    Nanos wakeInterval = 5000000;
    Nanos dropLead = 0;
    int64_t startPosition = 0;
    int64_t countIn = 0;
    Nanos playStartTime = 0;
    Nanos clockStartAt = kNever;  // TbCmdStartClockAt given before X45
    bool clockRan = false;        // since X45
    bool stopSettled = false;     // the stop has dropped what lay ahead (tick side)

    PendingSysex sysex;

    std::array<uint32_t, kChaseSlots> chaseList{};
    int chaseCount = 0;

    LocalRing<HandedNote, kHandedSlots> handed;
    LocalRing<Milestone, kMilestoneSlots> milestones;
    // The latest rebases, oldest first, so that a time stamp up to a lookahead in the past still
    // converts with the tempo that held then. Written by whoever owns the timing.
    LocalRing<Rebase, kRebaseSlots> rebases;

    // The life cycle, shared by client calls and the tick.
    std::atomic<bool> idle{true};
    std::atomic<ClockState> clock{ClockState::Stopped};
    std::atomic<bool> stopRequested{false};

    // What client calls read while the tick plays, published by whoever owns the timing.
    std::atomic<int64_t> songPositionSeen{0};
    std::atomic<int64_t> songClockSeen{0};
    std::atomic<int64_t> tempoSeen{500000};
    std::atomic<int64_t> playStartSeen{0};
    std::atomic<int> followSeen{-1};

    Ring<Command, 256> commands;
};

Scheduler& Sched();

// The time `ticks` last at the current tempo: ticks x tempo x 1000 / T nanoseconds, truncated.
// Whole quarter notes are taken out first, so the product stays within 64 bits for any distance
// a track can hold; the result is the same.
inline Nanos TicksToNs(const Scheduler& s, int64_t ticks) {
    const int64_t timebase = s.timebase;
    const Nanos perQuarter = s.tempo * 1000;
    return ticks / timebase * perQuarter + ticks % timebase * perQuarter / timebase;
}

// Mathematical remainder (the song clock runs negative through a count-in).
inline int64_t FloorMod(int64_t value, int64_t divisor) {
    const int64_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

void PublishTiming(Scheduler& s) noexcept;

// Remembers the current rebase (time, tick, tempo); called wherever they change together.
void NoteRebase(Scheduler& s) noexcept;
// The song tick at engine time `stamp` while the clock runs: from the latest rebase at or before
// it, ticks since never negative.
int64_t TickAtStamp(const Scheduler& s, Nanos stamp) noexcept;

// Whether client calls own the tracks now.
inline bool ClientOwnsTracks(const Scheduler& s) {
    return s.clock.load(std::memory_order_acquire) == ClockState::Stopped;
}

// Applies a change directly while the client owns the tracks, else queues it for the tick.
void ApplyOrQueue(const Command& command);
// Tick side, and client side for commands left behind when the tick stopped.
void ApplyCommand(Scheduler& s, const Command& command, bool fromTick) noexcept;
void DrainCommands(bool fromTick) noexcept;

// The followed track's event index, for a coalesced MsgFollowEvent.
int32_t FollowedEventIndex();
// MsgFollowEvent's wParam: the whole index, so that a client that reads only its low 16 bits
// gets X30's answer (0xFFFF for none).
constexpr uintptr_t FollowParam(int32_t index) noexcept {
    return static_cast<uint32_t>(index);
}

// The track index for a client's identifier, -1 when none.
int FindTrack(int16_t id);
// The active track with the fewest ticks to its next event, the earliest added on a tie; -1 when
// none is active.
int EarliestTrack(const Scheduler& s) noexcept;

// Sends a track's sounding notes as silence: from the tick through its queue, from the client
// through the client queue.
void SilenceTrack(PlayTrack& track, bool fromTick) noexcept;
// Tick side: the same, due at `due` (or later, after what the track's port already holds).
void SilenceTrackFromTick(PlayTrack& track, Nanos due) noexcept;

// Tick side: a message a track handed over at `due` enters its notes now and its sounded notes
// once due.
void NoteHanded(Scheduler& s, int index, uint32_t message, Nanos due) noexcept;

// Positions the clock grid and the first event for the start position (X45, and TbCmdStartClockAt
// after the tracks were chased while the start waited).
void PlaceClock(Scheduler& s);
// Starts the clock at `when`: the last step of X45, or TbCmdStartClockAt.
void StartClock(Scheduler& s, Nanos when, bool notifyTempo);
// The same on the timer side, for a start received from the input (MsgTempo through the tick's
// ring).
void StartClockFromTick(Scheduler& s, Nanos when) noexcept;

// The tick (X90).
void TickFromTimer(Nanos now) noexcept;

// X16's work, also used by X10.
void ReleaseTracks();
// Stops and waits until the tick has completed the stop (X10, X34); false with code 11 when it
// did not within kSettleWaitMs, and the tick still owns the tracks.
constexpr int kSettleWaitMs = 2000;
bool StopAndSettle();

// Empties the track table (X16, X40).
void ResetTrackTable();
void ResetTrack(PlayTrack& track);

// Tempo and time-signature events of the first track set the pending values (tick or client,
// whichever owns the timing).
void ApplyConductorEvent(Scheduler& s, const TrackEvent& event) noexcept;

// TbCmdChase: rewinds a track and reads it without sending up to `position`.
void ChaseTrack(Scheduler& s, int index, int64_t position);
// Timer side, after a song position pointer has chased the tracks: the metronome counts from
// `position` in the first track's time signature there, which becomes the current one.
void PlaceMeter(Scheduler& s, int64_t position) noexcept;

}  // namespace tb
