#pragma once
// Which patch set each channel of each output port uses, and the names the windows show from
// it. The assignment lives in the settings file, one section per port name (ports whose
// devices share a name share the section), one key per channel holding the set's name or
// "Numbers" for none.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "patches/patch_names.h"
#include "patches/patch_set.h"

namespace cx {

inline constexpr int kNoPatchSet = -1;
inline constexpr const char* kNumbersOnly = "Numbers";
// The engine's name for its built-in synthesizer's output.
inline constexpr const char* kBuiltInSynthPort = "Cantabrix GM Synth";
inline constexpr size_t kMaxPortNameChars = 31;

// The settings-file section of a port's assignment.
std::string PatchSectionName(std::string_view portName);

using ProfileRead = std::function<std::string(std::string_view section, std::string_view key)>;
using ProfileWrite =
    std::function<void(std::string_view section, std::string_view key, std::string_view value)>;

class ChannelSets final : public PatchNameSource {
  public:
    static constexpr int kPorts = 16, kChannels = 16;

    // Every channel uses the first set of `table` until an assignment is read.
    explicit ChannelSets(std::vector<PatchSet> table = BuiltInPatchSets());

    const std::vector<PatchSet>& Table() const { return table_; }
    // Replaces the table (the SoundFont's set arrived, say); assignments by index that no
    // longer exist become the first set.
    void SetTable(std::vector<PatchSet> table);
    void SetPatchBase(int base) { patchBase_ = base; }
    // The patch base as the options hold it, read at every name: a changed option shows at
    // the next redraw. Null goes back to the value set above.
    void FollowPatchBase(const uint16_t* base) { followedBase_ = base; }
    int PatchBase() const { return followedBase_ ? *followedBase_ : patchBase_; }

    // The set index of a channel, or kNoPatchSet.
    int Assigned(int port, int channel) const;
    void Assign(int port, int channel, int set);
    using Assignment = std::array<std::array<int, kChannels>, kPorts>;
    const Assignment& All() const { return assigned_; }
    void SetAll(const Assignment& all) { assigned_ = all; }

    // Rebuilds the assignment of the engine's output ports from the settings file. A stored
    // name that is no set (or nothing stored) gives the port's default: on the built-in
    // synthesizer the set of its SoundFont's presets when there is one, else "General MIDI";
    // else the first set. With no ports, port 1 uses the first set.
    void Load(const std::vector<std::string>& portNames, const ProfileRead& read);
    void Save(const std::vector<std::string>& portNames, const ProfileWrite& write) const;

    // The names the program shows. With the number: "%d:" and the name, or the number alone;
    // without it: the name, or "Patch #%d". The number is the program plus the patch base.
    std::string PatchName(int port, int channel, uint8_t program, uint8_t bank,
                          bool withNumber) const;
    // The patch (program | bank << 8) of the first entry with exactly this name, or -1.
    int PatchByName(int port, int channel, std::string_view name) const;
    const std::vector<PatchEntry>& PatchSetFor(int port, int channel) const;

    std::string Name(int port, int channel, uint8_t program, uint8_t bank,
                     int patchBase) const override;
    int SetFor(int port, int channel) const override;
    std::vector<PatchEntry> Patches(int port, int channel) const override;

  private:
    const PatchEntry* Find(int port, int channel, uint8_t program, uint8_t bank) const;
    int DefaultFor(std::string_view portName) const;

    std::vector<PatchSet> table_;
    Assignment assigned_{};
    int patchBase_ = 1;
    const uint16_t* followedBase_ = nullptr;
};

}  // namespace cx
