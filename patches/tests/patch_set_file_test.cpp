// Reading patch-set files: the sets they name, and every line that cannot be used skipped with
// a message naming the file and the line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "patches/patch_set_file.h"
#include "song/testing/temp_folder.h"

namespace cx {
namespace {

// One row of the table: the text to parse and the whole result expected from it. setNames and
// entryCounts run in parallel, so a row with two names needs two counts, in the order the sets
// come out.
struct FileCase {
    const char* what;
    const char* text;
    std::vector<std::string> setNames;
    // A set with no usable entry still has its place here, as 0. In the NumSets=3 row, Set1=A has
    // no [A] section, so the set is kept empty.
    std::vector<size_t> entryCounts;
    std::vector<std::string> messages;
};

class PatchSetFileTable : public ::testing::TestWithParam<FileCase> {};

TEST_P(PatchSetFileTable, ReadsTheSetsAndReportsTheBadLines) {
    const FileCase& c = GetParam();
    // The generated test name holds just an index, so a failure would not say which row it belongs
    // to without this trace.
    SCOPED_TRACE(c.what);
    // The text comes straight from the row. The second argument is the name that the expected
    // messages quote.
    const PatchSetFileResult result = ParsePatchSetFile(c.text, "settings.ini");
    std::vector<std::string> names;
    std::vector<size_t> counts;
    for (const PatchSet& set : result.sets) {
        names.push_back(set.name);
        counts.push_back(set.entries.size());
    }
    EXPECT_EQ(names, c.setNames);
    EXPECT_EQ(counts, c.entryCounts);
    // Compared as a whole, so an extra message fails the row as surely as a missing one. In the
    // third row the keys 128, x and -1 are reported, while "3=" yields neither an entry nor a
    // message; that leaves "2=Two" as the one entry counted.
    EXPECT_EQ(result.messages, c.messages);
}

// In the second row "[A" is refused and the proper "[A]" after it opens the section, so "1=One"
// still counts. In the fourth, Set2 is missing, which ends the list: Set3=C is not read although
// it is there. In the fifth, the NumSets=1 above the section is ignored and the 0 inside it holds.
INSTANTIATE_TEST_SUITE_P(
    Lines, PatchSetFileTable,
    ::testing::Values(
        FileCase{"two sets, case-insensitive sections and keys, comments and blanks",
                 "; my synths\n[List of Patch Sets]\nnumsets=2\nSet1=Alpha\nSET2 = Beta\n\n"
                 "[alpha]\n0=Piano\n5 = Strings \n[Beta]\n127=Noise\n",
                 {"Alpha", "Beta"},
                 {2, 1},
                 {}},
        FileCase{"a line without = and an unclosed section are skipped",
                 "[List of Patch Sets]\nNumSets=1\nSet1=A\ngarbage here\n[A\n[A]\n1=One\n",
                 {"A"},
                 {1},
                 {"settings.ini, line 4: \"garbage here\" is neither a section, a key nor a "
                  "comment; the line is skipped.",
                  "settings.ini, line 5: \"[A\" is not a section name in brackets; the line is "
                  "skipped."}},
        FileCase{"program keys out of range or not numbers, and empty names",
                 "[List of Patch Sets]\nNumSets=1\nSet1=A\n[A]\n128=Too high\nx=Letter\n"
                 "-1=Minus\n3=\n2=Two\n",
                 {"A"},
                 {1},
                 {"settings.ini, line 5: \"128\" is not a program number from 0 to 127; the "
                  "line is skipped.",
                  "settings.ini, line 6: \"x\" is not a program number from 0 to 127; the line "
                  "is skipped.",
                  "settings.ini, line 7: \"-1\" is not a program number from 0 to 127; the line "
                  "is skipped."}},
        FileCase{"NumSets beyond the Set keys stops at the first missing one",
                 "[List of Patch Sets]\nNumSets=3\nSet1=A\nSet3=C\n",
                 {"A"},
                 {0},
                 {"Error in settings.ini - Can't load Set #2"}},
        FileCase{"a key before any section",
                 "NumSets=1\n[List of Patch Sets]\nNumSets=0\n",
                 {},
                 {},
                 {"settings.ini, line 1: the key \"NumSets\" comes before any section; the line "
                  "is skipped."}},
        FileCase{"CRLF line ends and a missing list", "[Other]\r\nkey=value\r\n", {}, {}, {}}),
    [](const ::testing::TestParamInfo<FileCase>& param) {
        // googletest accepts letters, digits and underscores in a parameter name, so the
        // descriptions with their blanks and commas cannot serve here.
        return "Case" + std::to_string(param.index);
    });

TEST(PatchSetFile, TheFirstKeyOfAProgramWinsAndEntriesRunInProgramOrder) {
    // Keys come in the order 9, 2, 9. The result is sorted to 2, 9, and the second 9 is dropped,
    // so "Nine" stays and "Again" is lost.
    const PatchSetFileResult r = ParsePatchSetFile(
        "[List of Patch Sets]\nNumSets=1\nSet1=A\n[A]\n9=Nine\n2=Two\n9=Again\n", "f");
    ASSERT_EQ(r.sets.size(), 1u);
    ASSERT_EQ(r.sets[0].entries.size(), 2u);
    EXPECT_EQ(r.sets[0].entries[0].program, 2);
    // A key in the file carries a program and no bank; 255 is what the entry holds in that case.
    EXPECT_EQ(r.sets[0].entries[0].bank, 255);
    EXPECT_EQ(r.sets[0].entries[1].name, "Nine");
}

TEST(PatchSetFile, ASetStopsAtItsByteLimitAndNamesAreCutTo255) {
    std::string text = "[List of Patch Sets]\nNumSets=1\nSet1=Big\n[Big]\n";
    // Names of 300 characters pass the limit of 255, and 128 of them are more than one set may
    // hold.
    for (int p = 0; p < 128; ++p) text += std::to_string(p) + "=" + std::string(300, 'n') + "\n";
    const PatchSetFileResult r = ParsePatchSetFile(text, "f");
    ASSERT_EQ(r.sets.size(), 1u);
    EXPECT_EQ(r.sets[0].entries[0].name.size(), 255u);
    EXPECT_LE(PatchSetBytes(r.sets[0]), kMaxPatchSetBytes);
    // An entry here costs 258 bytes, the 255 of its name and 3 more, and the set takes 5 before
    // its first entry. The division rounds down, as an entry that fits in part is left out. All
    // 128 would need 5 + 128 * 258 = 33029 bytes, so the test relies on a limit below that.
    EXPECT_EQ(r.sets[0].entries.size(), (kMaxPatchSetBytes - 5) / 258);
    // Many lines follow the one that no longer fits, yet the full set is reported once.
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("the set \"Big\" is full"), std::string::npos);
}

// googletest makes a new fixture object for each test, so the tests do not share a folder.
class TableFiles : public ::testing::Test {
  protected:
    scratch::TempFolder folder;
};

TEST_F(TableFiles, BuiltInsFirstThenTheFilesWithTheUsersSetWinning) {
    const std::string installed =
        folder.Write("installed.ini",
                     "[List of Patch Sets]\nNumSets=2\nSet1=Shared\nSet2=Only Installed\n"
                     "[Shared]\n0=Old\n");
    const std::string user =
        folder.Write("user.ini", "[List of Patch Sets]\nNumSets=1\nSet1=Shared\n[Shared]\n0=New\n");
    std::vector<std::string> messages;
    // The missing file in the middle must add neither a set nor a message. Files later in the list
    // win over earlier ones, so the user's goes last.
    const std::vector<PatchSet> table =
        LoadPatchSetTable({installed, folder.Path("missing.ini"), user}, messages);
    EXPECT_TRUE(messages.empty());
    const size_t builtIns = BuiltInPatchSets().size();
    // "Shared" is in both files but counts once, hence 2 more sets and not 3.
    ASSERT_EQ(table.size(), builtIns + 2);
    EXPECT_EQ(table[0].name, "General MIDI");
    EXPECT_EQ(table[builtIns].name, "Shared");
    // The replaced set keeps the place the first file gave it and takes its entries from the later
    // one.
    EXPECT_EQ(table[builtIns].entries.at(0).name, "New");
    EXPECT_EQ(table[builtIns + 1].name, "Only Installed");
}

TEST_F(TableFiles, NoMoreThan64SetsInAll) {
    std::string text = "[List of Patch Sets]\nNumSets=80\n";
    for (int b = 1; b <= 80; ++b)
        text += "Set" + std::to_string(b) + "=S" + std::to_string(b) + "\n";
    std::vector<std::string> messages;
    const std::vector<PatchSet> table =
        LoadPatchSetTable({folder.Write("many.ini", text)}, messages);
    EXPECT_EQ(table.size(), kMaxPatchSets);
    // The built-in sets use up part of the limit first. With a limit of 64 and 4 built-in sets,
    // for example, S60 would be the last one taken.
    EXPECT_EQ(table.back().name, "S" + std::to_string(kMaxPatchSets - BuiltInPatchSets().size()));
}

TEST(PatchSetFile, TheUsersFileComesLast) {
    ::setenv("XDG_CONFIG_HOME", "/tmp/cx-config-home", 1);
    // The variable set above replaces whatever the machine has, so the expected path does not
    // depend on who runs the test.
    const std::vector<std::string> files = PatchSetFiles({"/opt/cx/bin"});
    // Other folders may come earlier in the list; the test fixes just the last two places.
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files.back(), "/tmp/cx-config-home/cantabrix/settings.ini");
    EXPECT_EQ(files[files.size() - 2], "/opt/cx/bin/settings.ini");
}

// The shipped files of an installation under a prefix, and of one in a folder of its own.
TEST(PatchSetFile, ProgramDataFoldersFollowTheInstallationsLayout) {
    const struct {
        const char* program;
        std::vector<std::string> folders;
    } cases[] = {
        {"/tmp/unpacked/usr/bin", {"/tmp/unpacked/usr/share/cantabrix", "/tmp/unpacked/usr/bin"}},
        {"/opt/cx/bin/", {"/opt/cx/share/cantabrix", "/opt/cx/bin"}},
        {"/home/u/.local/opt/cantabrix", {"/home/u/.local/opt/cantabrix"}},
        {"/home/u/cabin", {"/home/u/cabin"}},
    };
    // A program folder named bin gets the share folder beside it first and then itself, with a
    // trailing slash dropped. "/home/u/cabin" merely ends in those letters, so it stands alone.
    for (const auto& c : cases) EXPECT_EQ(ProgramDataFolders(c.program), c.folders) << c.program;
}

}  // namespace
}  // namespace cx
