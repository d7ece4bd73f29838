// Any text as a configuration string, against a list with duplicate checksums and a synthesizer:
// the parse must stay in bounds, and whatever parses must build back to a text that parses to
// the same ports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/devices/config_string.h"

namespace {

tb::DeviceLists MakeLists() {
    tb::DeviceLists lists;
    const char* names[] = {"Alpha", "Ab", "Ba", "Midi Through:Midi Through Port-0"};
    uint16_t code = 2;
    for (const char* name : names) {
        lists.outputs.push_back(
            tb::DeviceEntry{code, name, code == 2, tb::NameChecksum(name), nullptr, 0});
        lists.inputs.push_back(
            tb::DeviceEntry{code, name, false, tb::NameChecksum(name), nullptr, 0});
        ++code;
    }
    lists.outputs.push_back(tb::DeviceEntry{tb::kSynthCode, "Cantabrix GM Synth", false,
                                            tb::kSynthChecksum, nullptr, 0});
    return lists;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tb::DeviceLists lists = MakeLists();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tb::Configuration config;
    if (!tb::ParseConfigString(text, lists, config)) {
        if (config.PortCount() != 0 || config.inputCode != 0) std::abort();
        return 0;
    }
    tb::Configuration again;
    if (!tb::ParseConfigString(tb::FormatConfigString(config), lists, again)) std::abort();
    for (size_t i = 0; i < config.PortCount(); ++i) {
        if (again.ports[i].code != config.ports[i].code) std::abort();
    }
    if (again.PortCount() != config.PortCount() || again.inputCode != config.inputCode)
        std::abort();
    return 0;
}
