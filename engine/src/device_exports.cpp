// Configuring, opening and closing the devices, and the port queries (X04, X08, X39).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/devices/config_string.h"
#include "engine/devices/device_lists.h"
#include "engine/devices/device_registry.h"
#include "engine/devices/open_failure.h"
#include "engine/src/device_config.h"
#include "engine/src/engine_state.h"
#include "engine/src/scheduler.h"
#include "tonebus.h"

namespace tb {

namespace {

// Where engine messages go; while show is null they are written to stderr.
struct MessageHook {
    TbMessageHook show = nullptr;
    void* ctx = nullptr;
};

MessageHook& Hook() {
    static MessageHook hook;
    return hook;
}

// Works on any state, including a half-finished open, because empty slots are simply reset again.
// The input is stopped before it is destroyed. Device codes are left alone, so the configuration
// outlives the devices.
void CloseOpenedDevices(DeviceState& state) {
    if (state.input.device != nullptr) {
        state.input.device->Stop();
        state.input.device.reset();
    }
    for (OutputPort& port : state.ports) port.device.reset();
    state.openPorts = 0;
}

// Opens the first count ports in order and stops at the first failure. Ports opened before it stay
// open; OpenDevices closes them. A port that already has a device is skipped.
OpenFailure OpenOutputs(DeviceState& state, const DeviceLists& lists, int count) {
    for (int i = 0; i < count; ++i) {
        OutputPort& port = state.ports[static_cast<size_t>(i)];
        if (port.device != nullptr) continue;
        const DeviceEntry* entry = FindEntry(lists.outputs, port.deviceCode);
        // The code was chosen from an earlier list, and the device may be gone from the current
        // one. There is no entry to take a name from, so the failure carries none.
        if (entry == nullptr) return OpenFailure{OpenError::Vanished, false, false, {}};
        const OpenError error = entry->backend->OpenOutput(entry->backendIndex, port.device);
        if (error != OpenError::None) {
            port.device.reset();
            return OpenFailure{error, false, entry->code == kSynthCode, entry->name};
        }
    }
    return {};
}

// The input is optional: code 0 means none was chosen and counts as success, as does an input that
// is already open. It is started only after the backend reports no error.
OpenFailure OpenSelectedInput(DeviceState& state, const DeviceLists& lists) {
    if (state.input.deviceCode == 0 || state.input.device != nullptr) return {};
    const DeviceEntry* entry = FindEntry(lists.inputs, state.input.deviceCode);
    if (entry == nullptr) return OpenFailure{OpenError::Vanished, true, false, {}};
    const OpenError error =
        entry->backend->OpenInput(entry->backendIndex, EngineInputSink(), state.input.device);
    if (error != OpenError::None) {
        state.input.device.reset();
        return OpenFailure{error, true, false, entry->name};
    }
    state.input.device->Start();
    return {};
}

// Opens all configured devices or none. The outputs come first, and the input is tried only if
// they all succeeded; any failure closes whatever this or an earlier call had opened.
int16_t OpenDevices() {
    DeviceState& state = Devices();
    const DeviceLists& lists = CurrentDeviceLists();
    const int count = ConfiguredPortCount();
    OpenFailure failure = OpenOutputs(state, lists, count);
    if (failure.error == OpenError::None) failure = OpenSelectedInput(state, lists);
    if (failure.error != OpenError::None) {
        CloseOpenedDevices(state);
        // The error code is worked out before the failure is moved into LastOpenFailure, where
        // ShowOpenFailure later finds it.
        SetLastError(OpenFailureCode(failure));
        LastOpenFailure() = std::move(failure);
        return 0;
    }
    state.openPorts = count;
    // Comes last, when each configured port has its device and openPorts is set, so the tick is
    // not given a partly opened set.
    PublishOutputs();
    return 1;
}

int16_t CloseDevices() {
    // The tick lets go of the outputs before any of them closes.
    RetractOutputs();
    // A system-exclusive message still waiting for these devices must not go to the next ones.
    // While the tick owns it, it finds no device and drops it itself.
    Scheduler& s = Sched();
    if (ClientOwnsTracks(s)) s.sysex = {};
    CloseOpenedDevices(Devices());
    return 1;
}

}  // namespace

// The reverse of ApplyConfiguration. It reads all slots, not just the configured count, so ports
// kept by UnconfigureKeepingChoice still appear in the result.
Configuration CurrentConfiguration() {
    const DeviceState& state = Devices();
    Configuration config;
    for (size_t i = 0; i < config.ports.size(); ++i) {
        const OutputPort& port = state.ports[i];
        config.ports[i] = PortChoice{port.deviceCode, port.checksum, port.caching};
    }
    config.inputCode = state.input.deviceCode;
    config.inputChecksum = state.input.checksum;
    return config;
}

// Changes only the choice, not the open devices, so callers that replace a configuration close the
// devices first. The configured count is derived from the new configuration.
void ApplyConfiguration(const Configuration& config) {
    DeviceState& state = Devices();
    for (size_t i = 0; i < config.ports.size(); ++i) {
        OutputPort& port = state.ports[i];
        port.deviceCode = config.ports[i].code;
        port.checksum = config.ports[i].checksum;
        port.caching = config.ports[i].caching;
    }
    state.input.deviceCode = config.inputCode;
    state.input.checksum = config.inputChecksum;
    state.configuredPorts = static_cast<int>(config.PortCount());
}

void UnconfigureKeepingChoice() {
    DeviceState& state = Devices();
    state.input.deviceCode = 0;
    // With the count at zero X04 accepts a new text again. After a failed open of two ports, for
    // example, the count is 0 while both device codes remain.
    state.configuredPorts = 0;
}

void ClearConfigurationDevices() {
    DeviceState& state = Devices();
    // Clears every slot instead of stopping at the configured count, since codes can remain beyond
    // it. Checksums and caching flags are not touched.
    for (OutputPort& port : state.ports) port.deviceCode = 0;
    state.input.deviceCode = 0;
    state.configuredPorts = 0;
}

OpenFailure& LastOpenFailure() {
    static OpenFailure failure;
    return failure;
}

void ShowEngineMessage(const std::string& text) {
    const MessageHook hook = Hook();
    if (hook.show != nullptr) {
        hook.show(hook.ctx, kOpenFailureCaption, text.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", kOpenFailureCaption, text.c_str());
    }
}

void ShowOpenFailure() {
    if (LastOpenFailure().error != OpenError::None) {
        ShowEngineMessage(OpenFailureText(LastOpenFailure()));
    }
}

// Kind 1 opens and kind 2 closes; any other kind sets kErrInvalid and returns 0.
int16_t OpenCloseDevices(int16_t kind) {
    if (kind == 1) return OpenDevices();
    if (kind == 2) return CloseDevices();
    SetLastError(kErrInvalid);
    return 0;
}

std::string BuildConfigString() {
    return FormatConfigString(CurrentConfiguration());
}

}  // namespace tb

extern "C" {

int16_t X04(const char* configString) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        // A second call succeeds without reading its text, but leaves kErrAlreadyConfigured behind
        // so that the caller can tell.
        if (tb::ConfiguredPortCount() > 0) {
            tb::SetLastError(tb::kErrAlreadyConfigured);
            return 1;
        }
        tb::RebuildDeviceLists();
        tb::Configuration config;
        const bool parsed =
            tb::ParseConfigString(configString != nullptr ? configString : tb::kDefaultConfigString,
                                  tb::CurrentDeviceLists(), config);
        tb::ApplyConfiguration(config);
        if (!parsed) {
            tb::SetLastError(tb::kErrInvalid);
            return 0;
        }
        // A text that names no available device configures nothing, and that is a failure
        // the program reports to the user.
        if (tb::ConfiguredPortCount() == 0) {
            tb::ClearConfigurationDevices();
            tb::SetLastError(tb::kErrNotConfigured);
            return 0;
        }
        tb::LastOpenFailure() = {};
        if (tb::ServerDevices(1) == 0) {
            // The message is shown first. The error set last replaces the specific code from the
            // failed open, so the caller sees kErrNotConfigured.
            tb::ShowOpenFailure();
            tb::UnconfigureKeepingChoice();
            tb::SetLastError(tb::kErrNotConfigured);
            return 0;
        }
        tb::SetLastError(tb::kErrNone);
        return 1;
    });
}

int16_t X08(int16_t, int16_t kind, int32_t) {
    return tb::Guarded<int16_t>(0, [&] { return tb::OpenCloseDevices(kind); });
}

// Returns the device's checksum and writes its name to the buffer, if there is one. Port -1 asks
// for the input, 0 to count - 1 for the outputs. An out-of-range port and a device missing from
// the current lists both leave entry null and end in kErrInvalid.
uint16_t X39(int16_t port, char* buffer, uint16_t size) {
    return tb::Guarded<uint16_t>(0, [&]() -> uint16_t {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        const int count = tb::ConfiguredPortCount();
        if (count == 0) {
            tb::SetLastError(tb::kErrNotConfigured);
            return 0;
        }
        const tb::DeviceState& state = tb::Devices();
        const tb::DeviceLists& lists = tb::CurrentDeviceLists();
        const tb::DeviceEntry* entry = nullptr;
        if (port == -1) {
            if (state.input.deviceCode == 0) {
                tb::SetLastError(tb::kErrNeedsInput);
                return 0;
            }
            entry = tb::FindEntry(lists.inputs, state.input.deviceCode);
        } else if (port >= 0 && port < count) {
            entry = tb::FindEntry(lists.outputs, state.ports[static_cast<size_t>(port)].deviceCode);
        }
        if (entry == nullptr) {
            tb::SetLastError(tb::kErrInvalid);
            return 0;
        }
        if (buffer != nullptr && size > 0) {
            // One byte is reserved for the terminator, and the name is capped at kMaxNameLength
            // however large the buffer is. A size of 5 leaves room for 4 characters.
            const size_t room = std::min<size_t>(size, tb::kMaxNameLength + 1) - 1;
            const size_t length = std::min(room, entry->name.size());
            std::memcpy(buffer, entry->name.data(), length);
            buffer[length] = '\0';
        }
        return entry->checksum;
    });
}

int16_t TbSetSoundFont(const char* path) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        const std::string chosen = path != nullptr ? path : "";
        if (tb::SetSynthSoundFont(chosen)) return 1;
        tb::SetLastError(tb::kErrInvalid);
        return 0;
    });
}

int32_t TbSynthPresets(TbSynthPreset* out, int32_t max) {
    // Failure is -1 because 0 is a valid number of presets.
    return tb::Guarded<int32_t>(-1, [&]() -> int32_t {
        std::vector<tb::SynthPresetDesc> presets;
        if (!tb::ListSynthPresets(presets)) {
            tb::SetLastError(tb::kErrInvalid);
            return -1;
        }
        // Limits only what is written; the return value is the full count. With 200 presets and
        // max 50, 50 are filled in and 200 is returned, so a call with a null out can ask for the
        // size first.
        const size_t room = out != nullptr && max > 0 ? static_cast<size_t>(max) : 0;
        for (size_t i = 0; i < presets.size() && i < room; ++i) {
            TbSynthPreset& p = out[i];
            p = TbSynthPreset{};
            p.bank = presets[i].bank;
            p.program = presets[i].program;
            // The copy adds no terminator. It leaves the last byte alone, which the reset above
            // has already zeroed.
            presets[i].name.copy(p.name, sizeof p.name - 1);
        }
        return static_cast<int32_t>(presets.size());
    });
}

// A null hook sends later messages to stderr again.
void TbSetMessageHook(TbMessageHook hook, void* ctx) {
    tb::Guarded<int>(0, [&] {
        tb::Hook() = tb::MessageHook{hook, ctx};
        return 0;
    });
}

}  // extern "C"
