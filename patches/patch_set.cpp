/*
 * Parses the patch-set texts built into the program into one list, once, on the first call of
 * BuiltInPatchSets, and finds sets by exact name.
 */
#include "patches/patch_set.h"

#include "patches/patch_set_file.h"

namespace cx {

namespace {

struct SetFile {
    const char* name;
    const char* text;
};

constexpr SetFile kSetFiles[] = {
#include "built_in_sets.inc"
};

std::vector<PatchSet> MakeBuiltIns() {
    std::vector<PatchSet> sets;
    for (const SetFile& file : kSetFiles) {
        PatchSetFileResult read = ParsePatchSetFile(file.text, file.name);
        for (PatchSet& set : read.sets) sets.push_back(std::move(set));
    }
    return sets;
}

}  // namespace

// A set "GM" with the single entry "Piano" counts 2 + 2 for its name and 3 + 5 for the entry, 12
// in all.
size_t PatchSetBytes(const PatchSet& set) {
    size_t bytes = set.name.size() + 2;
    for (const PatchEntry& e : set.entries) bytes += 3 + e.name.size();
    return bytes;
}

const std::vector<PatchSet>& BuiltInPatchSets() {
    static const std::vector<PatchSet> sets = MakeBuiltIns();
    return sets;
}

// With duplicate names the first set wins.
int FindPatchSet(const std::vector<PatchSet>& sets, const std::string& name) {
    for (size_t i = 0; i < sets.size(); ++i)
        if (sets[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace cx
