// The option exports: X22 (numbered options), X49 (on/off options), timebase and tempo (X21,
// X43, X20, X47), metronome (X23, X33), the input channel map (X51) and queued delivery (X54).
#include "engine/src/options.h"

#include <algorithm>
#include <cstring>

#include "engine/src/engine_state.h"
#include "engine/src/input.h"
#include "engine/src/lifecycle.h"
#include "engine/src/notify.h"
#include "engine/src/out_queue.h"
#include "engine/src/record.h"
#include "engine/src/scheduler.h"
#include "engine/src/tempo.h"
#include "engine/src/timer.h"
#include "engine/src/windows.h"
#include "tonebus.h"

namespace tb {

namespace {

Options options;

// Bit n of the mask stands for status 0xF0 + n: 0xFA is bit 10, 0xFC bit 12, and 0x400 + 0x800 +
// 0x1000 gives 0x1C00.
constexpr uint16_t kExternalStartReports = 0x1C00;  // 0xFA, 0xFB and 0xFC in the report mask

bool Fail(uint16_t code) {
    SetLastError(code);
    return false;
}

// Switching on takes the three reports out of the mask; switching off puts them in, whatever the
// client had set before: a mask of 0x0000 stays 0x0000 when on and becomes 0x1C00 when off.
void SetExternalStart(bool on) {
    options.externalStart = on;
    const uint16_t mask = options.reportMask.load();
    options.reportMask = on ? static_cast<uint16_t>(mask & ~kExternalStartReports)
                            : static_cast<uint16_t>(mask | kExternalStartReports);
}

bool SetPort(std::atomic<int>& port, uint16_t value) {
    if (value >= OpenOutputCount()) return Fail(kErrInvalid);
    port = value;
    return true;
}

// Installs the staging filter on a track and cancels its switches.
bool InstallStagingFilter(uint16_t trackId) {
    const int index = FindTrack(static_cast<int16_t>(trackId));
    if (index < 0) return Fail(kErrInvalid);
    ApplyOrQueue(Command{Command::TrackFilter, static_cast<int16_t>(index),
                         static_cast<int64_t>(options.stagingFilter), 1});
    return true;
}

// The tempo a playing song was last asked for (unscaled), with the tempo the tick had published
// then. Until the tick publishes another, the request is still waiting for the next event, and
// the published tempo still carries the older scale: a further change of speed starts from the
// request. Client side only.
struct AskedTempo {
    int64_t seen = 0;
    int64_t unscaled = 0;
    bool valid = false;
};
AskedTempo asked;

// The scale counts thousandths of normal speed, 250 to 16000, and tempos are microseconds per
// quarter, so a larger scale gives a smaller tempo. The new scale is stored at once; the tempo
// follows here or, while the song plays, through a queued command.
bool SetTempoScale(uint16_t value) {
    if (value < 250 || value > 16000) return Fail(kErrInvalid);
    Scheduler& s = Sched();
    const int old = options.tempoScale.exchange(value);
    if (ClientOwnsTracks(s)) {
        // The stored tempo already carries the old scale: 500000 at 1000 becomes 500000 * 1000 /
        // 2000 = 250000 at 2000. The pending tempo, where 0 means none, is converted the same way.
        s.tempo = s.tempo * old / value;
        if (s.pendingTempo) s.pendingTempo = s.pendingTempo * old / value;
        PublishTiming(s);
        asked.valid = false;
    } else {
        // While playing the new speed takes effect at the next event, with a rebase, so the song
        // position never jumps.
        const int64_t seen = s.tempoSeen.load(std::memory_order_relaxed);
        // Say 500000 is published at scale 1000. A change to 2000 asks for 250000; a change to
        // 4000 before the next event still sees 500000, and seen * old / 1000 would give 1000000.
        // The remembered 500000 gives the right 125000.
        const int64_t unscaled =
            asked.valid && asked.seen == seen ? asked.unscaled : seen * old / 1000;
        ApplyOrQueue(Command{Command::PendingTempo, 0, unscaled * 1000 / value,
                             BeatsPerMinute(std::max<int64_t>(unscaled, 1))});
        asked = AskedTempo{seen, unscaled, true};
    }
    return true;
}

bool SetQueued(bool on) {
    // Enabling again would empty the queue and replace a ready message set through X54, so an
    // unchanged state returns early.
    if (on == QueuedDelivery()) return true;
    if (on)
        EnableQueuedDelivery(TbMsgQueueReady, 0, 0);
    else
        DisableQueuedDelivery();
    return true;
}

// The numbered options that switch one setting on (first number) and off (second).
struct PairedSwitch {
    // The off number is not stored: NumberedOption takes on + 1 for it, so the two constants must
    // stay neighbours.
    uint16_t on;
    std::atomic<bool> Options::*setting;
};
constexpr PairedSwitch kPairedSwitches[] = {
    {TbOptThruOn, &Options::thru},
    {TbOptStartStopOutputOn, &Options::startStopOutput},
    {TbOptClockOutputOn, &Options::clockOutput},
    {TbOptSysexRecordingOn, &Options::sysexRecording},
};

// The numbered options that size the input and output buffers, with their ranges.
struct SizeOption {
    uint16_t option;
    int Options::*setting;
    int low;
    int high;
};
constexpr SizeOption kSizeOptions[] = {
    {TbOptInputBufferSize, &Options::inputBufferSize, 16, 65535},
    {TbOptInputBufferCount, &Options::inputBufferCount, 1, kLongBufferLimit},
    {TbOptLongBufferSize, &Options::longBufferSize, 16, 65535},
    {TbOptLongBufferCount, &Options::longBufferCount, 1, kLongBufferLimit},
};

std::atomic<int>* PurposePort(uint16_t option) {
    switch (option) {
        case TbOptMetronomePort:
            return &options.metronomePort;
        case TbOptImmediatePort:
            return &options.immediatePort;
        case TbOptClockPort:
            return &options.clockPort;
        case TbOptThruPort:
            return &options.thruPort;
        case TbOptSysexPort:
            return &options.sysexPort;
        default:
            return nullptr;
    }
}

std::atomic<uint32_t>* StagedFilter(uint16_t option) {
    switch (option) {
        case TbOptPlayNotifyFilter:
            return &options.playNotifyFilter;
        case TbOptEchoFilter:
            return &options.echoFilter;
        case TbOptRecordFilter:
            return &options.recordFilter;
        default:
            return nullptr;
    }
}

// Options whose value is a filter or a position.
bool ValueOption(uint16_t option, uint16_t value) {
    Options& o = options;
    Scheduler& s = Sched();
    switch (option) {
        case TbOptStartPosition:
            if (!ClientOwnsTracks(s)) return Fail(kErrBusy);
            // Value 4 at timebase 480 gives tick 1920. The product is fixed at this call; X21 does
            // not convert it afterwards.
            s.startPosition = static_cast<int64_t>(value) * s.timebase;
            return true;
        case TbOptStagingTypes:
            o.stagingFilter = (o.stagingFilter & 0xFFFF0000) | (value & 0xFF);
            return true;
        case TbOptStagingControllers:
            // The low byte is the first controller, the high byte the last, and a reversed pair is
            // refused. With 0x4007 and types 0xFF the staging filter becomes 0x400700FF.
            if ((value >> 8) < (value & 0xFF)) return Fail(kErrInvalid);
            o.stagingFilter = (o.stagingFilter & 0xFF) | static_cast<uint32_t>(value & 0xFF) << 16 |
                              static_cast<uint32_t>(value >> 8) << 24;
            return true;
        case TbOptInstallStaging:
            return InstallStagingFilter(value);
        case TbOptMinTimerPeriod:
            // Values outside the range are pulled in rather than refused: 200 becomes 50.
            o.minTimerPeriod = std::clamp<int>(value, kDeviceMinPeriod, 50);
            return true;
        case TbOptTempoScale:
            return SetTempoScale(value);
        case TbOptReportMask:
            o.reportMask = value;
            return true;
        case TbOptChaseController:
        case TbOptUnchaseController:
            if (value > 127) return Fail(kErrInvalid);
            o.chased.set(value, option == TbOptChaseController);
            return true;
        default:
            return Fail(kErrInvalid);
    }
}

// Tries one group of options after another, and the first that knows the number answers;
// ValueOption comes last and refuses what is left.
bool NumberedOption(uint16_t option, uint16_t value) {
    for (const PairedSwitch& p : kPairedSwitches) {
        if (option == p.on || option == p.on + 1) {
            options.*p.setting = option == p.on;
            return true;
        }
    }
    for (const SizeOption& size : kSizeOptions) {
        if (option != size.option) continue;
        if (value < size.low || value > size.high) return Fail(kErrInvalid);
        options.*size.setting = value;
        return true;
    }
    if (std::atomic<int>* port = PurposePort(option)) return SetPort(*port, value);
    if (std::atomic<uint32_t>* filter = StagedFilter(option)) {
        *filter = options.stagingFilter;
        return true;
    }
    if (option >= TbOptSyncInternal && option <= TbOptSyncSmpte) {
        // Works only while the sync options and the sync modes are numbered in the same order.
        options.syncMode = TbSyncInternal + (option - TbOptSyncInternal);
        return true;
    }
    if (option == TbOptSyncJackTransport) {
        if (!FollowJackTransport()) return Fail(kErrInvalid);
        options.syncMode = TbSyncJackTransport;
        return true;
    }
    if (option == TbOptExternalStartOn || option == TbOptExternalStartOff) {
        SetExternalStart(option == TbOptExternalStartOn);
        return true;
    }
    if (option == TbOptQueuedOn || option == TbOptQueuedOff)
        return SetQueued(option == TbOptQueuedOn);
    return ValueOption(option, value);
}

// X49's switches in option order; null where the switch needs more than a store.
constexpr std::atomic<bool> Options::*kSwitches[] = {
    &Options::thru,
    nullptr,
    &Options::beatMessages,
    &Options::playNotify,
    &Options::echoStream1,
    &Options::prepareNotify,
    &Options::startStopOutput,
    &Options::clockOutput,
    &Options::sysexRecording,
    nullptr,
    nullptr,
    &Options::coalesceBeats,
    &Options::echoStream2,
    &Options::sysexEchoForm,
    &Options::sppOutput,
    &Options::sppResponse,
    &Options::markers,
    &Options::chaseOnStart,
    &Options::freewheel,
};
static_assert(std::size(kSwitches) == TbSwFreewheel + 1);

bool SwitchOption(uint16_t option, bool on) {
    if (option >= std::size(kSwitches)) return Fail(kErrInvalid);
    if (option == TbSwExternalStart) {
        SetExternalStart(on);
    } else if (option == TbSwQueued) {
        return SetQueued(on);
    } else if (option == TbSwChaseAllControllers) {
        // On includes the controllers the constructor leaves out, such as 6 and 38; off clears all
        // rather than going back to that default.
        if (on)
            options.chased.set();
        else
            options.chased.reset();
    } else {
        // Each null entry needs its own branch above, since storing through a null member pointer
        // is undefined.
        options.*kSwitches[option] = on;
    }
    return true;
}

bool SetTempo(int32_t microseconds) {
    // The limits cover X20's 8 to 350 beats: 60000000 / 8 is 7500000 and 60000000 / 350 about
    // 171429.
    if (microseconds < 171249 || microseconds > 7500000) return Fail(kErrInvalid);
    // Widened first because 7500000 * 1000 does not fit in 32 bits. At scale 2000 a request for
    // 500000 goes out as 250000.
    const int64_t scaled = static_cast<int64_t>(microseconds) * 1000 / options.tempoScale.load();
    const bool queued = !ClientOwnsTracks(Sched());
    ApplyOrQueue(Command{Command::PendingTempo, 0, scaled, BeatsPerMinute(microseconds)});
    // Only a request that waits for the tick is still to be taken; one applied here is done.
    asked = AskedTempo{Sched().tempoSeen.load(std::memory_order_relaxed), microseconds, queued};
    return true;
}

// Each is a multiple of 24, so ticksPerClock in X21 comes out whole: 480 / 24 is 20.
constexpr int16_t kTimebases[] = {48,  72,  96,  120, 144, 168, 192, 240,
                                  288, 336, 384, 480, 576, 672, 768};

// Puts the ownership and raw checks in front of an export's body and turns the body's bool into 1
// or 0. No error code is set here for a body that returns false, so the body has to see to that
// itself, as Fail does.
template <class F>
int16_t OwnerCall(F&& body) {
    return Guarded<int16_t>(0, [&]() -> int16_t {
        if (!CheckOwner() || !CheckNotRaw()) return 0;
        return body() ? 1 : 0;
    });
}

}  // namespace

Options::Options() {
    // Chasing skips the data-entry and parameter-number controllers: replaying them out of
    // context would change some other parameter.
    chased.set();
    chased.reset(6);
    chased.reset(38);
    for (int c = 96; c <= 101; ++c) chased.reset(c);
    for (uint8_t c = 0; c < 16; ++c) inputMap[c] = c;
}

Options& Opt() {
    return options;
}

// After this, SetTempoScale starts from the published tempo again until another request is made
// during play.
void ForgetTempoRequests() {
    asked.valid = false;
}

// Sets what it lists and nothing else: ports, sync mode, buffer sizes, the report mask, the chased
// set and the thru, start/stop and clock switches keep their values. An option that should start
// fresh at each claim has to be added here.
void ResetOptionsForClaim() {
    ForgetTempoRequests();
    Options& o = options;
    o.beatMessages = true;
    o.playNotify = true;
    o.echoStream1 = true;
    o.prepareNotify = true;
    o.sppOutput = true;
    o.chaseOnStart = true;
    o.recording = false;
    o.sysexRecording = false;
    o.coalesceBeats = false;
    o.echoStream2 = false;
    o.sysexEchoForm = false;
    o.sppResponse = false;
    o.markers = false;
    o.freewheel = false;
    o.metronomeMode = 0;
    // Packed as in X33: 0x99 is note-on for channel index 9, 0x24 is key 36, 0x40 velocity 64. The
    // normal click differs only in its key, 0x38 or 56.
    o.accentClick = 0x402499;
    o.normalClick = 0x403899;
    o.stagingFilter = kPassAll;
    o.playNotifyFilter = kPassAll;
    o.echoFilter = kPassAll;
    o.recordFilter = kPassAll;
    o.tempoScale = 1000;
    for (uint8_t c = 0; c < 16; ++c) o.inputMap[c] = c;
}

}  // namespace tb

extern "C" {

TB_EXPORT int16_t X22(uint16_t option, uint16_t value) {
    return tb::OwnerCall([&] { return tb::NumberedOption(option, value); });
}

TB_EXPORT int16_t X49(uint16_t option, uint16_t on) {
    return tb::OwnerCall([&] { return tb::SwitchOption(option, on != 0); });
}

TB_EXPORT int16_t X21(int16_t timebase) {
    return tb::OwnerCall([&] {
        if (!tb::CheckIdle()) return false;
        if (std::find(std::begin(tb::kTimebases), std::end(tb::kTimebases), timebase) ==
            std::end(tb::kTimebases)) {
            return tb::Fail(tb::kErrInvalid);
        }
        tb::Sched().timebase = timebase;
        tb::Sched().ticksPerClock = timebase / 24;
        return true;
    });
}

TB_EXPORT int16_t X43(int32_t microsecondsPerQuarter) {
    return tb::OwnerCall([&] { return tb::SetTempo(microsecondsPerQuarter); });
}

TB_EXPORT int16_t X20(int16_t beatsPerMinute) {
    return tb::OwnerCall([&] {
        if (beatsPerMinute < 8 || beatsPerMinute > 350) return tb::Fail(tb::kErrInvalid);
        return tb::SetTempo(tb::MicrosecondsPerQuarter(beatsPerMinute));
    });
}

// Answers the published tempo, which has the scale in it: 500000 asked for at scale 2000 reads
// 250000. While a song plays, a request shows only once the tick has taken it.
TB_EXPORT int32_t X47(void) {
    return tb::Guarded<int32_t>(-1, []() -> int32_t {
        if (!tb::CheckOwner()) return -1;
        return static_cast<int32_t>(tb::Sched().tempoSeen.load(std::memory_order_relaxed));
    });
}

TB_EXPORT int16_t X23(int32_t countIn, int16_t metronomeMode, int16_t clocksPerBeat,
                      int16_t beatsPerBar) {
    return tb::OwnerCall([&] {
        if (metronomeMode < 0 || metronomeMode > 2 || clocksPerBeat < 0 || beatsPerBar < 0 ||
            countIn < 0) {
            return tb::Fail(tb::kErrInvalid);
        }
        tb::Scheduler& s = tb::Sched();
        // Unless the scheduler is idle, a new count-in is ignored without an error, while the mode
        // and the meter are still taken.
        if (s.idle.load(std::memory_order_acquire)) s.countIn = countIn;
        tb::options.metronomeMode = metronomeMode;
        tb::ApplyOrQueue(tb::Command{tb::Command::PendingMeter, 0, clocksPerBeat, beatsPerBar});
        return true;
    });
}

TB_EXPORT int16_t X33(int16_t which, int16_t channel, int16_t key, int16_t velocity) {
    return tb::OwnerCall([&] {
        if (which < 0 || which > 1 || channel < 0 || channel > 15 || key < 0 || key > 127 ||
            velocity < 1 || velocity > 127) {
            return tb::Fail(tb::kErrInvalid);
        }
        const uint32_t click = (0x90u | static_cast<uint32_t>(channel)) |
                               static_cast<uint32_t>(key) << 8 |
                               static_cast<uint32_t>(velocity) << 16;
        (which == 0 ? tb::options.accentClick : tb::options.normalClick) = click;
        return true;
    });
}

TB_EXPORT int16_t X51(int16_t first, int16_t get, void* map, uint16_t size) {
    return tb::OwnerCall([&] {
        if (first != -1) return tb::Fail(tb::kErrInvalid);
        // The record is a leading 18, its size in bytes, then a zero and one target for each of
        // the 16 channels. It is loaded with the current map so that a short buffer can change
        // part of it: size 6 sets channels 0 to 3 and the rest stay.
        uint8_t record[18] = {18, 0};
        const size_t n = std::min<size_t>(size, sizeof record);
        for (size_t c = 0; c < 16; ++c) record[2 + c] = tb::options.inputMap[c].load();
        if (get != 0) {
            if (map) std::memcpy(map, record, n);
            return true;
        }
        // Starts with each channel mapped to itself, which is what a set call without a map or
        // with size 0 installs.
        std::array<uint8_t, 16> next{};
        for (uint8_t c = 0; c < 16; ++c) next[c] = c;
        if (map && size > 0) {
            std::memcpy(record, map, n);
            for (size_t c = 0; c < 16; ++c) {
                // Refused before any channel is stored, so a bad entry never leaves the map half
                // changed.
                if (record[2 + c] > 15) return tb::Fail(tb::kErrInvalid);
                next[c] = record[2 + c];
            }
        }
        bool changed = false;
        for (size_t c = 0; c < 16; ++c) {
            // The exchange stands left of || because with changed first the expression would be
            // cut short, skipping the stores after the first difference.
            changed = tb::options.inputMap[c].exchange(next[c]) != next[c] || changed;
        }
        if (changed) tb::InputMapChanged();
        return true;
    });
}

TB_EXPORT int16_t X54(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (!tb::CheckOwner()) return 0;
        // Unlike X22's option, which accepts a repeat, a second X54 is an error; queued delivery
        // has to be switched off first.
        if (tb::QueuedDelivery()) {
            tb::SetLastError(tb::kErrNotAvailable);
            return 0;
        }
        tb::EnableQueuedDelivery(message, wParam, lParam);
        return 1;
    });
}

TB_EXPORT int16_t X48(TbNotification* next) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (!tb::CheckOwner()) return 0;
        if (!tb::QueuedDelivery() || !next) {
            tb::SetLastError(tb::kErrInvalid);
            return 0;
        }
        return tb::FetchNotification(next);
    });
}

TB_EXPORT uint16_t X35(TbWindow window, uint16_t milliseconds, int16_t) {
    return tb::Guarded<uint16_t>(0, [&]() -> uint16_t {
        // Ownership is not checked here: a caller that names an existing window may arm a timer.
        // An id of 0 means failure, with kErrInvalid for the window and kErrTooManyTimers when no
        // timer could be armed.
        tb::EnsureEngineThreads();
        if (!tb::WindowExists(window)) {
            tb::SetLastError(tb::kErrInvalid);
            return 0;
        }
        const uint16_t id = tb::ArmClientTimer(window, milliseconds);
        if (id == 0) tb::SetLastError(tb::kErrTooManyTimers);
        return id;
    });
}

}  // extern "C"
