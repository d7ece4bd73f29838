// The device lists as a client sees them before it configures (TbListDevice): what cxtool shows
// and how it turns device names into a configuration text.
#include <algorithm>
#include <cstring>

#include "engine/devices/config_string.h"
#include "engine/devices/device_lists.h"
#include "engine/devices/device_registry.h"
#include "engine/src/device_config.h"
#include "engine/src/engine_state.h"
#include "tonebus.h"

namespace tb {

namespace {

// The entry the default configuration text picks: its first port for outputs, its input.
uint16_t DefaultCode(const DeviceLists& lists, bool inputs) {
    Configuration config;
    if (!ParseConfigString(kDefaultConfigString, lists, config)) return 0;
    return inputs ? config.inputCode : config.ports[0].code;
}

}  // namespace

}  // namespace tb

extern "C" {

TB_EXPORT int16_t TbListDevice(int16_t kind, uint16_t index, TbDeviceInfo* info) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if ((kind != TbDeviceOutput && kind != TbDeviceInput) || info == nullptr) {
            tb::SetLastError(tb::kErrInvalid);
            return 0;
        }
        // The open ports keep their entries by code, so the lists change only while nothing is
        // configured.
        if (index == 0 && tb::ConfiguredPortCount() == 0) tb::RebuildDeviceLists();
        const tb::DeviceLists& lists = tb::CurrentDeviceLists();
        const bool inputs = kind == TbDeviceInput;
        const std::vector<tb::DeviceEntry>& list = inputs ? lists.inputs : lists.outputs;
        if (index >= list.size()) {
            tb::SetLastError(tb::kErrInvalid);
            return 0;
        }
        const tb::DeviceEntry& entry = list[index];
        *info = TbDeviceInfo{};
        std::memcpy(info->name, entry.name.data(),
                    std::min(entry.name.size(), sizeof info->name - 1));
        info->checksum = entry.checksum;
        info->isDefault = entry.code == tb::DefaultCode(lists, inputs);
        return 1;
    });
}

}  // extern "C"
