/*
 * Checks the settings file mainly through the text it holds, so that a lost comment, blank line or
 * line end shows up as well as a wrong value. The cases in memory parse a string, write or delete,
 * and compare the result. Those on disk use a scratch folder and follow one path: read,
 * WriteString, which changes the memory and marks it dirty, then Flush, which brings the change to
 * the disk. They also cover a second writer, a write that fails and a file that cannot be read.
 */
#include "config/profile_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "config/tests/test_folder.h"

namespace cx {
namespace {

using namespace std::string_literals;
using scratch::TempFolder;

// A file without a path, filled from `text` alone, so the cases that use it need no disk.
ProfileFile FromText(std::string_view text) {
    ProfileFile file;
    file.Parse(text);
    return file;
}

TEST(ProfileFile, SectionsAndKeysIgnoreCase) {
    // The input mixes cases, puts spaces around one '=' and indents one key, none of which may
    // matter to a lookup.
    ProfileFile file = FromText("[editor]\nTHRU = 1\n  TimeFmt=2\n[TONEBUS]\nconfig=D1,2,3\n");
    EXPECT_EQ(file.ReadInt("Editor", "Thru", 0), 1);
    EXPECT_EQ(file.ReadInt("EDITOR", "timefmt", 0), 2);
    EXPECT_EQ(file.ReadString("tonebus", "Config", ""), "D1,2,3");
    EXPECT_TRUE(file.HasSection("Tonebus"));
    // A write finds the same line and keeps the spelling the file gave the key.
    ASSERT_TRUE(file.WriteString("Editor", "thru", "0"));
    // Only the rewritten line loses the spaces around its '='; the indented TimeFmt line, which
    // nobody wrote to, keeps its own.
    EXPECT_EQ(file.Text(), "[editor]\nTHRU=0\n  TimeFmt=2\n[TONEBUS]\nconfig=D1,2,3\n");
}

// Blanks are skipped, then a minus directly before the digits is taken, and reading stops at the
// first character that is no digit. Without a digit the default comes back, which is also why "+5"
// and "- 5" give 99. Numbers out of range stop at the limits of int32_t.
TEST(ProfileFile, IntegersComeFromTheLeadingDigits) {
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
        // A null value leaves the key out altogether, while an empty one writes "Key=". Both must
        // end in the default.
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
    // The line is split at its first '=', so the second one belongs to the value.
    EXPECT_EQ(file.ReadString("Unknown Section", "alpha", ""), "one = two");
    file.WriteString("Editor", "Thru", "1");
    // A new key goes below the last line of its section that is not blank, here under Future, so
    // the blank line still separates the sections.
    file.WriteString("Editor", "Metro", "2");
    // Takes the header and its lines up to the next header. One of the two blank lines around the
    // section remains.
    file.DeleteSection("track list");
    file.WriteString("Placements", "Keyboard", "AB");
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

// The input mixes both line ends on purpose. A rewritten line keeps the end it had, so B=2 still
// ends in a bare newline, while the new key in [S] and the whole new section [U] get CR LF.
TEST(ProfileFile, LinesWrittenIntoACrLfFileEndTheSameWay) {
    ProfileFile file = FromText("[S]\r\nA=1\r\n\r\n[T]\nB=1\n");
    file.WriteString("S", "A", "2");
    file.WriteString("S", "C", "3");
    file.WriteString("T", "B", "2");
    file.WriteString("U", "D", "4");
    EXPECT_EQ(file.Text(), "[S]\r\nA=2\r\nC=3\r\n\r\n[T]\nB=2\n\r\n[U]\r\nD=4\r\n");
}

TEST(ProfileFile, OddInputIsReadAsFarAsItMakesSense) {
    struct Case {
        const char* name;
        // A std::string and not a character pointer, because one case holds zero bytes; its
        // literals carry the s suffix, without which the text would stop at the first of them.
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
        // "(none)" stands for an absent key, which an empty default could not tell from a key with
        // an empty value.
        EXPECT_EQ(file.ReadString(c.section, c.key, "(none)"), c.expected) << c.name;
        // Everything goes back as it came; only the last line gains its line end.
        std::string normal = c.text;
        // This holds for a text that ends in a lone carriage return too: the newline is added
        // after it.
        if (!normal.empty() && normal.back() != '\n') normal += '\n';
        EXPECT_EQ(file.Text(), normal) << c.name;
    }
}

// Writes and deletions in a row, each case checked against the whole text afterwards: where a
// new key goes (after its section's last line that is not blank, in the first copy of a section
// written twice), which line an existing key changes (its first), and what a new section at the
// end of the file does to the section that ended it.
TEST(ProfileFile, EveryWriteLandsWhereTheFileSaysEvenAfterManyOthers) {
    // One step of a case. Without a key the whole section is deleted and the value is not used.
    struct Op {
        const char* section;
        const char* key;  // nullptr: delete the section
        const char* value;
    };
    struct Case {
        const char* name;
        std::string before;
        std::vector<Op> ops;
        std::string after;
    } cases[] = {
        {"the last section keeps taking keys after a new one is appended",
         "[A]\nx=1\n[B]\ny=1\n",
         {{"B", "z", "2"}, {"C", "w", "3"}, {"b", "q", "4"}, {"A", "k", "5"}, {"C", "v", "6"}},
         "[A]\nx=1\nk=5\n[B]\ny=1\nz=2\nq=4\n\n[C]\nw=3\nv=6\n"},
        {"blank lines before the next section stay after the new keys",
         "[A]\nx=1\n\n\n[B]\ny=1\n\n",
         {{"A", "k", "1"}, {"A", "l", "2"}, {"B", "m", "3"}, {"D", "n", "4"}},
         "[A]\nx=1\nk=1\nl=2\n\n\n[B]\ny=1\nm=3\n\n[D]\nn=4\n"},
        {"a section written twice: new keys in the first copy, a key's first line changes",
         "[S]\na=1\n\n[T]\nt=0\n[s]\nB=2\nb=9\n",
         {{"S", "b", "3"}, {"s", "c", "4"}, {"T", "u", "5"}},
         "[S]\na=1\nc=4\n\n[T]\nt=0\nu=5\n[s]\nB=3\nb=9\n"},
        {"keys differ from each other only in case once",
         "[S]\nKey=1\n",
         {{"S", "KEY", "2"}, {"s", "key2", "3"}, {"S", "Key2", "4"}},
         "[S]\nKey=2\nkey2=4\n"},
        {"deleting a section between two others, then writing around it",
         "[A]\nx=1\n[Gone]\ng=1\n[gone]\nh=1\n[B]\ny=1\n",
         {{"gone", nullptr, nullptr}, {"A", "k", "1"}, {"B", "z", "2"}, {"Gone", "g", "3"}},
         "[A]\nx=1\nk=1\n[B]\ny=1\nz=2\n\n[Gone]\ng=3\n"},
        {"deleting the section that ended the file",
         "[A]\nx=1\n[B]\ny=1\n",
         {{"B", nullptr, nullptr}, {"A", "k", "1"}, {"C", "w", "2"}, {"A", "l", "3"}},
         "[A]\nx=1\nk=1\nl=3\n\n[C]\nw=2\n"},
        {"keys before any section are no section's",
         "k=0\n",
         {{"S", "k", "1"}, {"S", "j", "2"}},
         "k=0\n\n[S]\nk=1\nj=2\n"},
    };
    for (const Case& c : cases) {
        // One file takes all the steps of a case, so each must cope with lines the earlier ones
        // moved. In the first case [B] ends the file when z is written; after [C] is appended, q
        // must still land under z and above the blank line, not at the end of the file.
        ProfileFile file = FromText(c.before);
        for (const Op& op : c.ops) {
            // The null key has to be caught first, as WriteString would otherwise be handed a null
            // pointer.
            if (op.key == nullptr)
                file.DeleteSection(op.section);
            else
                ASSERT_TRUE(file.WriteString(op.section, op.key, op.value)) << c.name;
        }
        EXPECT_EQ(file.Text(), c.after) << c.name;
        // What the file now says reads back the same from a fresh read of its text.
        const ProfileFile again = FromText(file.Text());
        for (const Op& op : c.ops) {
            if (op.key == nullptr) continue;
            // Compared with the fresh read and not with the step's own value, since a later step
            // may replace it: key2 is written as 3 and then as 4. A difference would mean that
            // lookups in the object no longer match its text.
            EXPECT_EQ(file.ReadString(op.section, op.key, "(none)"),
                      again.ReadString(op.section, op.key, "(none)"))
                << c.name << ": " << op.section << "/" << op.key;
        }
    }
}

TEST(ProfileFile, ThousandsOfKeysKeepTheirOrderAndTheirFirstLine) {
    // The section that grows lies between two others, so each new key goes into the middle of the
    // file and pushes [Placements] down.
    ProfileFile file =
        FromText("[Editor]\nThru=1\n\n[ROLImport]\nPIANO1=3\n\n[Placements]\nKeyboard=00\n");
    constexpr int kNames = 20000;
    for (int i = 0; i < kNames; ++i)
        ASSERT_TRUE(
            file.WriteString("rolimport", "Name" + std::to_string(i), std::to_string(i % 128)));
    // Written again in another case: the lines stay where they are.
    for (int i = 0; i < kNames; i += 2)
        ASSERT_TRUE(file.WriteString("ROLImport", "NAME" + std::to_string(i), "7"));
    const auto entries = file.Entries("ROLIMPORT");
    // One more than the names, for the PIANO1 line that was there before them; it stays first, so
    // name i is entry i + 1 below.
    ASSERT_EQ(entries.size(), kNames + 1u);
    EXPECT_EQ(entries.front(), std::make_pair("PIANO1"s, "3"s));
    for (int i = 0; i < kNames; ++i) {
        const auto& [key, value] = entries[i + 1];
        ASSERT_EQ(key, "Name" + std::to_string(i));
        // Even names hold the 7 of the second round, odd ones their first value.
        ASSERT_EQ(value, i % 2 == 0 ? "7" : std::to_string(i % 128)) << key;
    }
    const std::string text = file.Text();
    EXPECT_TRUE(text.starts_with("[Editor]\nThru=1\n\n[ROLImport]\nPIANO1=3\nName0=7\nName1=1\n"));
    // 19999 is odd and was not rewritten, and 19999 % 128 is 31.
    EXPECT_TRUE(text.ends_with("Name19999=31\n\n[Placements]\nKeyboard=00\n"));
    EXPECT_EQ(file.ReadInt("placements", "KEYBOARD", -1), 0);
}

TEST(ProfileFile, ACopyOrAMoveWritesIntoItsOwnLines) {
    ProfileFile original = FromText("[A]\nx=1\n");
    // Writes must go into the copy's own lines. If its lookups still led to the original's lines,
    // the changes would show up there or land in the wrong place.
    ProfileFile copy = original;
    ASSERT_TRUE(copy.WriteString("A", "y", "2"));
    ASSERT_TRUE(copy.WriteString("B", "z", "3"));
    // [B] has been appended since the last write to [A], so this key must be put in above it.
    ASSERT_TRUE(copy.WriteString("A", "w", "4"));
    EXPECT_EQ(original.Text(), "[A]\nx=1\n");
    EXPECT_EQ(copy.Text(), "[A]\nx=1\ny=2\nw=4\n\n[B]\nz=3\n");
    // From here on only `moved` is used; the two writes show that it finds both sections and
    // existing keys after the move.
    ProfileFile moved = std::move(copy);
    ASSERT_TRUE(moved.WriteString("B", "v", "5"));
    ASSERT_TRUE(moved.WriteString("A", "x", "6"));
    EXPECT_EQ(moved.Text(), "[A]\nx=6\ny=2\nw=4\n\n[B]\nz=3\nv=5\n");
    // Assignment over a file that already has lines must replace them and whatever is used to find
    // them. The next write goes to `original` alone, so `moved` must not see section C.
    original = moved;
    ASSERT_TRUE(original.WriteString("C", "u", "7"));
    EXPECT_EQ(original.ReadInt("b", "V", 0), 5);
    EXPECT_EQ(moved.ReadString("C", "u", "(none)"), "(none)");
}

TEST(ProfileFile, RefusesNamesThatWouldNotReadBack) {
    // Names that would read back as something else: '=' would end the key early, a leading '['
    // would make a header and ';' a comment, a line break would split the line, and ']' would
    // close the section name too soon. A blank key would be no key at all.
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
        // A refusal leaves no trace: not even the section of a refused name is added, and there is
        // nothing to flush.
        EXPECT_EQ(file.Text(), "[S]\n");
        EXPECT_FALSE(file.Dirty());
    }
    // A value keeps to its line.
    ProfileFile file = FromText("[S]\n");
    // Each line break in a value becomes a space. Left as they are, they would put [X] on a line
    // of its own, where it would read as a section.
    ASSERT_TRUE(file.WriteString("S", "Key", "one\ntwo\r[X]"));
    EXPECT_EQ(file.Text(), "[S]\nKey=one two [X]\n");
    EXPECT_FALSE(file.HasSection("X"));
}

TEST(ProfileFile, WritingTheSameValueChangesNothing) {
    ProfileFile file = FromText("[S]\nKey=1\n");
    // True means that the file holds the value, not that it changed. As the file stays clean, a
    // flush has nothing to write.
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
    // With nothing to write, Flush succeeds without creating even the folder.
    EXPECT_TRUE(file.Flush());
    EXPECT_FALSE(std::filesystem::exists(dir.Path("config")));

    file.WriteString("Editor", "Thru", "1");
    ASSERT_TRUE(file.Flush());
    EXPECT_FALSE(file.Dirty());
    EXPECT_EQ(dir.Read("config/cantabrix/cxseq.ini"), "[Editor]\nThru=1\n");
    // The keyword `struct` is needed because stat is also the name of the function called below.
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path("config/cantabrix").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. The new folder is open to its
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(ProfileFile(path).Existed());
}

TEST(ProfileFile, FlushKeepsWhatOthersWroteMeanwhile) {
    TempFolder dir;
    dir.Write("cxseq.ini", "[Editor]\nThru=0\nMetro=0\n");
    ProfileFile file(dir.Path("cxseq.ini"));
    // Another copy of the program saves its layout and changes Metro.
    dir.Write("cxseq.ini", "[Editor]\nThru=0\nMetro=2\n[Placements]\nKeyboard=00\n");
    // Thru is the only change this object has to bring. It still holds the Metro=0 it read at
    // first, so writing its whole text back would undo the other program's Metro=2 and drop its
    // layout.
    file.WriteString("Editor", "Thru", "1");
    ASSERT_TRUE(file.Flush());
    const std::string merged = "[Editor]\nThru=1\nMetro=2\n[Placements]\nKeyboard=00\n";
    EXPECT_EQ(dir.Read("cxseq.ini"), merged);
    // After the flush the object holds the others' lines too, not only the file on disk.
    EXPECT_EQ(file.Text(), merged);
}

// Raises the file size limit for the test, so that writes past it fail as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that Flush can report, so it has to be set before the
        // limit.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit changes. The hard one stays, so the destructor may put the old value
        // back without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // Comes after the old limit is back, so no write can meet the small limit while the signal
        // is deadly again.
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
    // 400 characters take the new text well past the 64 bytes allowed below.
    file.WriteString("Editor", "File1", std::string(400, 'p'));
    {
        // The limit ends with this block; the checks and the second flush after it run without it.
        FileSizeLimit limit(64);
        EXPECT_FALSE(file.Flush());
    }
    EXPECT_EQ(dir.Read("cxseq.ini"), old);
    // Only cxseq.ini may be in the folder.
    EXPECT_EQ(dir.Count(), 1u) << "a temporary file was left behind";
    // The write is still pending and reaches the disk once it can.
    EXPECT_TRUE(file.Dirty());
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(ProfileFile(dir.Path("cxseq.ini")).ReadString("Editor", "File1", ""),
              std::string(400, 'p'));
}

TEST(ProfileFile, AFileOfManyMegabytesIsReadAndWritten) {
    TempFolder dir;
    std::string text = "[Editor]\nThru=1\n\n[ROLImport]\n";
    // Runs until the text reaches 17 MiB, however many lines that takes.
    for (int i = 0; text.size() < (size_t{17} << 20); ++i)
        text += "Instrument" + std::to_string(i) + "=5\n";
    text += "\n[Placements]\nKeyboard=00\n";
    const std::string path = dir.Write("cxseq.ini", text);
    ProfileFile file(path);
    // An empty refusal means the file was accepted and read.
    EXPECT_EQ(file.Refusal(), "");
    EXPECT_EQ(file.ReadInt("Editor", "Thru", 0), 1);
    EXPECT_EQ(file.ReadString("Placements", "Keyboard", ""), "00");
    ASSERT_TRUE(file.WriteString("Editor", "Metro", "2"));
    ASSERT_TRUE(file.Flush());
    const std::string written = dir.Read("cxseq.ini");
    // Grown by exactly "Metro=2" and its newline, 8 bytes, so nothing else was lost or added.
    EXPECT_EQ(written.size(), text.size() + 8);
    EXPECT_TRUE(written.starts_with("[Editor]\nThru=1\nMetro=2\n\n[ROLImport]\nInstrument0=5\n"));
    EXPECT_TRUE(written.ends_with("=5\n\n[Placements]\nKeyboard=00\n"));
}

// A file that is there but cannot be read is left exactly as it is; what the program writes
// meanwhile goes to a file beside it, which the next start reads in its place.
TEST(ProfileFile, ARefusedFileIsNeverWrittenAndTheChangesAreKeptBesideIt) {
    // The physical memory in bytes. Both factors are widened first, so that the product is
    // computed in 64 bits.
    const uint64_t memory = uint64_t(::sysconf(_SC_PHYS_PAGES)) * uint64_t(::sysconf(_SC_PAGESIZE));
    struct Case {
        const char* name;
        // Puts the unreadable thing at `path`; false when the system did not allow it, which ends
        // the test before it checks anything.
        std::function<bool(const std::string& path)> make;
        const char* why;
    } cases[] = {
        {"a folder",
         [](const std::string& path) { return std::filesystem::create_directory(path); },
         "It is a folder"},
        {"a file larger than memory",
         [&](const std::string& path) {
             // Sparse: it takes no room on the disk.
             std::ofstream(path) << "[Editor]\nThru=1\n";
             std::error_code failed;
             // Takes an error code so that a failure is returned and not thrown. The stream above
             // is a temporary and closes at the end of its statement, so its text is in the file
             // before it grows.
             std::filesystem::resize_file(path, memory, failed);
             return !failed;
         },
         "It is too large to be held in memory"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = dir.Path("cxseq.ini");
        ASSERT_TRUE(c.make(path)) << c.name;
        const auto before = std::filesystem::status(path).type();
        // Stays 0 for the folder, which makes the size and content checks below skip that case.
        const uint64_t size =
            std::filesystem::is_regular_file(path) ? std::filesystem::file_size(path) : 0;
        {
            ProfileFile file(path);
            EXPECT_TRUE(file.Existed()) << c.name;
            EXPECT_EQ(file.Refusal(), c.why) << c.name;
            EXPECT_EQ(file.WritePath(), path + ".kept") << c.name;
            // The large file does say Thru=1, but nothing of a refused file is used, so the
            // default 7 comes back.
            EXPECT_EQ(file.ReadInt("Editor", "Thru", 7), 7) << c.name;
            ASSERT_TRUE(file.WriteString("Editor", "Metro", "2"));
            ASSERT_TRUE(file.WriteString("Placements", "Keyboard", "00"));
            ASSERT_TRUE(file.Flush()) << c.name;
        }
        EXPECT_EQ(std::filesystem::status(path).type(), before) << c.name;
        if (size != 0) {
            EXPECT_EQ(std::filesystem::file_size(path), size) << c.name;
            // "[Editor]", "Thru=1" and their two newlines are 16 characters, the whole text put in
            // before the file was enlarged.
            std::string head(16, '\0');
            std::ifstream(path, std::ios::binary).read(head.data(), 16);
            EXPECT_EQ(head, "[Editor]\nThru=1\n") << c.name;
        }
        EXPECT_EQ(dir.Read("cxseq.ini.kept"), "[Editor]\nMetro=2\n\n[Placements]\nKeyboard=00\n")
            << c.name;
        // The next session starts from what was kept and keeps adding to it.
        ProfileFile again(path);
        // The file in the way is still there, so the reason is given again at each start, although
        // the kept settings were read.
        EXPECT_EQ(again.Refusal(), c.why) << c.name;
        EXPECT_EQ(again.ReadInt("editor", "metro", 0), 2) << c.name;
        ASSERT_TRUE(again.WriteString("Editor", "Thru", "1"));
        ASSERT_TRUE(again.Flush()) << c.name;
        EXPECT_EQ(dir.Read("cxseq.ini.kept"),
                  "[Editor]\nMetro=2\nThru=1\n\n[Placements]\nKeyboard=00\n")
            << c.name;
        EXPECT_EQ(std::filesystem::status(path).type(), before) << c.name;
    }
}

TEST(ProfileFile, OneSectionServesTheRolImport) {
    TempFolder dir;
    dir.Write("cxseq.ini", "[ROLImport]\nPIANO1=12\n");
    ProfileFile file(dir.Path("cxseq.ini"));
    // Ties one section name to the file, so the helpers below need only a key. Their writes go
    // into `file` itself, which is therefore the one to flush.
    ProfileFileSection rol(file, "ROLImport");
    EXPECT_EQ(ReadProfileInt(rol, "piano1", 5), 12);
    // The default is returned but not stored: Bass2 gets its line, and its spelling, from the
    // write that follows.
    EXPECT_EQ(ReadProfileInt(rol, "BASS2", 33), 33);
    WriteProfileInt(rol, "Bass2", 40);
    // Zero is stored like any other number, and the key keeps the spelling PIANO1 from the file.
    WriteProfileInt(rol, "Piano1", 0);
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(dir.Read("cxseq.ini"), "[ROLImport]\nPIANO1=0\nBass2=40\n");
}

}  // namespace
}  // namespace cx
