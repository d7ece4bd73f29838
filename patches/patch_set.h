#pragma once
// Patch sets: the named patch lists of one instrument each, the built-in ones first, then the
// ones read from the patch-set files. A lookup compares program and bank both, so a program
// change without a bank only finds entries that have none.

#include <cstddef>
#include <string>
#include <vector>

#include "patches/patch_names.h"

namespace cx {

struct PatchSet {
    std::string name;
    std::vector<PatchEntry> entries;  // ascending program, then ascending bank
};

inline constexpr size_t kMaxPatchSets = 64;
// A set's size as it was counted when sets were one block each: its name and a zero byte,
// then per entry the program, the bank, the name and a zero byte, then the end byte.
inline constexpr size_t kMaxPatchSetBytes = 16384;
size_t PatchSetBytes(const PatchSet& set);

inline constexpr const char* kGeneralMidiSet = "General MIDI";

// The sets compiled into the program, in table order; the first is every channel's default.
const std::vector<PatchSet>& BuiltInPatchSets();

// The index of the set with exactly this name (case-sensitive), or -1.
int FindPatchSet(const std::vector<PatchSet>& sets, const std::string& name);

}  // namespace cx
