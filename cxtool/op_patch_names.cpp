/*
 * Gathers the patch sets, the ports and the patch base that patch names are looked up with. The
 * settings are read first because the saved configuration decides the ports, and the ports decide
 * whether the synthesizer's presets join the table. The table, the base and the ports then go into
 * the result in that order. A missing engine or an unknown program folder only leaves less to
 * gather and does not stop the work.
 */
#include "cxtool/op_patch_names.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "config/profile_file.h"
#include "config/settings_file.h"
#include "cxtool/device_names.h"
#include "options/settings.h"
#include "patches/patch_set_file.h"
#include "patches/soundfont_set.h"
#include "transport/engine_binding.h"

namespace cxtool {

namespace {

// Follows the link Linux keeps to the running executable; empty when it cannot be read, and the
// caller then passes no folder at all.
std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// The output checksums of a saved configuration ("D<input>,<port>,..."), in port order.
std::vector<uint16_t> PortChecksums(const std::string& config) {
    std::vector<uint16_t> ports;
    // The number before the first comma is the input, so a text without a comma has no ports.
    const size_t first = config.find(',');
    if (config.empty() || (config[0] != 'D' && config[0] != 'd') || first == std::string::npos)
        return ports;
    // `at` stands on the comma before the item: "D0,12,7" gives 12, then 7. A comma at the very
    // end starts no item.
    for (size_t at = first; at != std::string::npos && at + 1 < config.size();) {
        const size_t next = config.find(',', at + 1);
        const std::string item =
            config.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        char* end = nullptr;
        const unsigned long value = std::strtoul(item.c_str(), &end, 10);
        // An item that is not a 16-bit number ends the list but keeps the ports before it:
        // "D0,12,x,7" gives only 12.
        if (item.empty() || *end != '\0' || value > 0xFFFF) break;
        ports.push_back(static_cast<uint16_t>(value));
        at = next;
    }
    return ports;
}

// The names of the configured ports, as the engine would report them once configured; the
// ports whose devices are not here are left out, and with none left the built-in synthesizer
// plays, as it does in the program.
std::vector<std::string> PortNames(const cx::EngineBinding* engine, const std::string& config) {
    std::vector<std::string> names;
    EngineDevices devices;
    if (engine && ListEngineDevices(*engine, devices)) {
        for (const uint16_t checksum : PortChecksums(config)) {
            for (const ListedDevice& device : devices.outputs) {
                if (device.checksum != checksum) continue;
                names.push_back(device.name.substr(0, cx::kMaxPortNameChars));
                // Only the first device with this checksum counts, so one configured port never
                // yields two names.
                break;
            }
            // The limit counts the names found, so a port whose device is absent takes no place.
            if (names.size() == cx::ChannelSets::kPorts) break;
        }
    }
    // This also covers a missing engine, an engine that cannot list its devices and an empty
    // configuration.
    if (names.empty()) names.emplace_back(cx::kBuiltInSynthPort);
    return names;
}

}  // namespace

OpPatchNames LoadOpPatchNames() {
    OpPatchNames names;
    const cx::ProfileFile settings(cx::SettingsFilePath());
    cx::Settings options;
    cx::ReadSettings(settings, options, true);
    names.patchBase = options.patchBse;

    // Without an engine the names come from the sets alone; its refusal is not this command's.
    std::string refused;
    const std::unique_ptr<cx::EngineBinding> engine = cx::BindEngine({}, &refused);
    std::vector<std::string> messages;
    const std::string folder = ProgramFolder();
    std::vector<cx::PatchSet> table = cx::LoadPatchSetTable(
        cx::PatchSetFiles(folder.empty() ? std::vector<std::string>{} : std::vector{folder}),
        messages);
    for (const std::string& m : messages) std::fprintf(stderr, "cxtool: %s\n", m.c_str());
    const std::vector<std::string> ports = PortNames(engine.get(), options.config);
    bool synthesizer = false;
    for (const std::string& port : ports)
        synthesizer = synthesizer || port == cx::kBuiltInSynthPort;
    // The presets take one place in the table, so they are added only when a port is the
    // synthesizer and the table is not full.
    if (synthesizer && table.size() < cx::kMaxPatchSets) {
        const std::vector<cx::SynthPreset> presets =
            engine ? cx::SynthPresetsOf(engine->Api()) : std::vector<cx::SynthPreset>{};
        // With no engine or no presets the table stays as loaded, without an empty set at its end.
        if (!presets.empty()) table.push_back(cx::PatchSetFromPresets(presets));
    }
    names.sets.SetTable(std::move(table));
    names.sets.SetPatchBase(names.patchBase);
    // The reader refers to the local settings file object, so it must not be called after this
    // function returns.
    names.sets.Load(ports, [&settings](std::string_view section, std::string_view key) {
        return settings.ReadString(section, key, "");
    });
    return names;
}

}  // namespace cxtool
