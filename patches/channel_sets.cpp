/*
 * Keeps a set index for each port and channel and turns a program and bank into the text to show
 * by searching that set's entries. Load turns the set names from the settings into indexes and
 * Save turns them back into names, so a stored assignment does not depend on the table's order.
 * The lookups go through Assigned, which gives kNoPatchSet outside the grid, so names fall back to
 * numbers there.
 */
#include "patches/channel_sets.h"

#include "patches/soundfont_set.h"

namespace cx {

namespace {

bool InRange(int port, int channel) {
    return port >= 0 && port < ChannelSets::kPorts && channel >= 0 &&
           channel < ChannelSets::kChannels;
}

// PatchSetFor returns a reference, so the empty list must outlive the call.
const std::vector<PatchEntry>& NoEntries() {
    static const std::vector<PatchEntry> none;
    return none;
}

}  // namespace

// Port names that agree in their first 31 characters share a section.
std::string PatchSectionName(std::string_view portName) {
    return std::string(portName.substr(0, kMaxPortNameChars)) + " Patches";
}

ChannelSets::ChannelSets(std::vector<PatchSet> table) : table_(std::move(table)) {
    for (auto& port : assigned_) port.fill(table_.empty() ? kNoPatchSet : 0);
}

void ChannelSets::SetTable(std::vector<PatchSet> table) {
    table_ = std::move(table);
    // An index that still fits is kept, whichever set now stands there: going from five sets to
    // three, 4 becomes 0 and 2 stays. The size is cast to int so that kNoPatchSet, -1, compares as
    // smaller and channels without a set keep showing numbers.
    for (auto& port : assigned_)
        for (int& set : port)
            if (set >= static_cast<int>(table_.size())) set = table_.empty() ? kNoPatchSet : 0;
}

int ChannelSets::Assigned(int port, int channel) const {
    if (!InRange(port, channel)) return kNoPatchSet;
    return assigned_[static_cast<size_t>(port)][static_cast<size_t>(channel)];
}

void ChannelSets::Assign(int port, int channel, int set) {
    if (!InRange(port, channel)) return;
    // Unlike in SetTable, an index outside the table means no set here, not the first one.
    if (set < 0 || set >= static_cast<int>(table_.size())) set = kNoPatchSet;
    assigned_[static_cast<size_t>(port)][static_cast<size_t>(channel)] = set;
}

int ChannelSets::DefaultFor(std::string_view portName) const {
    if (portName == kBuiltInSynthPort) {
        // The order matters: the SoundFont's set wins over the General MIDI one when the table has
        // both.
        for (const char* name : {kSoundFontSet, kGeneralMidiSet}) {
            const int set = FindPatchSet(table_, name);
            if (set >= 0) return set;
        }
    }
    return table_.empty() ? kNoPatchSet : 0;
}

void ChannelSets::Load(const std::vector<std::string>& portNames, const ProfileRead& read) {
    // Ports beyond the given list keep this value, as the loop below does not reach them.
    for (auto& port : assigned_) port.fill(kNoPatchSet);
    if (portNames.empty()) {
        assigned_[0].fill(table_.empty() ? kNoPatchSet : 0);
        return;
    }
    for (size_t p = 0; p < portNames.size() && p < kPorts; ++p) {
        const std::string section = PatchSectionName(portNames[p]);
        for (int c = 0; c < kChannels; ++c) {
            const std::string value = read(section, "Chan" + std::to_string(c + 1));
            int set = FindPatchSet(table_, value);
            // The table is searched first, so "Numbers" means no set only when no set has that
            // name.
            if (set < 0) set = value == kNumbersOnly ? kNoPatchSet : DefaultFor(portNames[p]);
            assigned_[p][static_cast<size_t>(c)] = set;
        }
    }
}

void ChannelSets::Save(const std::vector<std::string>& portNames, const ProfileWrite& write) const {
    // Ports that share a section write the same keys, so the values of the last such port are
    // written last.
    for (size_t p = 0; p < portNames.size() && p < kPorts; ++p) {
        const std::string section = PatchSectionName(portNames[p]);
        for (int c = 0; c < kChannels; ++c) {
            const int set = assigned_[p][static_cast<size_t>(c)];
            write(section, "Chan" + std::to_string(c + 1),
                  set == kNoPatchSet ? std::string(kNumbersOnly)
                                     : table_[static_cast<size_t>(set)].name);
        }
    }
}

const std::vector<PatchEntry>& ChannelSets::PatchSetFor(int port, int channel) const {
    const int set = Assigned(port, channel);
    // The index is used unchecked, so assigned_ must hold only kNoPatchSet or positions in table_.
    // The reference lasts until the table is replaced.
    return set == kNoPatchSet ? NoEntries() : table_[static_cast<size_t>(set)].entries;
}

const PatchEntry* ChannelSets::Find(int port, int channel, uint8_t program, uint8_t bank) const {
    for (const PatchEntry& e : PatchSetFor(port, channel))
        if (e.program == program && e.bank == bank) return &e;
    return nullptr;
}

std::string ChannelSets::PatchName(int port, int channel, uint8_t program, uint8_t bank,
                                   bool withNumber) const {
    const PatchEntry* entry = Find(port, channel, program, bank);
    const std::string number = std::to_string(program + PatchBase());
    if (withNumber) return entry ? number + ":" + entry->name : number;
    return entry ? entry->name : "Patch #" + number;
}

int ChannelSets::PatchByName(int port, int channel, std::string_view name) const {
    // Program 5 in bank 2 gives 5 + 512 = 517; an entry without a bank carries 255 in the upper
    // byte.
    for (const PatchEntry& e : PatchSetFor(port, channel))
        if (e.name == name) return e.program | e.bank << 8;
    return -1;
}

std::string ChannelSets::Name(int port, int channel, uint8_t program, uint8_t bank,
                              int patchBase) const {
    const PatchEntry* entry = Find(port, channel, program, bank);
    // The base comes from the caller here, while PatchName takes it from PatchBase.
    const std::string number = std::to_string(program + patchBase);
    return entry ? number + ":" + entry->name : number;
}

int ChannelSets::SetFor(int port, int channel) const {
    // Shifts kNoPatchSet to 0, the interface's number for none, and the first set to 1.
    return Assigned(port, channel) + 1;
}

std::vector<PatchEntry> ChannelSets::Patches(int port, int channel) const {
    return PatchSetFor(port, channel);
}

}  // namespace cx
