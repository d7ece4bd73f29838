// The built-in patch sets: in table order, each read from its file without a complaint, entries
// in ascending program and bank order within the size a set may have, and the names of a few
// patches a user would look for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "patches/patch_set.h"
#include "patches/patch_set_file.h"

namespace cx {
namespace {

// An unknown name is recorded as a failure, and the first set is returned in its place, so that
// the index stays valid and the calling test can go on.
const PatchSet& Set(const std::string& name) {
    const std::vector<PatchSet>& sets = BuiltInPatchSets();
    const int at = FindPatchSet(sets, name);
    EXPECT_GE(at, 0) << name;
    return sets[static_cast<size_t>(at < 0 ? 0 : at)];
}

// The position matters as well as the name: channels refer to a set by its index, and index 0 is
// the default.
TEST(BuiltInSets, InTableOrder) {
    std::vector<std::string> names;
    for (const PatchSet& set : BuiltInPatchSets()) names.push_back(set.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "General MIDI", "Roland Sound Canvas", "Roland Sound Canvas Rhythm Patches",
                  "Roland MT-32, LAPC-1 or CM-32L", "General MIDI Drum Kits", "Yamaha XG"}));
}

// Reads the source files with the same parser a user's file goes through and compares them with
// the compiled table. Directory order is not specified, so each file is matched to its built-in
// set by name.
TEST(BuiltInSets, EachFileReadsCleanlyInOrderAndWithinTheSizeOfASet) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(CX_PATCH_SETS_DIR))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), BuiltInPatchSets().size());
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const PatchSetFileResult read = ParsePatchSetFile(text, path.filename().string());
        EXPECT_TRUE(read.messages.empty()) << testing::PrintToString(read.messages);
        // Stops the test here if it fails, because the next line indexes the first set.
        ASSERT_EQ(read.sets.size(), 1u);
        const PatchSet& set = read.sets[0];
        EXPECT_LE(PatchSetBytes(set), kMaxPatchSetBytes);
        // The comparison is strict, so it also rules out two entries for the same program and
        // bank. Starting at 1 lets each entry look back at the one before it.
        for (size_t i = 1; i < set.entries.size(); ++i) {
            const PatchEntry &a = set.entries[i - 1], &b = set.entries[i];
            EXPECT_TRUE(a.program < b.program || (a.program == b.program && a.bank < b.bank))
                << b.name;
        }
        EXPECT_EQ(Set(set.name).entries.size(), set.entries.size());
    }
}

// A bank of 255 means an entry without a bank, while 0 is a real bank: program 0 is looked up as
// 0/255 in General MIDI but as 0/0 in the Sound Canvas set.
TEST(BuiltInSets, NamesOfKnownPatches) {
    const struct {
        const char* set;
        uint8_t program, bank;
        const char* name;
    } cases[] = {
        {"General MIDI", 0, 255, "Acoustic Grand Piano"},
        {"General MIDI", 127, 255, "Gunshot"},
        {"Roland Sound Canvas", 0, 0, "Piano 1"},
        {"Roland Sound Canvas", 0, 8, "Piano 1w"},
        {"Roland Sound Canvas", 25, 16, "Mandolin"},
        {"Roland Sound Canvas", 125, 9, "Burst Noise"},
        {"Roland Sound Canvas", 127, 127, "Jungle Tune"},
        {"Roland Sound Canvas Rhythm Patches", 25, 0, "TR808 Set"},
        {"Roland Sound Canvas Rhythm Patches", 127, 0, "CM-64/32L Set"},
        {"Roland MT-32, LAPC-1 or CM-32L", 0, 255, "Acou Piano 1"},
        {"Roland MT-32, LAPC-1 or CM-32L", 122, 255, "Orche Hit"},
        {"General MIDI Drum Kits", 0, 255, "Standard Set"},
        {"General MIDI Drum Kits", 56, 255, "SFX Set"},
        {"Yamaha XG", 0, 0, "GrandPno"},
        {"Yamaha XG", 0, 127, "Standard Kit"},
        {"Yamaha XG", 0, 126, "SFX Kit 1"},
    };
    for (const auto& c : cases) {
        const PatchSet& set = Set(c.set);
        // Stays empty when no entry matches, which then fails against the expected name.
        std::string found;
        for (const PatchEntry& e : set.entries)
            if (e.program == c.program && e.bank == c.bank) found = e.name;
        // The casts make the numbers print as numbers; a uint8_t would go to the stream as a
        // character.
        EXPECT_EQ(found, c.name) << c.set << " " << int{c.program} << "/" << int{c.bank};
    }
    // The totals catch entries lost or added where the name samples above do not look.
    const struct {
        const char* set;
        size_t entries;
    } sizes[] = {{"General MIDI", 128},
                 {"Roland Sound Canvas Rhythm Patches", 10},
                 {"Roland MT-32, LAPC-1 or CM-32L", 128},
                 {"General MIDI Drum Kits", 9}};
    for (const auto& s : sizes) EXPECT_EQ(Set(s.set).entries.size(), s.entries) << s.set;
}

// A bank after the slash names a banked patch; anything else there is refused with its line.
TEST(BuiltInSets, BankKeysOfASetFile) {
    const PatchSetFileResult read = ParsePatchSetFile(
        "[List of Patch Sets]\nNumSets=1\nSet1=S\n[S]\n4/8=Banked\n4=Plain\n4/0=First\n"
        "4/128=Bad\n4/=Bad\n/8=Bad\n",
        "settings.ini");
    ASSERT_EQ(read.sets.size(), 1u);
    std::vector<std::pair<int, std::string>> got;
    for (const PatchEntry& e : read.sets[0].entries)
        got.push_back({e.program << 8 | e.bank, e.name});
    // Packed with the program in the high byte, unlike the parser's own key, so the values rise in
    // entry order: 1024, 1032, 1279. The file lists them as 8, none, 0; the plain patch comes last
    // because 255 is above any bank.
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{
                       {4 << 8 | 0, "First"}, {4 << 8 | 8, "Banked"}, {4 << 8 | 255, "Plain"}}));
    EXPECT_EQ(read.messages,
              (std::vector<std::string>{
                  "settings.ini, line 8: \"4/128\" is not a program and a bank from 0 to 127; the "
                  "line is skipped.",
                  "settings.ini, line 9: \"4/\" is not a program and a bank from 0 to 127; the "
                  "line is skipped.",
                  "settings.ini, line 10: \"/8\" is not a program and a bank from 0 to 127; the "
                  "line is skipped."}));
}

}  // namespace
}  // namespace cx
