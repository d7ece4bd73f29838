// The output and input device lists every configuration is made from: the backends' devices in
// a fixed order (loopback when enabled, ALSA, JACK), at most 16 entries, with the built-in
// synthesizer appended last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/device.h"

namespace tb {

inline constexpr size_t kMaxListEntries = 16;
inline constexpr size_t kMaxNameLength = 31;  // the name field holds 32 bytes with its NUL
// The synthesizer's code and checksum are fixed rather than taken from its name: configuration
// texts name it by them (the default is "D0,65535"), and the ones users have stored must keep
// finding it.
inline constexpr uint16_t kSynthCode = 1;
inline constexpr uint16_t kSynthChecksum = 65535;

struct DeviceEntry {
    uint16_t code = 0;  // list index + 2; kSynthCode for the synthesizer
    std::string name;   // as listed: at most kMaxNameLength bytes
    bool caching = false;
    uint16_t checksum = 0;
    Backend* backend = nullptr;
    size_t backendIndex = 0;  // within the backend's own list
};

struct DeviceLists {
    std::vector<DeviceEntry> outputs;
    std::vector<DeviceEntry> inputs;
};

// 16-bit sum of the characters, each taken as a signed byte.
uint16_t NameChecksum(std::string_view name);
// The name cut to kMaxNameLength bytes, never inside a UTF-8 sequence.
std::string ListedName(std::string_view name);

// `synth` may be null. Checksums are taken over the devices' full names, so two long names
// that differ only past the listed part still tell apart.
DeviceLists BuildDeviceLists(const std::vector<Backend*>& backends, Backend* synth);
const DeviceEntry* FindEntry(const std::vector<DeviceEntry>& list, uint16_t code);

}  // namespace tb
