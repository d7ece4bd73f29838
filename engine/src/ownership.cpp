/*
 * Gives one client task at a time control of the engine and shuts the engine down when the last
 * registered task leaves. MIDIVERSION and X40 put the caller on the task list. X40 then resets the
 * playing state and stores the caller's number in `owner`, which CheckOwner compares on later
 * calls. X10 gives the claim up, while X34 also takes the caller off the list and, once that is
 * empty, closes the devices and stops the server thread.
 */
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "engine/src/device_config.h"
#include "engine/src/engine_info.h"
#include "engine/src/engine_state.h"
#include "engine/src/input.h"
#include "engine/src/lifecycle.h"
#include "engine/src/mci.h"
#include "engine/src/notify.h"
#include "engine/src/options.h"
#include "engine/src/out_queue.h"
#include "engine/src/patch_cache.h"
#include "engine/src/scheduler.h"
#include "engine/src/server.h"
#include "engine/src/timer.h"
#include "engine/src/windows.h"
#include "tonebus.h"

namespace tb {

namespace {

std::atomic<uint16_t> nextTask{1};
thread_local uint16_t thisTask = 0;

// 0 means nobody has claimed the engine, so no task may be numbered 0.
std::atomic<uint16_t> owner{0};
std::atomic<bool> configurationHold{false};
std::atomic<bool> rawReceive{false};
std::vector<uint16_t> clientTasks;  // under the client lock

DeviceState devices;

void RegisterClientTask() {
    const uint16_t task = CurrentTask();
    if (std::find(clientTasks.begin(), clientTasks.end(), task) == clientTasks.end()) {
        clientTasks.push_back(task);
    }
}

void ResetForClaim() {
    ResetOptionsForClaim();
    // X37 reports the raw count when no record buffer is lent, so a new owner would otherwise read
    // the previous one's.
    ForgetRawCount();
    ResetTrackTable();
    Scheduler& s = Sched();
    s.timebase = 120;
    // The defaults agree with each other: 120 ticks per beat / 24 clocks per beat = 5, and
    // 60,000,000 / 500,000 microseconds = 120 bpm.
    s.ticksPerClock = 5;
    s.tempo = 500000;
    s.bpm = 120;
    s.pendingTempo = 0;
    s.pendingBpm = 0;
    s.startPosition = 0;
    s.countIn = 0;
    s.pendingClocksPerBeat = 24;
    s.pendingNumerator = 4;
    s.followSeen.store(-1);
    PublishTiming(s);
    DisableQueuedDelivery();
    SetLastError(kErrNone);
}

}  // namespace

uint16_t CurrentTask() {
    if (thisTask == 0) {
        uint16_t task = nextTask.fetch_add(1, std::memory_order_relaxed);
        // After 65535 the counter wraps to 0, which is skipped, so the next thread gets 1.
        if (task == 0) task = nextTask.fetch_add(1, std::memory_order_relaxed);
        thisTask = task;
    }
    return thisTask;
}

uint16_t EngineOwner() {
    return owner.load(std::memory_order_acquire);
}

bool CheckOwner() {
    const uint16_t current = owner.load(std::memory_order_acquire);
    if (current == CurrentTask()) return true;
    SetLastError(current == 0 ? kErrNotOpened : kErrNotOwner);
    return false;
}

bool CheckNotRaw() {
    if (!rawReceive.load(std::memory_order_acquire)) return true;
    SetLastError(kErrUartMode);
    return false;
}

bool CheckIdle() {
    if (Sched().idle.load(std::memory_order_acquire)) return true;
    SetLastError(kErrBusy);
    return false;
}

bool RawReceive() {
    return rawReceive.load(std::memory_order_acquire);
}

void SetRawReceive(bool on) {
    rawReceive.store(on, std::memory_order_release);
}

// Takes ownership without X40's checks or reset; whatever state the engine holds stays.
void BorrowEngine(TbWindow window) {
    SetClientWindow(window);
    owner.store(CurrentTask(), std::memory_order_release);
}

void ReturnBorrowedEngine() {
    SetClientWindow(0);
    owner.store(0, std::memory_order_release);
}

DeviceState& Devices() {
    return devices;
}
int ConfiguredPortCount() {
    return devices.configuredPorts;
}

// A configuration hold blocks X40 just as a claim does, though `owner` stays 0.
bool EngineOwned() {
    return owner.load(std::memory_order_acquire) != 0 || configurationHold;
}
void SetConfigurationHold(bool on) {
    configurationHold = on;
}

std::recursive_mutex& ClientLock() {
    static std::recursive_mutex lock;
    return lock;
}

// On false the caller still owns the engine and its tracks, but raw receive has already ended.
// Input lost during raw receive sets the last error without stopping the release.
bool ReleaseEngine() {
    EndRawReceive();
    if (!StopAndSettle()) return false;
    // Settled before the tracks go: an MCI command or a replacement still waiting refers to
    // the lent track data.
    SettleNotifications();
    ReleaseTracks();
    WaitOutputDrained();
    SetClientWindow(0);
    // Cleared last, so X40 refuses other tasks until the tracks are released and the output has
    // drained.
    owner.store(0, std::memory_order_release);
    return true;
}

}  // namespace tb

extern "C" {

TB_EXPORT uint16_t MIDIVERSION(void* buffer, uint16_t length) {
    return tb::Guarded<uint16_t>(0, [&]() -> uint16_t {
        tb::EnsureEngineThreads();
        tb::RegisterClientTask();
        if (buffer) tb::WriteEngineInfo(static_cast<uint8_t*>(buffer), length);
        return tb::kEngineVersion;
    });
}

TB_EXPORT int16_t X40(TbWindow window) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        tb::EnsureEngineThreads();
        // This refuses the present owner too: a second X40 needs an X10 first.
        if (tb::EngineOwned()) {
            tb::SetLastError(tb::kErrDevicesInUse);
            return 0;
        }
        if (tb::ConfiguredPortCount() == 0) {
            tb::SetLastError(tb::kErrNotConfigured);
            return 0;
        }
        if (window != 0 && !tb::WindowExists(window)) {
            tb::SetLastError(tb::kErrInvalid);
            return 0;
        }
        tb::RegisterClientTask();
        // Reset only after every check has passed, so a refused claim leaves the playing state
        // alone, and before `owner` is published.
        tb::ResetForClaim();
        tb::SetClientWindow(window);
        tb::owner.store(tb::CurrentTask(), std::memory_order_release);
        return 1;
    });
}

TB_EXPORT int16_t X15(void) {
    return X40(0);
}

TB_EXPORT int16_t X10(void) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (!tb::CheckOwner()) return 0;
        return tb::ReleaseEngine() ? 1 : 0;
    });
}

TB_EXPORT int16_t X34(void) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        // If the release fails, the task stays registered and can call again.
        if (tb::EngineOwner() == tb::CurrentTask() && !tb::ReleaseEngine()) return 0;
        tb::WaitOutputDrained();
        const uint16_t task = tb::CurrentTask();
        // Erasing an unregistered task changes nothing; with an empty list the shutdown below
        // still runs.
        std::erase(tb::clientTasks, task);
        if (!tb::clientTasks.empty()) return 1;
        tb::ServerDevices(2);
        // The devices are closed, but the text the program writes back at exit names them all.
        tb::UnconfigureKeepingChoice();
        tb::StopServerThread();
        tb::FreeAllPatchUsage();
        tb::MciCloseAll();
        return 1;
    });
}

}  // extern "C"
