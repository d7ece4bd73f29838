/*
 * Checks how the program's options are read from an ini file at start and written back at exit,
 * using real files in a scratch folder. A typical round stores a text, passes it through
 * ReadSettings into the options, calls WriteSettings and opens the file again, so that the
 * compared values come from disk. Where a test asks whether anything gets written, it reads first,
 * because what was found in the file is part of that decision. The current directory and the flag
 * behind SettingsDirty() outlive a single test, so the fixture resets the flag on both sides and
 * has a guard restore the directory.
 */
#include "config/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "config/tests/test_folder.h"
#include "song/testing/test_host.h"

namespace cx {
namespace {

using scratch::CurrentFolderGuard;
using scratch::EnvironmentGuard;
using scratch::TempFolder;

// Each test starts from the options of a fresh program inside a scratch folder that is also
// the current directory.
class SettingsFileTest : public ::testing::Test {
  protected:
    SettingsFileTest() {
        SettingsDirty() = false;
        std::filesystem::current_path(dir.Path());
    }
    ~SettingsFileTest() override { SettingsDirty() = false; }

    // Replaces the same cxseq.ini on each call, so a loop over cases can call it repeatedly
    // without the earlier text showing through.
    ProfileFile Stored(std::string_view text) const {
        dir.Write("cxseq.ini", text);
        return ProfileFile(dir.Path("cxseq.ini"));
    }
    // Returns the raw text instead of going through ProfileFile, so that line order and spelling
    // count in a comparison.
    std::string Written() const { return dir.Read("cxseq.ini"); }
    // Tells a file left alone from one replaced by a new file with the same text. It gives 0 when
    // the file cannot be examined.
    ino_t Inode() const {
        struct stat st {};
        return ::stat(dir.Path("cxseq.ini").c_str(), &st) == 0 ? st.st_ino : 0;
    }

    TestHost host;
    // The options the settings file is read into and written from.
    Settings options;
    // Members are built before the constructor body runs, so this has saved the original folder by
    // the time the body enters dir.
    CurrentFolderGuard folderGuard;
    TempFolder dir;
};

// The options of a layout-768 file with nothing unusual, so that an exit writes no option.
constexpr std::string_view kCurrentLayout = "[Editor]\nVersion=768\nClef=3\n";

// Nothing in the test creates the cantabrix folder, so a first exit has to work without it being
// there beforehand.
TEST_F(SettingsFileTest, WithoutAFileEveryDefaultHoldsAndExitWritesTheWholeFile) {
    ProfileFile file(dir.Path("cantabrix/cxseq.ini"));
    ReadSettings(file, options, false);
    EXPECT_EQ(options.clef, 3);  // the stored default 7 less the alto staff
    EXPECT_EQ(options.recFltr, 100);
    EXPECT_EQ(options.path, ".");
    EXPECT_EQ(std::filesystem::current_path(), dir.Path());

    ASSERT_TRUE(WriteSettings(file, options, "D0,65535"));
    EXPECT_EQ(host.waitCursorOn, 1);
    // The whole text is compared, so key order, blank lines and section order are fixed too, and a
    // new option has to be added here. Path holds the absolute current folder although
    // options.path was read as ".", and Clef goes out as the adjusted 3, not 7.
    EXPECT_EQ(dir.Read("cantabrix/cxseq.ini"),
              "[Editor]\nPath=" + dir.Path() +
                  "\nFile1=\nFile2=\nFile3=\nFile4=\n"
                  "Thru=0\nRemap=0\nSysExcl=0\nRealTime=0\nSyncMode=0\nSendRT=0\nSendClk=0\n"
                  "SendSPP=0\nUseSPP=0\nChase=1\nFreeWhl=0\nTimer=3\nThruPort=0\nRTPort=0\n"
                  "SysXPort=0\nSysExSize=64\nSXDelay=100\nMetro=0\nCountIn=0\nRecOnly=0\n"
                  "MetPort=0\nMetCh1=9\nMetCh2=9\nMetNt1=36\nMetNt2=56\nMetVc1=64\nMetVc2=64\n"
                  "AReset=1\nARewind=1\nTimeFmt=3\nPatchBse=1\nVeloc=4\nWAVEPrep=2\n"
                  "RelStart=0\nVelocity=0\nDashes=1\nSnap=1\nNoteX=16\nNoteY=5\nNumKeys=76\n"
                  "VelocKey=64\nTriplet=0\nDotted=0\nSoundIt=1\nSortPatch=0\nUseBank=1\n"
                  "WarnCache=0\nWarnFile=1\nWarnSysEx=0\nWarnCX=1\nUseBAK=1\nTextEncoding=0\n"
                  "ROLPWhl=1\n"
                  "ROLSvPat=1\nSvSetting=0\nRecFltr=100\nSXExt=SYX\nMiddleC=0\nClef=3\n"
                  "Version=768\nNoteClr1=0\nNoteClr2=16711680\nNoteClr3=0\nNoteClr4=255\n"
                  "RemapCh=000102030405060708090A0B0C0D0E0F\n"
                  "\n[TONEBUS]\nConfig=D0,65535\n");

    // The next exit finds nothing to change and leaves the file alone.
    options = Settings{};
    ProfileFile again(dir.Path("cantabrix/cxseq.ini"));
    ReadSettings(again, options, false);
    EXPECT_FALSE(again.Dirty());
    // True means that nothing failed, not that something was written: here there is nothing to
    // write.
    EXPECT_TRUE(WriteSettings(again, options, "D0,65535"));
    EXPECT_FALSE(again.Dirty());
}

// What the first exit writes is what the next start reads: a program that had other values
// comes back to the defaults from a fresh file.
TEST_F(SettingsFileTest, AFreshSettingsFileReadsBackAsTheDefaults) {
    ProfileFile fresh(dir.Path("cxseq.ini"));
    ReadSettings(fresh, options, false);
    ASSERT_TRUE(WriteSettings(fresh, options, "D0,65535"));

    // Each value set here differs from its default, for instance recFltr 7 against 100 and metNt1
    // 1 against 36, so the checks below pass only if reading really overwrites them.
    Settings& o = options;
    o.recFltr = 7;
    o.timeFmt = 0;
    o.useBank = 0;
    o.wavePrep = 9;
    o.middleC = 5;
    o.sxExt = "DMP";
    o.noteClr[1] = 1;
    o.metNt1 = 1;
    o.metNt2 = 2;
    o.remapCh[0] = 9;
    ReadSettings(ProfileFile(dir.Path("cxseq.ini")), o, false);

    const Settings defaults;
    EXPECT_EQ(o.recFltr, defaults.recFltr);
    EXPECT_EQ(o.timeFmt, defaults.timeFmt);
    EXPECT_EQ(o.useBank, defaults.useBank);
    EXPECT_EQ(o.wavePrep, defaults.wavePrep);
    EXPECT_EQ(o.middleC, defaults.middleC);
    EXPECT_EQ(o.sxExt, defaults.sxExt);
    EXPECT_EQ(o.noteClr, defaults.noteClr);
    EXPECT_EQ(o.metNt1, defaults.metNt1);
    EXPECT_EQ(o.metNt2, defaults.metNt2);
    EXPECT_EQ(o.remapCh, defaults.remapCh);
    // This text came from the argument given to WriteSettings, not from a field of the options.
    EXPECT_EQ(o.config, "D0,65535");
}

// A missing file and a file without a Config key give different results: D0,65535 for the first,
// D0,0 for the second. Section and key names match in any case, and a stored empty text counts as
// a value, so no default replaces it.
TEST_F(SettingsFileTest, TheFirstRunStartsWithTheBuiltInSynthesizer) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no settings file at all
        const char* config;
    } cases[] = {
        {"no file", nullptr, "D0,65535"},
        {"a file without a configuration", "[Editor]\nThru=1\n", "D0,0"},
        {"a stored configuration", "[tonebus]\nCONFIG=D3,7,8\n", "D3,7,8"},
        {"an empty one", "[TONEBUS]\nConfig=\n", ""},
    };
    for (const Case& c : cases) {
        // The previous case may have left a file behind, which would spoil a case that needs none.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(dir.Path("cxseq.ini"));
        const ProfileFile file = c.text ? Stored(c.text) : ProfileFile(dir.Path("cxseq.ini"));
        ReadSettings(file, options, true);
        EXPECT_EQ(options.config, c.config) << c.name;
    }
}

TEST_F(SettingsFileTest, StoredValuesAreReadWithinTheirRangesAndWidths) {
    // The getters read the options when called, after the case's file has been read, not when the
    // table is built. Returning int64_t lets fields of different widths and signs share one table.
    struct Case {
        const char* line;
        std::function<int64_t()> get;
        int64_t expected;
    } cases[] = {
        {"RecFltr=255", [this] { return options.recFltr; }, 100},
        {"RecFltr=6", [this] { return options.recFltr; }, 6},
        {"RecFltr=300", [this] { return options.recFltr; }, 44},  // one byte
        {"RecFltr=none", [this] { return options.recFltr; }, 100},
        {"Timer = 7 ms", [this] { return options.timer; }, 7},
        {"timer=x", [this] { return options.timer; }, 3},
        {"Timer=0", [this] { return options.timer; }, 3},      // outside 1..20
        {"TimeFmt=9", [this] { return options.timeFmt; }, 3},  // outside 0..4
        {"Thru=1", [this] { return options.thru; }, 1},
        {"THRU=65537", [this] { return options.thru; }, 1},  // 16 bits, as stored
        {"MiddleC=65535", [this] { return options.middleC; }, -1},
        {"MiddleC=-2", [this] { return options.middleC; }, -2},
        {"MiddleC=4", [this] { return options.middleC; }, 0},
        {"Clef=5", [this] { return options.clef; }, 5},
        {"Clef=7", [this] { return options.clef; }, 3},
        {"Clef=15", [this] { return options.clef; }, 7},
        {"NoteClr2=-5", [this] { return options.noteClr[1]; }, -5},
        {"NoteClr4=16777215", [this] { return options.noteClr[3]; }, 16777215},
        {"NoteClr1=red", [this] { return options.noteClr[0]; }, 0},
        {"SXExt=MIDX", [this] { return static_cast<int64_t>(options.sxExt.size()); }, 3},
        {"Version=512", [this] { return options.version; }, 512},
        {"CurWnd=3", [this] { return options.curWnd; }, 3},
        {"TextEncoding=3", [this] { return options.textEncoding; }, 3},
        {"TextEncoding=4", [this] { return options.textEncoding; }, 0},  // no such encoding
        {"PatchBse=0", [this] { return options.patchBse; }, 0},
        {"PatchBse=2", [this] { return options.patchBse; }, 1},  // numbered from 0 or 1 only
        {"PatchBse=65535", [this] { return options.patchBse; }, 1},
    };
    // Stored numbers are first cut to the width of their field: 300 becomes 300 - 256 = 44 in one
    // byte, 65537 becomes 1 in 16 bits, and 65535 becomes -1 where the field is signed. Digits at
    // the front are enough, so "7 ms" gives 7, while text without a number gives the default.
    for (const Case& c : cases) {
        // Without a fresh set of options, a value left by the case before could pass for the one
        // expected here.
        options = Settings{};
        ReadSettings(Stored(std::string("[Editor]\n") + c.line + "\n"), options, true);
        EXPECT_EQ(c.get(), c.expected) << c.line;
    }
}

TEST_F(SettingsFileTest, TheInputMapIsHexadecimalText) {
    using Map = std::array<uint8_t, 16>;
    // Also the fallback: an entry that the text does not supply, or supplies out of range, maps to
    // its own number.
    const Map identity{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Entries may be single digits between spaces or pairs run together. "9 9 9" fills the first
    // three and leaves 3 to 15 as they are in the identity map. In "10 05" the first number is 16,
    // beyond the last channel 15, so entry 0 stays 0, yet the 05 still lands in entry 1.
    struct Case {
        const char* text;
        Map map;
    } cases[] = {
        {"0 1 2 3 4 5 6 7 8 9 A B C D E F", identity},
        {"0F0E0D0C0B0A09080706050403020100",
         {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"9 9 9", {9, 9, 9, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"10 05", {0, 5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},  // no channel 17
        {"0 1 G", identity},
    };
    for (const Case& c : cases) {
        // Starting from all zeros shows that reading fills in the identity entries itself: after
        // "9 9 9", entry 3 has to change from 0 to 3.
        options.remapCh = {};
        ReadSettings(Stored(std::string("[Editor]\nRemapCh=") + c.text + "\n"), options, true);
        EXPECT_EQ(options.remapCh, c.map) << c.text;
    }
    // Asks for the options to be written, as this file does not go through ReadSettings first.
    SettingsDirty() = true;
    ProfileFile file = Stored("[Editor]\n");
    // The reversed map was also a reading case, so the text checked below is known to read back as
    // the same map. Writing uses two capital hex digits for each entry and no spaces.
    options.remapCh = cases[1].map;
    ASSERT_TRUE(WriteSettings(file, options, "D0,0"));
    EXPECT_EQ(ProfileFile(dir.Path("cxseq.ini")).ReadString("Editor", "RemapCh", ""),
              "0F0E0D0C0B0A09080706050403020100");
}

TEST_F(SettingsFileTest, TheOptionsAreWrittenOnlyWhenSomethingAsksForIt) {
    // Besides the flag, the file itself can call for a write: a version other than 768, no version
    // at all, or a Clef of 7, which is read as 3 and so no longer matches what is stored.
    struct Case {
        const char* name;
        std::string stored;
        bool dirty;
        bool written;
    } cases[] = {
        {"nothing changed", std::string(kCurrentLayout), false, false},
        {"an option changed", std::string(kCurrentLayout), true, true},
        {"an old layout", "[Editor]\nVersion=512\nClef=3\n", false, true},
        {"no layout version", "[Editor]\nClef=3\n", false, true},
        {"the three staves", "[Editor]\nVersion=768\nClef=7\n", false, true},
    };
    for (const Case& c : cases) {
        ProfileFile file = Stored(c.stored);
        ReadSettings(file, options, true);
        // A marker that shows whether the options went out. In the first case it changes without
        // the flag being set and must not reach the file, so a changed field alone does not cause
        // a write.
        options.thru = 1;
        // Set after reading, so it overrides whatever reading did to the flag. The old layouts are
        // still written with false here, so their request does not depend on this flag.
        SettingsDirty() = c.dirty;
        ASSERT_TRUE(WriteSettings(file, options, "D2,9")) << c.name;
        const ProfileFile back(dir.Path("cxseq.ini"));
        // The fallback "(none)" tells a key that is absent from one stored with an empty value.
        EXPECT_EQ(back.ReadString("Editor", "Thru", "(none)"), c.written ? "1" : "(none)")
            << c.name;
        EXPECT_EQ(back.ReadString("TONEBUS", "Config", "(none)"), c.written ? "D2,9" : "(none)")
            << c.name;
        EXPECT_EQ(back.ReadString("Editor", "Version", ""), "768") << c.name;
        // The working folder and the recent files always go.
        EXPECT_EQ(back.ReadString("Editor", "Path", ""), dir.Path()) << c.name;
        EXPECT_TRUE(back.Find("Editor", "File4").has_value()) << c.name;
        // The flag ends up cleared in each case, whether or not the options were written.
        EXPECT_FALSE(SettingsDirty());
    }
}

TEST_F(SettingsFileTest, AnExitWithNothingNewLeavesTheFileAlone) {
    // Path and the four File keys already hold what an exit would store, since those are compared
    // even when no option has changed.
    const std::string text = std::string(kCurrentLayout) + "Path=" + dir.Path() +
                             "\nFile1=/a.mid\nFile2=\nFile3=\nFile4=\n";
    ProfileFile file = Stored(text);
    ReadSettings(file, options, true);
    const ino_t before = Inode();
    ASSERT_TRUE(WriteSettings(file, options, "D0,0"));
    // Equal text alone would not prove this, as rewriting the file with the same contents gives
    // equal text as well.
    EXPECT_EQ(Inode(), before);
    EXPECT_EQ(Written(), text);
}

TEST_F(SettingsFileTest, TheRecentFilesKeepFourSlotsOfLimitedLength) {
    // 1 + 150 + 4 = 155 characters, of which the first kRecentFileChars are expected back.
    const std::string longName = "/" + std::string(150, 'x') + ".mid";
    ProfileFile file = Stored("[Editor]\nfile1=/songs/one.mid\nFILE2=" + longName + "\n");
    ReadSettings(file, options, true);
    EXPECT_EQ(options.recentFiles[0], "/songs/one.mid");
    EXPECT_EQ(options.recentFiles[1], longName.substr(0, kRecentFileChars));
    EXPECT_EQ(options.recentFiles[2], "");

    options.recentFiles = {"/b.mid", "/songs/one.mid", "", ""};
    // Neither the flag nor the layout asks for a write here, so the list goes out on its own
    // account.
    ASSERT_TRUE(WriteSettings(file, options, "D0,0"));
    const ProfileFile back(dir.Path("cxseq.ini"));
    EXPECT_EQ(back.ReadString("Editor", "File1", ""), "/b.mid");
    EXPECT_EQ(back.ReadString("Editor", "File2", ""), "/songs/one.mid");
    // An unused slot is stored as an empty key, not left out.
    EXPECT_EQ(back.ReadString("Editor", "File3", "(none)"), "");
}

TEST_F(SettingsFileTest, TheStoredFolderIsEnteredOnlyWithoutASongToOpen) {
    const std::string songs = dir.Path("songs");
    std::filesystem::create_directory(songs);
    struct Case {
        const char* name;
        std::string path;
        bool songOnCommandLine;
        std::string current;
    } cases[] = {
        {"no song named", songs, false, songs},
        {"a song on the command line", songs, true, dir.Path()},
        {"a folder that is gone", dir.Path("gone"), false, dir.Path()},
        {"an old drive letter", "C:\\SONGS", false, dir.Path()},
    };
    for (const Case& c : cases) {
        // The first case ends inside songs, so each case has to start again from the scratch
        // folder.
        std::filesystem::current_path(dir.Path());
        // A folder that cannot be entered is passed over without an error, and the program stays
        // where it was.
        ReadSettings(Stored("[Editor]\nPath=" + c.path + "\n"), options, c.songOnCommandLine);
        EXPECT_EQ(std::filesystem::current_path(), c.current) << c.name;
    }
    // At exit the folder the user worked in is stored when it differs.
    std::filesystem::current_path(songs);
    ProfileFile file = Stored(std::string(kCurrentLayout) + "Path=" + dir.Path() + "\n");
    // Passing true keeps the current folder at songs. With false, reading would go back to the
    // stored folder and leave no difference to write.
    ReadSettings(file, options, true);
    ASSERT_TRUE(WriteSettings(file, options, "D0,0"));
    EXPECT_EQ(ProfileFile(dir.Path("cxseq.ini")).ReadString("Editor", "Path", ""), songs);
}

// Needs no fixture, as it works out a path from the environment and touches no file.
TEST(SettingsFilePath, FollowsTheBaseDirectoryRules) {
    EnvironmentGuard xdg("XDG_CONFIG_HOME"), home("HOME");
    // A slash at the end of XDG_CONFIG_HOME is not doubled. When that variable is unset, empty or
    // relative, .config under HOME takes its place.
    struct Case {
        const char* xdg;
        const char* home;
        const char* path;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/cantabrix/cxseq.ini"},
        {"/cfg/", "/home/u", "/cfg/cantabrix/cxseq.ini"},
        {nullptr, "/home/u", "/home/u/.config/cantabrix/cxseq.ini"},
        {"", "/home/u", "/home/u/.config/cantabrix/cxseq.ini"},
        {"relative/cfg", "/home/u", "/home/u/.config/cantabrix/cxseq.ini"},
    };
    for (const Case& c : cases) {
        // A null pointer removes the variable, which is a different case from setting it to an
        // empty text.
        xdg.Set(c.xdg);
        home.Set(c.home);
        EXPECT_EQ(SettingsFilePath(), c.path) << (c.xdg ? c.xdg : "(unset)");
    }
}

}  // namespace
}  // namespace cx
