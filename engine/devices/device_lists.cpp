/*
 * Gathers every backend's devices in backend order and turns them into the entries a configuration
 * chooses from. BuildDeviceLists runs Collect and Fill once for outputs and once for inputs, then
 * appends the synthesizer to the outputs if a place is left. FindEntry later looks an entry up by
 * its code.
 */
#include "engine/devices/device_lists.h"

namespace tb {

// Different names can share a sum: "Ab" and "Ba" both give 163. Bytes from 0x80 up count as
// negative, so 0xC3 alone gives -61, stored as 65475.
uint16_t NameChecksum(std::string_view name) {
    int sum = 0;
    for (const char c : name) sum += static_cast<signed char>(c);
    return static_cast<uint16_t>(sum & 0xFFFF);
}

std::string ListedName(std::string_view name) {
    if (name.size() <= kMaxNameLength) return std::string(name);
    // name[end] is the first byte dropped; it exists because the name is longer than the limit.
    size_t end = kMaxNameLength;
    // Step back over continuation bytes so the cut falls before a whole character.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return std::string(name.substr(0, end));
}

namespace {

struct Listed {
    DeviceDesc desc;
    Backend* backend;
    size_t index;
};

// More devices than fit leave room for one fewer, keeping the last entry for the synthesizer.
void Fill(std::vector<Listed>& all, std::vector<DeviceEntry>& list) {
    // 17 devices leave 15, with codes 2 to 16; exactly 16 are all kept, and the synthesizer then
    // finds no place.
    const size_t count = all.size() > kMaxListEntries ? kMaxListEntries - 1 : all.size();
    for (size_t i = 0; i < count; ++i) {
        const Listed& device = all[i];
        list.push_back(DeviceEntry{static_cast<uint16_t>(i + 2), ListedName(device.desc.name),
                                   device.desc.caching, NameChecksum(device.desc.name),
                                   device.backend, device.index});
    }
}

template <class ListFn>
std::vector<Listed> Collect(const std::vector<Backend*>& backends, ListFn list) {
    std::vector<Listed> all;
    for (Backend* backend : backends) {
        std::vector<DeviceDesc> descs;
        list(*backend, descs);
        // The index is the position in the backend's own list, which OpenOutput and OpenInput
        // expect.
        for (size_t i = 0; i < descs.size(); ++i) all.push_back(Listed{descs[i], backend, i});
    }
    return all;
}

}  // namespace

DeviceLists BuildDeviceLists(const std::vector<Backend*>& backends, Backend* synth) {
    DeviceLists lists;
    auto outputs =
        Collect(backends, [](Backend& b, std::vector<DeviceDesc>& d) { b.ListOutputs(d); });
    auto inputs =
        Collect(backends, [](Backend& b, std::vector<DeviceDesc>& d) { b.ListInputs(d); });
    Fill(outputs, lists.outputs);
    Fill(inputs, lists.inputs);
    if (synth != nullptr && lists.outputs.size() < kMaxListEntries) {
        std::vector<DeviceDesc> descs;
        synth->ListOutputs(descs);
        if (!descs.empty()) {
            lists.outputs.push_back(DeviceEntry{kSynthCode, ListedName(descs[0].name),
                                                descs[0].caching, kSynthChecksum, synth, 0});
        }
    }
    return lists;
}

// The pointer is into the list, so it dangles once the list is rebuilt.
const DeviceEntry* FindEntry(const std::vector<DeviceEntry>& list, uint16_t code) {
    for (const DeviceEntry& entry : list) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

}  // namespace tb
