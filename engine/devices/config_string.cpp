/*
 * Converts between the configuration text and port choices. Parse walks the text once from left to
 * right and looks up each checksum in the device lists; ParseConfigString wraps it and settles
 * what stays in the configuration after success or failure. FormatConfigString writes the
 * checksums back, leaving out later ports without a device.
 */
#include "engine/devices/config_string.h"

#include <algorithm>

namespace tb {

size_t Configuration::PortCount() const {
    size_t count = 0;
    while (count < ports.size() && ports[count].code != 0) ++count;
    return count;
}

namespace {

// A run of decimal digits (possibly empty: 0). Values past 16 bits match no device.
uint32_t ReadNumber(std::string_view text, size_t& pos, bool& any) {
    uint32_t value = 0;
    any = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Capping in each round keeps a long run of digits from wrapping round to a valid
        // checksum: "70000" becomes 65536, which FirstWithChecksum rejects.
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(text[pos] - '0'), 0x10000);
        ++pos;
        any = true;
    }
    return value;
}

// When several entries share a checksum, the first in list order wins.
const DeviceEntry* FirstWithChecksum(const std::vector<DeviceEntry>& list, uint32_t checksum) {
    if (checksum > 0xFFFF) return nullptr;
    for (const DeviceEntry& entry : list) {
        if (entry.checksum == checksum) return &entry;
    }
    return nullptr;
}

bool Parse(std::string_view text, const DeviceLists& lists, Configuration& config) {
    size_t pos = 0;
    if (text.empty() || text[0] != 'D') return false;
    pos = 1;
    bool any = false;
    const uint32_t input = ReadNumber(text, pos, any);
    if (!any || pos >= text.size() || text[pos] != ',') return false;
    ++pos;
    if (input != 0) {
        const DeviceEntry* entry = FirstWithChecksum(lists.inputs, input);
        if (entry == nullptr) return false;
        config.inputCode = entry->code;
        config.inputChecksum = entry->checksum;
    }

    config.ports = {};
    for (size_t port = 0;; ++port) {
        // Checked before each port is read, so a text with more ports than there are outputs
        // fails, and with no outputs every text does.
        if (port >= lists.outputs.size() || port >= kConfigPorts) return false;
        const uint32_t checksum = ReadNumber(text, pos, any);
        PortChoice& choice = config.ports[port];
        choice.checksum = checksum > 0xFFFF ? 0 : static_cast<uint16_t>(checksum);
        // A port without a match keeps its checksum with code 0 and reading goes on; a missing
        // output alone does not fail the parse.
        if (const DeviceEntry* entry = FirstWithChecksum(lists.outputs, checksum)) {
            choice.code = entry->code;
            choice.caching = entry->caching;
        }
        if (pos == text.size()) return true;
        if (text[pos] != ',') return false;
        ++pos;
    }
}

}  // namespace

bool ParseConfigString(std::string_view text, const DeviceLists& lists, Configuration& config) {
    config = Configuration{};
    if (Parse(text, lists, config)) {
        // The ports after a missing device are dropped with it, so the text built back is the
        // shorter one the user now has, not one that moves them up a slot.
        for (size_t port = config.PortCount(); port < config.ports.size(); ++port) {
            config.ports[port].code = 0;
            config.ports[port].caching = false;
        }
        return true;
    }
    for (PortChoice& choice : config.ports) choice.code = 0;
    config.inputCode = 0;
    config.inputChecksum = 0;
    return false;
}

std::string FormatConfigString(const Configuration& config) {
    std::string text =
        "D" + std::to_string(config.inputChecksum) + "," + std::to_string(config.ports[0].checksum);
    // Port 0 is already written, even without a device, so the text always has the comma that
    // Parse requires; an empty configuration gives "D0,0".
    for (size_t port = 1; port < config.ports.size(); ++port) {
        if (config.ports[port].code != 0) text += "," + std::to_string(config.ports[port].checksum);
    }
    return text;
}

}  // namespace tb
