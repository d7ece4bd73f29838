#pragma once
// Where the windows and the track operations get patch names from: each port's channel
// uses one patch-name set, or none (numbers only). Until the patch sets are loaded every
// channel shows numbers.

#include <cstdint>
#include <string>
#include <vector>

namespace cx {

struct PatchEntry {
    uint8_t program = 0;
    uint8_t bank = 255;  // 255: no bank
    std::string name;
};

class PatchNameSource {
  public:
    virtual ~PatchNameSource() = default;
    // A patch as the Track List shows it: "%d:" (program plus the patch base) followed by its
    // name, or only the number when the channel's set has no such patch.
    // `patchBase` is the number the first program is shown as (the PatchBse option, 0 or 1).
    virtual std::string Name(int port, int channel, uint8_t program, uint8_t bank,
                             int patchBase) const;
    // Which set the channel uses; channels with equal numbers use the same names. 0: none.
    virtual int SetFor(int port, int channel) const;
    // The patches of the channel's set in their order; empty for none.
    virtual std::vector<PatchEntry> Patches(int port, int channel) const;
};

// The source that shows numbers everywhere.
const PatchNameSource& NumbersOnly();

}  // namespace cx
