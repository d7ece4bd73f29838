// Saving a song file safely whatever its name: long names, a backup file saved over itself,
// the temporary files of a writer that was killed, the reasons a write failed, and a message
// too long for any file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "cxtool/tests/run_command.h"
#include "files/safe_file.h"
#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "files/tests/smf_test_util.h"
#include "options/settings.h"
#include "song/codec.h"

namespace cx {
namespace {

using testing::NewSongPtr;
using testing::ReadFile;
using testing::ScratchDir;
using testing::Smf;

// Hex bytes of a track body: each event is preceded by its delta time, so 60 (96 ticks) lies
// between note on and note off, and 00 FF 2F 00 ends the track.
const std::string kNote = "00 90 3C 40  60 80 3C 00  00 FF 2F 00";
// Differs from kNote, so that a second save changes the file and a backup can be told from the new
// contents.
const std::string kTwoNotes = "00 90 3C 40  60 80 3C 00  00 90 3E 40  60 80 3E 00  00 FF 2F 00";

class SafeSave : public ::testing::Test {
  protected:
    // The song only points at the fixture's options. They are declared before it and so destroyed
    // after it, which keeps the pointer good for the song's whole life.
    void SetUp() override { song->options = &options; }
    // Replaces the song with one read from a single-track file, then empties its messages, so that
    // later checks see only what saving says. A failing ASSERT leaves this helper alone; the
    // calling test goes on.
    void Load(const std::string& body) {
        NewSong(*song);
        ASSERT_EQ(testing::ReadNew(*song, Smf(0, 96, {body})), 0);
        song->messages.Take();
    }
    Settings options;
    std::unique_ptr<Song> song = NewSongPtr();
    ScratchDir dir;
};

// `bytes` bytes of name: `unit` repeated, then ".mid".
std::string LongName(size_t bytes, const std::string& unit = "n") {
    // Needs bytes of at least 4 and a unit that isn't empty. Units are added only while they fit
    // whole, and 'n' fills the rest: 255 bytes of a two-byte unit give 125 units (250 bytes), one
    // 'n' and ".mid".
    std::string name;
    while (name.size() + unit.size() + 4 <= bytes) name += unit;
    name.append(bytes - 4 - name.size(), 'n');
    return name + ".mid";
}

TEST_F(SafeSave, NamesUpToTheLongestTheFolderTakesAreSavedWithTheirBackup) {
    struct Case {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"short", "song.mid"},
        {"241 bytes", LongName(241)},
        {"242 bytes", LongName(242)},
        {"250 bytes", LongName(250)},
        {"255 bytes", LongName(255)},
        {"255 bytes of two-byte characters", LongName(255, "\xC3\xA9")},
        {"255 bytes without an extension", std::string(255, 'x')},
        {"a backup file of 255 bytes", std::string(251, 'x') + ".bak"},
        {"a backup file of 255 bytes cut as its backup is", std::string(250, 'x') + "~.bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so that the listing below holds nothing from the case before.
        ScratchDir folder;
        const std::string path = folder.File(c.name);
        Load(kNote);
        ASSERT_EQ(SaveSong(*song, path), 0) << ::testing::PrintToString(song->messages.Texts());
        // Must be read before the second save, which replaces these bytes and should leave them in
        // the backup.
        const std::vector<uint8_t> first = ReadFile(path);
        Load(kTwoNotes);
        ASSERT_EQ(SaveSong(*song, path), 0) << ::testing::PrintToString(song->messages.Texts());
        const std::string backup = BackupForSave(path);
        EXPECT_EQ(ReadFile(backup), first);
        // Exactly two different names are expected. A backup that shared the song's own name would
        // leave one file and fail here.
        std::vector<std::string> names{backup.substr(backup.rfind('/') + 1), c.name};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder.Names(), names) << "no temporary file stays";
        // Load emptied the messages before the second save, so this speaks for that save, the one
        // that makes a backup.
        EXPECT_TRUE(song->messages.Texts().empty())
            << ::testing::PrintToString(song->messages.Texts());
    }
}

TEST_F(SafeSave, TemporaryNamesOfLongNamesFitAndKeepApart) {
    const std::string a = dir.File(LongName(255, "a"));
    std::string b = a;
    // Counting back from the end, ".mid" takes four bytes, so this is the last byte before the
    // extension.
    b[b.size() - 5] = 'b';  // the same beginning, another end
    const std::string stemA = TemporaryStem(a);
    // So the stem of a 255-byte name may take at most 226 bytes.
    EXPECT_LE(stemA.size() + 29, 255u) << "room for the writer's number";
    EXPECT_EQ(stemA[0], '.');
    EXPECT_NE(stemA, TemporaryStem(b));
    EXPECT_EQ(stemA, TemporaryStem(a)) << "the same name gives the same stem";
    // A short name is kept whole, without its folder and with a dot in front.
    EXPECT_EQ(TemporaryStem(dir.File("song.mid")), ".song.mid");
}

TEST_F(SafeSave, ABackupFileSavedOverItselfKeepsItsOldContents) {
    const std::string path = dir.File("song.bak");
    testing::WriteFile(path, Smf(0, 96, {kNote}));
    const std::vector<uint8_t> old = ReadFile(path);
    ASSERT_EQ(OpenSong(*song, path), 0);
    song->tracks[0].name = "Changed";
    song->tracks[0].changed = 1;
    ASSERT_EQ(SaveSong(*song, path), 0);
    EXPECT_EQ(ReadFile(dir.File("song.bak.bak")), old);
    // Shows that the save really wrote something new; otherwise the backup would match the old
    // bytes whatever had happened.
    EXPECT_NE(ReadFile(path), old);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"song.bak", "song.bak.bak"}));
    // Other extensions are replaced by .bak, but a name already ending in .bak gets a second one,
    // since replacing it would give the song's own path.
    EXPECT_EQ(BackupForSave(dir.File("song.mid")), dir.File("song.bak"));
    EXPECT_EQ(BackupForSave(path), dir.File("song.bak.bak"));
}

// Writes part of `path` through a SafeFileWriter in a child process that is then killed, as a
// writer killed in the middle of a save; the temporary file it leaves behind.
std::vector<std::string> KilledWriterLeftovers(const ScratchDir& dir, const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        SafeFileWriter writer;
        const uint8_t bytes[] = {'M', 'T', 'h', 'd'};
        // SIGKILL can't be caught, so the writer's destructor never runs and can't tidy up. If
        // creating or writing fails, the child exits normally instead and the WIFSIGNALED check
        // reports it.
        if (writer.Create(path) && writer.Write(bytes, sizeof bytes)) ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    // Waiting also reaps the child; until then a killed process still holds its process id.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> hidden;
    // Takes every dot name in the folder, whichever song it belongs to, so callers must count the
    // ones already there.
    for (const std::string& name : dir.Names())
        if (name[0] == '.') hidden.push_back(name);
    return hidden;
}

TEST_F(SafeSave, TheNextWriteRemovesWhatAKilledWriterLeft) {
    const std::string in = dir.File("in.mid");
    const std::string out = dir.File("out.mid");
    testing::WriteFile(in, Smf(0, 96, {kNote}));
    ASSERT_EQ(KilledWriterLeftovers(dir, out).size(), 1u);
    // A file of the same form whose writer still runs, and another song's, stay.
    const std::string running = "." + std::string("out.mid") + ".1-1-0.tmp";
    const std::string other = ".other.mid.999999999-1-0.tmp";
    testing::WriteFile(dir.File(running), {});
    testing::WriteFile(dir.File(other), {});

    // The save runs in a process of its own. The paths go into the shell line unquoted, so they
    // must hold no spaces or shell characters.
    const cxtool::testing::Outcome run = cxtool::testing::RunShellCommand(
        std::string(CX_CXTOOL_PATH) + " convert " + in + " " + out + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    // No out.bak is expected: the killed writer never put out.mid in place, so there was nothing
    // to back up.
    std::vector<std::string> kept{running, other, "in.mid", "out.mid"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(dir.Names(), kept);

    // The same for a name too long to be kept whole in the temporary's.
    const std::string longOut = dir.File(LongName(255));
    // Three hidden files: the two kept from above and the new leftover.
    ASSERT_EQ(KilledWriterLeftovers(dir, longOut).size(), 3u);
    Load(kNote);
    ASSERT_EQ(SaveSong(*song, longOut), 0);
    kept.push_back(LongName(255));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(dir.Names(), kept);
}

TEST_F(SafeSave, WriteErrorsSayWhyInTheProgramsMessageAndCxtools) {
    const std::string in = dir.File("in.mid");
    testing::WriteFile(in, Smf(0, 96, {kNote}));
    std::filesystem::create_directory(dir.File("folder"));
    struct Case {
        const char* what;
        std::string out;
        std::string message;  // the program's
        std::string reason;
    };
    // /dev/full opens but refuses each write with ENOSPC, so it gives the writing message; the
    // other two already fail when the file is created.
    const Case cases[] = {
        {"disk full", "/dev/full", "An error occured while writing the song to the file: /dev/full",
         "No space left on device"},
        {"a folder", dir.File("folder"),
         "An error occured while trying to create the file: " + dir.File("folder"),
         "Is a directory"},
        {"no such folder", dir.File("none/out.mid"),
         "An error occured while trying to create the file: " + dir.File("none/out.mid"),
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(kNote);
        std::string why;
        EXPECT_EQ(SaveSong(*song, c.out, &why), 1);
        // The reason is joined to the message by a line break as one text, while `why` gets the
        // reason alone.
        EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{c.message + "\n" + c.reason});
        EXPECT_EQ(why, c.reason);
        const cxtool::testing::Outcome run = cxtool::testing::RunShellCommand(
            std::string(CX_CXTOOL_PATH) + " convert " + in + " " + c.out + " 2>&1");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.message + "\n" + c.reason), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("cxtool: " + c.out + " was not written: " + c.reason),
                  std::string::npos)
            << run.output;
    }
    // The reasons a user meets where this test cannot make them (it may run with every right).
    const std::pair<int, const char*> reasons[] = {{EROFS, "Read-only file system"},
                                                   {EACCES, "Permission denied"},
                                                   {ENOSPC, "No space left on device"},
                                                   {EISDIR, "Is a directory"}};
    for (const auto& [error, text] : reasons) EXPECT_EQ(SystemErrorText(error), text);
}

TEST_F(SafeSave, AMessageLongerThanAFileCanHoldIsRefused) {
    // A system-exclusive message of 2^28 bytes, one more than four bytes of length can give.
    constexpr size_t kLength = size_t{1} << 28;
    // The length 81 80 80 80 00 carries seven bits a byte: 1 followed by 28 zero bits, which is
    // 2^28.
    std::vector<uint8_t> body = testing::Hex("00 F0 81 80 80 80 00");
    body.resize(body.size() + kLength, 0x01);
    // Overwrites the last filler byte, so the closing F7 is counted within the 2^28 bytes.
    body.back() = 0xF7;
    for (const uint8_t b : testing::Hex("00 FF 2F 00")) body.push_back(b);
    NewSong(*song);
    song->trackCount = 1;
    // Puts the bytes straight into the track without going through the reader; moving them spares
    // a copy of over 256 MB.
    song->tracks[0].packed = std::move(body);
    const std::string path = dir.File("huge.mid");
    std::string why;
    EXPECT_EQ(SaveSong(*song, path, &why), 1);
    const std::string text =
        "Track 0 holds a system exclusive or text event of 268435456 bytes, but a MIDI file can "
        "hold at most 268435455 bytes in one event.  The song was not written.";
    EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{text});
    EXPECT_EQ(why, text);
    // The refusal leaves neither a song file nor a temporary one behind.
    EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace cx
