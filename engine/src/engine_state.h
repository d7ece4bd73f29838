#pragma once
// The engine state the device layer shares with the core: port slots, the input selection, the
// per-purpose ports, the last error, and the serialisation of client calls.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/devices/device.h"

namespace tb {

constexpr int kMaxPorts = 16;

// Error codes: the string number of the text X13 hands out.
enum ErrorCode : uint16_t {
    kErrNone = 0,
    kErrAlreadyConfigured = 1,
    kErrNotConfigured = 2,
    kErrDevicesInUse = 3,
    kErrNotOpened = 4,
    kErrNotOwner = 5,
    kErrUartMode = 6,
    kErrNotRunning = 8,
    kErrInvalid = 10,
    kErrBusy = 11,
    kErrAlreadyRecording = 12,
    kErrMemory = 13,
    kErrTooManyTracks = 14,
    kErrTooManyTimers = 16,
    kErrTooMuchData = 17,
    kErrIllegalData = 18,
    kErrSynth = 19,
    kErrRetry = 20,  // a device or the timer could not take the request; it may work again
    kErrNeedsInput = 21,
    kErrSysexTooLong = 22,
    kErrNotAvailable = 24,
    kErrSomePatches = 25,
    kErrPostFailed = 26,
    kErrNoWindow = 27,
    kErrLostLock = 28,
    kErrWaitingLock = 29,
    kErrMci = 30,
    kErrFilesMissing = 31,
};

// Any thread, including the tick: a relaxed store, since the code is only ever read back by a
// later X13 and carries no other data with it.
void SetLastError(uint16_t code) noexcept;
uint16_t PeekLastError() noexcept;

struct OutputPort {
    uint16_t deviceCode = 0;  // device list index + 2, 1 for the built-in synthesizer; 0 = empty
    uint16_t checksum = 0;
    bool caching = false;
    std::unique_ptr<OutputDevice> device;  // null while closed
};

struct InputSelection {
    uint16_t deviceCode = 0;  // 0 = no input
    uint16_t checksum = 0;
    std::unique_ptr<InputDevice> device;
};

// Owned by client calls (under ClientLock) and by the server thread while it opens or closes the
// devices on a client's behalf; the tick sees the open outputs only through PublishOutputs.
struct DeviceState {
    std::array<OutputPort, kMaxPorts> ports;
    InputSelection input;
    // The leading slots with a non-zero device code; 0 after a failed open.
    int configuredPorts = 0;
    int openPorts = 0;
};
DeviceState& Devices();

// Client side: whether an input device is open.
inline bool HasInput() {
    return Devices().input.device != nullptr;
}

int ConfiguredPortCount();

// The open-device side must call these: PublishOutputs after every successful open (it hands
// the open outputs to the tick and points every per-purpose port at port 0), RetractOutputs
// before closing any output (it waits until the tick no longer uses them and clears the
// per-purpose ports). Both may be called more than once.
void PublishOutputs();
void RetractOutputs();

// Frees every port's patch-usage block (the configuration dialog's Ok and X34 do this).
void FreeAllPatchUsage();

// Sends everything still waiting for the devices before they are closed.
void FlushPendingOutput();

// Where the open input delivers received messages.
InputSink* EngineInputSink();

// Ownership state the configuration side consults.
bool EngineOwned();
// X11 holds the engine against other callers while its dialog runs.
void SetConfigurationHold(bool on);

// Opens (1) or closes (2) the devices on the engine's server thread and returns X08's result;
// opens them on the calling thread when the server thread cannot be used.
int16_t ServerDevices(int16_t kind);

// Implemented by the device layer: the work of X08. It runs on the server thread while the
// client that asked waits holding the client lock, so it must not take that lock itself.
int16_t OpenCloseDevices(int16_t kind);
// Implemented by the device layer: the ConfigString of the current configuration.
std::string BuildConfigString();

// Every export runs its body under the client lock and converts any exception into a failure
// with code 13. The tick never takes this lock.
std::recursive_mutex& ClientLock();

template <class R, class F>
R Guarded(R onFailure, F&& body) noexcept {
    try {
        std::lock_guard<std::recursive_mutex> lock(ClientLock());
        return body();
    } catch (...) {
        SetLastError(kErrMemory);
        return onFailure;
    }
}

}  // namespace tb
