// The persistent form of a configuration: "D", the input's name checksum, then a comma and a
// checksum for each port in order ("D0,65535": no input, port 0 the synthesizer). Checksums
// survive device renumbering, which is why the text names devices by them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/devices/device_lists.h"

namespace tb {

inline constexpr size_t kConfigPorts = 16;
inline constexpr const char* kDefaultConfigString = "D0,65535";

struct PortChoice {
    uint16_t code = 0;  // 0: no device
    uint16_t checksum = 0;
    bool caching = false;
};

struct Configuration {
    std::array<PortChoice, kConfigPorts> ports{};
    uint16_t inputCode = 0;  // 0: no input
    uint16_t inputChecksum = 0;

    // Leading ports with a device: a port whose device is gone ends the list there.
    size_t PortCount() const;
};

// Fills `config` from the text against the lists. false for a malformed text, a missing input
// device or more ports than output devices; `config` then has no ports and no input but keeps
// the checksums it read, so the text can still be written back.
bool ParseConfigString(std::string_view text, const DeviceLists& lists, Configuration& config);

std::string FormatConfigString(const Configuration& config);

}  // namespace tb
