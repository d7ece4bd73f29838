/*
 * Reads the engine's output and input devices into two lists and turns configuration texts that
 * name devices into texts of checksums. ListEngineDevices has to fill the lists first, since the
 * describing and the resolving work on them alone and never ask the engine. Resolving splits the
 * text at its commas and looks each item up in the list for its direction; the first name not
 * found ends it.
 */
#include "cxtool/device_names.h"

#include <algorithm>
#include <cctype>

#include "engine/include/tonebus.h"
#include "transport/engine_binding.h"

namespace cxtool {

namespace {

// Empty text is not a number, so an empty name is never taken for a checksum.
bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

// "D0,12" passes, while a name such as "Deluxe" fails at its first letter after the D and goes on
// to the lookup by name.
bool IsChecksumText(const std::string& text) {
    if (text.size() < 2 || (text[0] != 'D' && text[0] != 'd')) return false;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != ',' && std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
    }
    return true;
}

// Strips spaces only, not tabs; text of nothing but spaces becomes empty.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The device's checksum as text: by exact name first, then ignoring case; a bare number is taken
// as a checksum already.
bool Checksum(const std::string& name, const std::vector<ListedDevice>& list, std::string& out) {
    if (AllDigits(name)) {
        out = name;
        return true;
    }
    // The exact pass covers the whole list before case is ignored: with "synth" and "Synth"
    // listed, "Synth" finds the second. Within one pass the first match wins.
    for (const bool ignoreCase : {false, true}) {
        for (const ListedDevice& device : list) {
            const bool same =
                ignoreCase
                    ? device.name.size() == name.size() &&
                          std::equal(name.begin(), name.end(), device.name.begin(),
                                     [](char a, char b) {
                                         return std::tolower(static_cast<unsigned char>(a)) ==
                                                std::tolower(static_cast<unsigned char>(b));
                                     })
                    : device.name == name;
            if (same) {
                out = std::to_string(device.checksum);
                return true;
            }
        }
    }
    return false;
}

void Describe(std::string& out, const char* what, const std::vector<ListedDevice>& list) {
    out += what;
    if (list.empty()) out += " none";
    for (size_t i = 0; i < list.size(); ++i) {
        out += (i == 0 ? " " : ", ") + std::to_string(i + 1) + " " + list[i].name;
    }
}

}  // namespace

bool ListEngineDevices(const cx::EngineBinding& engine, EngineDevices& devices) {
    const cx::EngineApi& api = engine.Api();
    // Leaves both lists as they were when it fails; otherwise they are cleared and filled anew.
    if (!api.CanListDevices()) return false;
    for (const int16_t kind : {int16_t{TbDeviceOutput}, int16_t{TbDeviceInput}}) {
        std::vector<ListedDevice>& out = kind == TbDeviceOutput ? devices.outputs : devices.inputs;
        out.clear();
        TbDeviceInfo info{};
        // The engine is asked for index 0, 1, 2 and so on until it answers 0, which ends the list.
        for (uint16_t i = 0; api.ListDevice(kind, i, &info) != 0; ++i) {
            out.push_back(ListedDevice{info.name, info.checksum, info.isDefault});
        }
    }
    return true;
}

std::string DescribeDevices(const EngineDevices& devices) {
    std::string out;
    Describe(out, "outputs:", devices.outputs);
    Describe(out, "; inputs:", devices.inputs);
    return out;
}

std::string ResolveConfigNames(const std::string& text, const EngineDevices& devices,
                               std::string& unknown) {
    if (IsChecksumText(text)) return text;
    // The input stays "0" unless an item names one; of several such items the last counts.
    std::string input = "0";
    std::string ports;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        // Without a further comma the length is still larger than what remains, and substr stops
        // at the end of the text.
        const std::string item = Trimmed(text.substr(from, comma - from));
        static const std::string kInput = "input=";
        const bool isInput = item.compare(0, kInput.size(), kInput) == 0;
        const std::string name = isInput ? Trimmed(item.substr(kInput.size())) : item;
        std::string checksum;
        if (!Checksum(name, isInput ? devices.inputs : devices.outputs, checksum)) {
            unknown = name;
            return {};
        }
        if (isInput) {
            input = checksum;
        } else {
            ports += "," + checksum;
        }
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // Each port brought its own comma, so an output with checksum 12 and an input with 7, in
    // either order, give "D7,12".
    return "D" + input + ports;
}

}  // namespace cxtool
