// Following the input's synchronisation messages: a start or continue for playback that waits for
// one, a song position pointer while it waits, and the tempo and the clock of received MIDI clock.
// All of it runs on the timer side. From X45 on, a start that waits for the input leaves the
// tracks and the timing to the timer side (ClockState::Armed), so nothing here races with a
// client call.
#include <algorithm>
#include <atomic>

#include "engine/devices/device_registry.h"
#include "engine/src/input.h"
#include "engine/src/notify.h"
#include "engine/src/options.h"
#include "engine/src/scheduler.h"
#include "engine/src/tempo.h"
#include "engine/src/time_code.h"
#include "tonebus.h"

namespace tb {

namespace {

constexpr int kClocksPerQuarter = 24;
// The slowest tempo the engine plays (8 beats per minute). Two clocks further apart than this
// tempo allows are a pause in the clock, not a tempo.
constexpr int64_t kSlowestTempo = 7500000;

// Timer side.
Nanos lastClock = kNever;  // arrival of the latest received clock
Nanos clockBefore = kNever;
bool tickWanted = false;
uint32_t playSeen = 0;
// Counted by X45 (client side).
std::atomic<uint32_t> playsStarted{0};

bool TickOwnsTiming(const Scheduler& s) noexcept {
    return s.clock.load(std::memory_order_acquire) != ClockState::Stopped;
}

// The song clock one clock before the clock at or below `position`, so that the first clock steps
// onto it; the grid counts from the rebase.
void ClockOneBefore(Scheduler& s, int64_t position) noexcept {
    s.songClock = position - FloorMod(position, s.ticksPerClock) - s.ticksPerClock;
    s.clockTicksSinceRebase = s.songClock - s.rebaseTick;
}

// A start or continue while playback waits for one. A start arriving while the clock runs is
// ignored: the song goes on as it was.
void ExternalStart(Scheduler& s, Nanos stamp) noexcept {
    if (s.clock.load(std::memory_order_acquire) != ClockState::Armed) return;
    const int64_t k = s.ticksPerClock;
    // A receiver of MIDI clock reaches the start position with the first clock after the start
    // message: at the message's own time the song stands one clock before it. Position, clock
    // grid and recorded time stamps all count from that rebase, so they agree from the start.
    s.rebaseTick = s.songPosition - k;
    s.ticksSinceRebase = k;
    ClockOneBefore(s, s.songPosition);
    const bool followClock = Opt().syncMode.load(std::memory_order_relaxed) == TbSyncMidiClock;
    StartClockFromTick(s, stamp);
    // Following received clock, the song waits for the first clock rather than guessing when it
    // will come.
    if (followClock) s.nextEventTime = kNever;
    tickWanted = true;
}

// While the start waits: every track is chased to `position` and the start moves there.
void LocateWhileArmed(Scheduler& s, int64_t position) noexcept {
    for (int i = 0; i < s.trackCount; ++i) ChaseTrack(s, i, position);
    PlaceMeter(s, position);
    s.sysex.pending = false;
    s.startPosition = position;
    s.songPosition = position;
    s.rebaseTick = position;
    s.ticksSinceRebase = 0;
    // One clock before the position, as the start leaves it (and the same after any number of
    // pointers): the first clock then falls on the position itself.
    ClockOneBefore(s, position);
    s.currentTrack = EarliestTrack(s);
    PublishTiming(s);
}

void SongPositionInput(Scheduler& s, uint32_t message) noexcept {
    const Options& o = Opt();
    if (!o.externalStart.load(std::memory_order_relaxed) ||
        !o.sppResponse.load(std::memory_order_relaxed) ||
        s.clock.load(std::memory_order_acquire) != ClockState::Armed) {
        return;
    }
    const int64_t sixteenths = ((message >> 8) & 0x7F) | ((message >> 16) & 0x7F) << 7;
    LocateWhileArmed(s, sixteenths * s.timebase / 4);
}

// The JACK transport as the process callback last told it. One word, so that the timer side
// never sees a frame of one change with the state of another: the frame in the low 32 bits, the
// rolling flag in bit 32 and a change count above it, by which the timer side knows a change
// from the one it took before.
std::atomic<uint64_t> transportWord{0};
std::atomic<uint32_t> transportRate{0};
std::atomic<int64_t> transportStamp{0};
uint64_t transportTaken = 0;  // timer side
uint32_t transportPlaySeen = 0;

class TransportToTimer final : public TransportListener {
  public:
    void OnTransport(bool rolling, uint32_t frame, uint32_t frameRate,
                     Nanos stamp) noexcept override {
        transportRate.store(frameRate, std::memory_order_relaxed);
        transportStamp.store(stamp, std::memory_order_relaxed);
        const uint64_t count = (transportWord.load(std::memory_order_relaxed) >> 33) + 1;
        // Release: the rate and the stamp are in place when the timer side sees the new count.
        transportWord.store(count << 33 | uint64_t{rolling} << 32 | frame,
                            std::memory_order_release);
    }
};
TransportToTimer transportToTimer;

// The song position at a transport frame, at the tempo playback starts with: the transport
// carries time, and the song keeps its own tempo.
int64_t TicksAtFrame(const Scheduler& s, uint32_t frame, uint32_t rate) noexcept {
    if (rate == 0 || s.tempo <= 0) return s.startPosition;
    const int64_t micros = static_cast<int64_t>(frame) * 1000000 / rate;
    return micros * s.timebase / s.tempo;
}

// The tempo of two clock intervals, in microseconds per quarter note; 0 when they are too far
// apart to be a tempo.
int64_t ClockTempo(Nanos span) noexcept {
    if (span <= 0) return 0;
    const int64_t tempo = span * kClocksPerQuarter / 2 / 1000;
    return tempo > 0 && tempo <= kSlowestTempo ? tempo : 0;
}

void TakeClockTempo(Scheduler& s, int64_t tempo) noexcept {
    s.tempo = tempo;
    // The received clock sets the tempo: neither the song's tempo events nor the client's wait
    // to replace it.
    s.pendingTempo = 0;
    s.pendingBpm = 0;
    s.tempoSeen.store(tempo, std::memory_order_relaxed);
    const int64_t bpm = BeatsPerMinute(tempo);
    if (bpm == s.bpm) return;
    s.bpm = bpm;
    PostFromTick(0, TbMsgTempo, 1, static_cast<intptr_t>(bpm));
}

// While the clock runs, each received clock is a rebase one clock on, and the tick takes exactly
// one clock step for it.
void FollowClock(Scheduler& s, Nanos stamp) noexcept {
    s.rebaseTime = stamp;
    s.rebaseTick += s.ticksPerClock;
    s.ticksSinceRebase = s.songPosition - s.rebaseTick;
    s.clockTicksSinceRebase = s.songClock - s.rebaseTick;
    if (s.currentTrack >= 0) {
        s.nextEventTime =
            s.rebaseTime + TicksToNs(s, s.ticksSinceRebase + s.tracks[s.currentTrack].ticks);
    }
    ++s.clockStepsOwed;
    if (s.nextClockTime == kNever) s.nextClockTime = stamp;
    NoteRebase(s);
    tickWanted = true;
}

void ClockInput(Scheduler& s, Nanos stamp) noexcept {
    if (Opt().syncMode.load(std::memory_order_relaxed) != TbSyncMidiClock) return;
    // A play takes its tempo only from clocks received since its own X45.
    const uint32_t play = playsStarted.load(std::memory_order_acquire);
    if (play != playSeen) {
        playSeen = play;
        lastClock = kNever;
        clockBefore = kNever;
    }
    const bool owned = TickOwnsTiming(s);
    if (owned && clockBefore != kNever) {
        if (const int64_t tempo = ClockTempo(stamp - clockBefore)) TakeClockTempo(s, tempo);
    }
    clockBefore = lastClock;
    lastClock = stamp;
    if (s.clock.load(std::memory_order_acquire) == ClockState::Running) FollowClock(s, stamp);
}

}  // namespace

void ForgetReceivedClocks() noexcept {
    playsStarted.fetch_add(1, std::memory_order_release);
}

void SyncInput(uint32_t message, Nanos stamp) noexcept {
    Scheduler& s = Sched();
    switch (message & 0xFF) {
        case 0xF1:
            TimeCodeInput(static_cast<uint8_t>(message >> 8), stamp);
            break;
        case 0xF2:
            SongPositionInput(s, message);
            break;
        case 0xF8:
            ClockInput(s, stamp);
            break;
        case 0xFA:
        case 0xFB:
            ExternalStart(s, stamp);
            break;
        default:
            break;
    }
}

bool FollowJackTransport() noexcept {
    if (!JackRunning()) return false;
    WatchJackTransport(&transportToTimer);
    return true;
}

void FollowTransportFromTimer() noexcept {
    const uint64_t word = transportWord.load(std::memory_order_acquire);
    // A new play takes the transport as it stands, even when it has not moved since.
    const uint32_t play = playsStarted.load(std::memory_order_acquire);
    if (word == transportTaken && play == transportPlaySeen) return;
    transportTaken = word;
    transportPlaySeen = play;
    if (Opt().syncMode.load(std::memory_order_relaxed) != TbSyncJackTransport) return;
    Scheduler& s = Sched();
    const bool rolling = (word >> 32 & 1) != 0;
    const auto frame = static_cast<uint32_t>(word);
    const ClockState clock = s.clock.load(std::memory_order_acquire);
    if (clock == ClockState::Armed) {
        const int64_t position =
            TicksAtFrame(s, frame, transportRate.load(std::memory_order_relaxed));
        if (position != s.songPosition) LocateWhileArmed(s, position);
        if (rolling) ExternalStart(s, transportStamp.load(std::memory_order_relaxed));
        tickWanted = true;
    } else if (clock == ClockState::Running && !rolling) {
        s.stopRequested.store(true, std::memory_order_release);
        tickWanted = true;
    }
}

bool InputWantsTick() noexcept {
    const bool wanted = tickWanted;
    tickWanted = false;
    return wanted;
}

}  // namespace tb
