// The output and input device lists every configuration is made from: the backends' devices in
// a fixed order (loopback when enabled, ALSA, JACK), at most 16 entries, with the built-in
// synthesizer appended where the MIDI Mapper stood.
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
inline constexpr uint16_t kMapperCode = 1;
inline constexpr uint16_t kMapperChecksum = 65535;

struct DeviceEntry {
    uint16_t code = 0;  // list index + 2; kMapperCode for the synthesizer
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

// `mapper` may be null. Checksums are taken over the devices' full names, so two long names
// that differ only past the listed part still tell apart.
DeviceLists BuildDeviceLists(const std::vector<Backend*>& backends, Backend* mapper);
const DeviceEntry* FindEntry(const std::vector<DeviceEntry>& list, uint16_t code);

}  // namespace tb
