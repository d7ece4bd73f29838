#pragma once
// The engine's device lists as cxtool shows them, and configuration texts and ports named by
// device names instead of checksums.

#include <cstdint>
#include <string>
#include <vector>

namespace cx {
class EngineBinding;
}

namespace cxtool {

struct ListedDevice {
    std::string name;
    uint16_t checksum = 0;
    bool isDefault = false;
};

struct EngineDevices {
    std::vector<ListedDevice> outputs;
    std::vector<ListedDevice> inputs;
};

// false when the engine cannot list its devices.
bool ListEngineDevices(const cx::EngineBinding& engine, EngineDevices& devices);

// "outputs: 1 NAME, 2 NAME; inputs: none": the devices there are, for an error message.
std::string DescribeDevices(const EngineDevices& devices);

// A checksum text ("D<input>,<port>,...") is kept as it is. Otherwise `text` names the ports'
// devices in order, separated by commas, each by its name or its checksum; an item
// "input=NAME" names the input. Returns the checksum text, or "" with the name not found in
// `unknown`.
std::string ResolveConfigNames(const std::string& text, const EngineDevices& devices,
                               std::string& unknown);

}  // namespace cxtool
