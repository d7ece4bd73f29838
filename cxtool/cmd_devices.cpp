// cxtool devices: every output and input the engine lists, with the checksums configuration
// texts name them by.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cxtool/cli_host.h"
#include "cxtool/command.h"
#include "cxtool/device_names.h"
#include "transport/engine_binding.h"

namespace {

// Numbers start at 1. A name is padded to 31 characters but not cut, so a longer one pushes its
// checksum to the right.
void PrintList(const char* heading, const std::vector<cxtool::ListedDevice>& list) {
    std::printf("%s\n", heading);
    if (list.empty()) std::printf("   none\n");
    for (size_t i = 0; i < list.size(); ++i) {
        std::printf("  %2zu  %-31s  %5u%s\n", i + 1, list[i].name.c_str(), list[i].checksum,
                    list[i].isDefault ? "  (default)" : "");
    }
}

int Devices(const std::vector<std::string>& args) {
    // Takes no operands. A lone "--" is let through because it only ends the options.
    if (!args.empty() && !(args.size() == 1 && args[0] == cxtool::kEndOfOptions))
        return cxtool::kExitUsage;
    // The strict setting makes no difference here, since this command only tells and never asks.
    cxtool::CliHost host(false);
    std::string refused;
    // On failure the binding is null and the reason is in refused, which becomes the message
    // below.
    const std::unique_ptr<cx::EngineBinding> binding = cx::BindEngine({}, &refused);
    if (!binding) {
        host.Tell(cx::EngineRefusal(refused));
        return cxtool::kExitDeviceError;
    }
    cxtool::EngineDevices devices;
    if (!cxtool::ListEngineDevices(*binding, devices)) {
        std::fprintf(stderr, "cxtool: the engine library %s cannot list its devices\n",
                     binding->Path().c_str());
        return cxtool::kExitDeviceError;
    }
    // The lists go to standard output while errors go to stderr, so redirected output holds
    // nothing but the lists.
    PrintList("outputs:", devices.outputs);
    PrintList("inputs:", devices.inputs);
    binding->Api().Close();
    return cxtool::kExitOk;
}

const cxtool::RegisterCommand kDevices(
    "devices",
    "  devices       lists every MIDI output and input the engine offers: number, name, the\n"
    "                checksum a configuration string names it by, and which the default\n"
    "                configuration uses\n",
    Devices);

}  // namespace
