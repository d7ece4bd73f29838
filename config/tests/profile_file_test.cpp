/*
 * Checks reading, changing and saving of the settings text, with the emphasis on what must survive
 * untouched. Most tests parse text in memory and compare the whole text after a few writes, so
 * that an accidental change to any other line shows up. The later ones work in a temporary folder,
 * where a write stays pending until Flush merges it into what the disk holds at that moment. A
 * failed Flush has to leave both the old file and the pending write in place.
 */
#include "config/profile_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <string>

#include "config/tests/test_folder.h"

namespace cx {
namespace {

using namespace std::string_literals;
using scratch::TempFolder;

// The result has no path, so the tests using it work on memory alone.
ProfileFile FromText(std::string_view text) {
    ProfileFile file;
    file.Parse(text);
    return file;
}

TEST(ProfileFile, SectionsAndKeysIgnoreCase) {
    ProfileFile file = FromText("[editor]\nTHRU = 1\n  TimeFmt=2\n[TONEBUS]\nconfig=D1,2,3\n");
    EXPECT_EQ(file.ReadInt("Editor", "Thru", 0), 1);
    EXPECT_EQ(file.ReadInt("EDITOR", "timefmt", 0), 2);
    EXPECT_EQ(file.ReadString("tonebus", "Config", ""), "D1,2,3");
    EXPECT_TRUE(file.HasSection("Tonebus"));
    // A write finds the same line and keeps the spelling the file gave the key.
    ASSERT_TRUE(file.WriteString("Editor", "thru", "0"));
    // The rewritten line loses the blanks around its equals sign, while the untouched TimeFmt line
    // even keeps its indentation.
    EXPECT_EQ(file.Text(), "[editor]\nTHRU=0\n  TimeFmt=2\n[TONEBUS]\nconfig=D1,2,3\n");
}

TEST(ProfileFile, IntegersComeFromTheLeadingDigits) {
    // The default of 99 appears whenever no digit follows the optional blanks and minus sign; a
    // plus sign or a blank after the minus is not accepted. Text after the digits is ignored, and
    // values too large for 32 bits stop at the nearest limit instead of wrapping round.
    struct Case {
        const char* value;  // nullptr: no such key
        int32_t expected;
    } cases[] = {
        {"12", 12},
        {"  12abc", 12},
        {"7 ; comment", 7},
        {"-7", -7},
        {"0", 0},
        {"abc", 99},
        {"", 99},
        {"-", 99},
        {"- 5", 99},
        {"+5", 99},
        {"x12", 99},
        {nullptr, 99},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"65535", 65535},
    };
    for (const Case& c : cases) {
        const ProfileFile file =
            FromText(c.value ? std::string("[S]\nKey=") + c.value + "\n" : "[S]\n");
        EXPECT_EQ(file.ReadInt("S", "Key", 99), c.expected) << (c.value ? c.value : "(absent)");
    }
}

TEST(ProfileFile, WritesAndDeletionsKeepEverythingElse) {
    const char* before =
        "; settings of a newer version\n"
        "stray line before any section\n"
        "[Editor]\n"
        "Thru=0\n"
        "; a comment in a section\n"
        "NotAKey\n"
        "Future=kept as it is\n"
        "\n"
        "[Track List]\n"
        "x=1\n"
        "\n"
        "[Unknown Section]\n"
        "Alpha = one = two\n";
    ProfileFile file = FromText(before);
    // Only the first equals sign separates the key from the value.
    EXPECT_EQ(file.ReadString("Unknown Section", "alpha", ""), "one = two");
    file.WriteString("Editor", "Thru", "1");
    file.WriteString("Editor", "Metro", "2");
    file.DeleteSection("track list");
    file.WriteString("Placements", "Keyboard", "AB");
    // The new key goes in after the last filled line of its section, ahead of the blank line that
    // closes it. The deleted section takes its own blank line along, and a new section is set off
    // by one.
    EXPECT_EQ(file.Text(),
              "; settings of a newer version\n"
              "stray line before any section\n"
              "[Editor]\n"
              "Thru=1\n"
              "; a comment in a section\n"
              "NotAKey\n"
              "Future=kept as it is\n"
              "Metro=2\n"
              "\n"
              "[Unknown Section]\n"
              "Alpha = one = two\n"
              "\n"
              "[Placements]\n"
              "Keyboard=AB\n");
}

TEST(ProfileFile, LinesWrittenIntoACrLfFileEndTheSameWay) {
    ProfileFile file = FromText("[S]\r\nA=1\r\n\r\n[T]\nB=1\n");
    file.WriteString("S", "A", "2");
    file.WriteString("S", "C", "3");
    file.WriteString("T", "B", "2");
    file.WriteString("U", "D", "4");
    // A rewritten line keeps its own ending, so B still ends in a bare line feed. Added lines take
    // the carriage return as well, here even the new section that follows a line without one.
    EXPECT_EQ(file.Text(), "[S]\r\nA=2\r\nC=3\r\n\r\n[T]\nB=2\n\r\n[U]\r\nD=4\r\n");
}

TEST(ProfileFile, OddInputIsReadAsFarAsItMakesSense) {
    // The row with binary junk needs the s suffix: as a plain literal it would end at the first
    // zero byte and test almost nothing. Its lone bracket and keyless line must not disturb the
    // real section after them. The huge line shows that a value of 1 << 20 characters comes back
    // whole.
    struct Case {
        const char* name;
        std::string text;
        std::string section, key, expected;  // expected "(none)" when the key must be absent
    } cases[] = {
        {"no trailing newline", "[S]\nKey=last", "S", "Key", "last"},
        {"carriage returns", "[S]\r\nKey=v\r\n", "S", "Key", "v"},
        {"stray carriage returns", "[S]\r\r\nKey=v\r\r\n\r", "S", "Key", "v"},
        {"duplicate keys: the first wins", "[S]\nKey=first\nkey=second\n", "S", "Key", "first"},
        {"a section written twice reads as one", "[S]\nA=1\n[T]\n[s]\nB=2\n", "S", "B", "2"},
        {"unclosed section name", "[S\nKey=v\n", "S", "Key", "v"},
        {"byte-order mark", "\xEF\xBB\xBF[S]\nKey=v\n", "S", "Key", "v"},
        {"binary junk around", "\xFF\x00\x01[\n=v\n[S]\nK\x00y=\xFE\x01\n"s, "S", "K\0y"s,
         "\xFE\x01"},
        {"empty key is not a key", "[S]\n=v\n", "S", "", "(none)"},
        {"key outside any section", "Key=v\n[S]\n", "S", "Key", "(none)"},
        {"huge line", "[S]\nKey=" + std::string(1 << 20, 'x') + "\n", "S", "Key",
         std::string(1 << 20, 'x')},
    };
    for (const Case& c : cases) {
        const ProfileFile file = FromText(c.text);
        EXPECT_EQ(file.ReadString(c.section, c.key, "(none)"), c.expected) << c.name;
        // Everything goes back as it came; only the last line gains its line end.
        std::string normal = c.text;
        if (!normal.empty() && normal.back() != '\n') normal += '\n';
        EXPECT_EQ(file.Text(), normal) << c.name;
    }
}

TEST(ProfileFile, RefusesNamesThatWouldNotReadBack) {
    // Each of these would be read back as something else: "a=b" as key a, "[x" as a section and
    // ";x" as a comment, while a "]" would end the section name early and a line break would split
    // the line.
    struct Case {
        const char* section;
        const char* key;
    } refused[] = {
        {"S", "a=b"}, {"S", "[x"},   {"S", ";x"},  {"S", ""},
        {"S", "  "},  {"S", "a\nb"}, {"a]b", "k"}, {"a\nb", "k"},
    };
    for (const Case& c : refused) {
        ProfileFile file = FromText("[S]\n");
        EXPECT_FALSE(file.WriteString(c.section, c.key, "1")) << c.section << " " << c.key;
        EXPECT_EQ(file.Text(), "[S]\n");
        EXPECT_FALSE(file.Dirty());
    }
    // A value keeps to its line.
    ProfileFile file = FromText("[S]\n");
    // Each line break becomes a blank, so the "[X]" cannot start a line and turn into a section.
    ASSERT_TRUE(file.WriteString("S", "Key", "one\ntwo\r[X]"));
    EXPECT_EQ(file.Text(), "[S]\nKey=one two [X]\n");
    EXPECT_FALSE(file.HasSection("X"));
}

TEST(ProfileFile, WritingTheSameValueChangesNothing) {
    ProfileFile file = FromText("[S]\nKey=1\n");
    // The comparison finds the key in spite of its case, and an equal value leaves nothing for
    // Flush to write.
    EXPECT_TRUE(file.WriteString("S", "KEY", "1"));
    EXPECT_FALSE(file.Dirty());
    file.DeleteSection("Missing");
    EXPECT_FALSE(file.Dirty());
}

TEST(ProfileFile, FlushCreatesTheFolderAndNothingWhenUnchanged) {
    TempFolder dir;
    const std::string path = dir.Path("config/cantabrix/cxseq.ini");
    ProfileFile file(path);
    EXPECT_FALSE(file.Existed());
    // With nothing pending, Flush succeeds without creating even the folder.
    EXPECT_TRUE(file.Flush());
    EXPECT_FALSE(std::filesystem::exists(dir.Path("config")));

    file.WriteString("Editor", "Thru", "1");
    ASSERT_TRUE(file.Flush());
    EXPECT_FALSE(file.Dirty());
    EXPECT_EQ(dir.Read("config/cantabrix/cxseq.ini"), "[Editor]\nThru=1\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path("config/cantabrix").c_str(), &st), 0);
    // The mask leaves only the permission bits: the new folder is open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(ProfileFile(path).Existed());
}

TEST(ProfileFile, FlushKeepsWhatOthersWroteMeanwhile) {
    TempFolder dir;
    dir.Write("cxseq.ini", "[Editor]\nThru=0\nMetro=0\n");
    // The object has now read Metro=0, so writing its whole text back later would undo the change
    // made below.
    ProfileFile file(dir.Path("cxseq.ini"));
    // Another copy of the program saves its layout and changes Metro.
    dir.Write("cxseq.ini", "[Editor]\nThru=0\nMetro=2\n[Placements]\nKeyboard=00\n");
    file.WriteString("Editor", "Thru", "1");
    ASSERT_TRUE(file.Flush());
    const std::string merged = "[Editor]\nThru=1\nMetro=2\n[Placements]\nKeyboard=00\n";
    EXPECT_EQ(dir.Read("cxseq.ini"), merged);
    // Flush repeats only its own pending write on the newer text, then takes the merged result
    // into memory as well.
    EXPECT_EQ(file.Text(), merged);
}

// Raises the file size limit for the test, so that writes past it fail as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write call returns an error instead.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered, because a process without privileges could not raise the
        // hard limit again.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the signal handler, so the default action is never active while
    // the low limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(ProfileFile, AFailedWriteLeavesTheOldFile) {
    TempFolder dir;
    const std::string old = "[Editor]\nThru=0\n; mine\n";
    dir.Write("cxseq.ini", old);
    ProfileFile file(dir.Path("cxseq.ini"));
    file.WriteString("Editor", "File1", std::string(400, 'p'));
    {
        // The 400 characters cannot fit into 64 bytes. The block ends the limit before the files
        // are examined and the write is tried again.
        FileSizeLimit limit(64);
        EXPECT_FALSE(file.Flush());
    }
    EXPECT_EQ(dir.Read("cxseq.ini"), old);
    EXPECT_EQ(dir.Count(), 1u) << "a temporary file was left behind";
    // The write is still pending and reaches the disk once it can.
    EXPECT_TRUE(file.Dirty());
    ASSERT_TRUE(file.Flush());
    // A new object reads from the disk, so this cannot be answered from the memory of the first.
    EXPECT_EQ(ProfileFile(dir.Path("cxseq.ini")).ReadString("Editor", "File1", ""),
              std::string(400, 'p'));
}

TEST(ProfileFile, AFileTooLargeToReadIsNeverReplaced) {
    TempFolder dir;
    const std::string path = dir.Path("cxseq.ini");
    dir.Write("cxseq.ini", "[Editor]\nThru=1\n");
    // Growing the file fills it with zero bytes to one byte past the limit, leaving the valid
    // start in place.
    std::filesystem::resize_file(path, ProfileFile::kMaxFileSize + 1);
    ProfileFile file(path);
    EXPECT_TRUE(file.Existed());
    // Nothing is taken from such a file, not even its readable beginning, so the default of 5
    // comes back. Flush then has to refuse, since it would replace content that was never read.
    EXPECT_EQ(file.ReadInt("Editor", "Thru", 5), 5);
    file.WriteString("Editor", "Thru", "0");
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(std::filesystem::file_size(path), ProfileFile::kMaxFileSize + 1);
}

TEST(ProfileFile, OneSectionServesTheRolImport) {
    TempFolder dir;
    dir.Write("cxseq.ini", "[ROLImport]\nPIANO1=12\n");
    ProfileFile file(dir.Path("cxseq.ini"));
    // The view fixes the section name, so the import passes only keys.
    ProfileFileSection rol(file, "ROLImport");
    EXPECT_EQ(ReadProfileInt(rol, "piano1", 5), 12);
    EXPECT_EQ(ReadProfileInt(rol, "BASS2", 33), 33);
    WriteProfileInt(rol, "Bass2", 40);
    WriteProfileInt(rol, "Piano1", 0);
    ASSERT_TRUE(file.Flush());
    // Asking for BASS2 returned its default without adding a line, so the key appears in the
    // spelling of the later write. PIANO1 keeps the spelling of the file, and its 0 is stored as a
    // value like any other.
    EXPECT_EQ(dir.Read("cxseq.ini"), "[ROLImport]\nPIANO1=0\nBass2=40\n");
}

}  // namespace
}  // namespace cx
