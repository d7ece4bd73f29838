/*
 * Checks the import of ROL files, from the reading of single sections up to the cxtool command.
 * Most tests change a few fields of a RolFile, build its bytes and read them into the fixture's
 * song, then compare the events, the instrument list and the messages. The patches go a longer
 * way: reading fills the list from the remembered settings or the list index, a test changes the
 * list, and ApplyRolPatches carries it into the program events and back into the settings. Tests
 * that read more than once empty the messages or start a new song where old results would show.
 */
#include "files/rol_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

#include "cxtool/tests/run_command.h"
#include "files/tests/rol_file.h"
#include "options/settings.h"
#include "song/event.h"
#include "song/memory.h"
#include "song/song.h"
#include "song/undo.h"

namespace cx {
namespace {

using Bytes = std::vector<uint8_t>;

using testing::RolFile;
using testing::RolFloatEvent;
using testing::RolNote;
using testing::RolVoice;

class RolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        song = std::make_unique<Song>();
        song->options = &options;
        NewSong(*song);
    }
    // The allocation gate is not part of the fixture, so a test that sets one would otherwise
    // limit the memory of the tests after it.
    void TearDown() override { SetAllocationGate(nullptr); }

    int Read(const Bytes& file) {
        // The name given here ends up as the name of track zero.
        return ReadRolFromMemory(*song, file, "TEST.ROL", settings, instruments);
    }
    std::vector<Event> Events(int track) const {
        const Track& t = song->tracks[track];
        if (!t.notes) return {};
        // Only the first noteCount entries are events; the array may be longer, as room is
        // reserved ahead.
        return {t.notes->begin(), t.notes->begin() + t.noteCount};
    }
    std::vector<Event> EventsOfType(int track, uint8_t type) const {
        std::vector<Event> out;
        for (const Event& e : Events(track))
            if (e.Type() == type) out.push_back(e);
        return out;
    }

    // The options this fixture's song is read and written under.
    Settings options;
    // Declared after the options it points at, so it is destroyed before them.
    std::unique_ptr<Song> song;
    MemoryProfileSection settings;
    RolInstrumentList instruments;
};

std::vector<std::string> Names(const RolInstrumentList& list) {
    std::vector<std::string> names;
    for (const RolInstrument& i : list) names.push_back(i.name);
    return names;
}

// Real files of the corpus, where it is: the cases they show are built field by field below.
#ifdef CX_CORPUS_DIR
TEST_F(RolTest, TheSampleSongGivesTwelveTracksWithItsInstruments) {
    const std::string kCorpus = std::string(CX_CORPUS_DIR) + "/rol/";
    // Skipped rather than failed, since the corpus may be missing on the machine that runs the
    // test.
    if (!std::filesystem::exists(kCorpus + "HIP_D.ROL")) GTEST_SKIP() << "no corpus at " << kCorpus;
    ASSERT_EQ(ReadRol(*song, kCorpus + "HIP_D.ROL", settings, instruments), 0)
        << ::testing::PrintToString(song->messages.Texts());
    EXPECT_TRUE(song->messages.Texts().empty());
    EXPECT_EQ(song->trackCount, 12);
    EXPECT_EQ(song->ticksPerBeat, 4);
    EXPECT_EQ(song->tracks[0].name, "HIP_D.ROL");
    EXPECT_EQ(Names(instruments),
              (std::vector<std::string>{"tuntrump", "clarinet", "tntrump1", "tnstrng2", "popbass1",
                                        "piano1", "tunket2", "snare10", "tom2", "cymbal1", "tunhit",
                                        "tunhit2"}));
    const std::vector<Event> zero = Events(0);
    ASSERT_EQ(zero.size(), 2u);
    EXPECT_EQ(zero[0].Type(), kTypeTimeSig);
    EXPECT_EQ(zero[0].data1, 4);
    // Tempos are held in hundredths of a beat per minute, so 12000 is 120.
    EXPECT_EQ(zero[1].value, 12000u);

    const char* trackNames[] = {"tuntrump", "tnstrng2", "tntrump1", "popbass1", "piano1", "piano1",
                                "tunket2",  "snare10",  "tom2",     "cymbal1",  "tunhit"};
    // Track zero holds the tempo, so voice v lands on track v + 1, named after the first
    // instrument of that voice. That is why "tunhit2" and "clarinet" are in the list above but
    // name no track.
    for (int t = 1; t <= 11; ++t) EXPECT_EQ(song->tracks[t].name, trackNames[t - 1]) << t;
    // Voice 0 has 100 notes with some rests; voices 4 and 5 have none, but their instrument.
    EXPECT_EQ(EventsOfType(1, kTypeProgram).size(), 13u);
    EXPECT_EQ(EventsOfType(5, kTypeNote).size(), 0u);
    EXPECT_EQ(EventsOfType(5, kTypeProgram).size(), 1u);
    EXPECT_EQ(song->tracks[5].endTime, 0u);
    EXPECT_EQ(song->tracks[1].endTime, 720u);  // its last instrument change, after the notes
    // 0.89 × 127 is 113.03, and the fraction is dropped.
    for (const Event& e : EventsOfType(4, kTypeNote)) EXPECT_EQ(e.data2, 113) << "volume 0.89";
    EXPECT_EQ(EventsOfType(1, kTypeNote).size(), 76u);
    EXPECT_EQ(EventsOfType(2, kTypePitchWheel).size(), 72u);
}

TEST_F(RolTest, BrokenFilesSayWhatWentWrong) {
    const std::string kCorpus = std::string(CX_CORPUS_DIR) + "/rol/";
    if (!std::filesystem::exists(kCorpus + "i-96_1.rol"))
        GTEST_SKIP() << "no corpus at " << kCorpus;
    const struct {
        const char* file;
        std::deque<bool> answers;  // to the questions, in order: true goes on (OK, Yes)
        std::vector<std::string> texts;
    } cases[] = {
        {"i-96_1.rol", {}, {kMsgRolImportFailed}},
        {"i-96_2.rol", {}, {kMsgRolImportFailed}},
        {"i-96_3.rol", {false}, {kMsgRolMissingTempo, kMsgRolImportFailed}},
        // Read on, its tempo section claims 56283 events.
        {"i-96_3.rol", {true}, {kMsgRolMissingTempo, kMsgRolImportFailed}},
    };
    // The two cases for i-96_3.rol end with the same texts: whether the user stops at the question
    // or goes on, the import fails.
    for (const auto& c : cases) {
        song->messages.Take();
        song->messages.answers = c.answers;
        int chooserCalls = 0;
        EXPECT_EQ(ImportRol(*song, kCorpus + c.file, settings,
                            [&](RolInstrumentList&) { return ++chooserCalls, true; }),
                  1)
            << c.file;
        EXPECT_EQ(song->messages.Texts(), c.texts) << c.file;
        // The patch dialog comes only after a successful read, so a broken file must never bring
        // it up.
        EXPECT_EQ(chooserCalls, 0) << c.file;
        EXPECT_EQ(song->trackCount, 0) << c.file;
    }
}
#endif

TEST_F(RolTest, TheHeaderAndTempoSectionMakeTrackZero) {
    RolFile rol;
    // Deliberately out of order, with 96 ahead of 48, to show that the reader sorts them.
    rol.tempos = {{0, 1.0f}, {96, 0.5f}, {48, 1.25f}};
    ASSERT_EQ(Read(rol.Build()), 0);
    EXPECT_EQ(song->ticksPerBeat, 48);
    EXPECT_EQ(song->tracks[0].name, "TEST.ROL");
    const std::vector<Event> zero = Events(0);
    ASSERT_EQ(zero.size(), 4u);
    EXPECT_EQ(zero[0].Type(), kTypeTimeSig);
    EXPECT_EQ(zero[0].data1, 3);
    EXPECT_EQ(zero[0].data2, 2);
    // Sorted by time; hundredths of a beat per minute, rounded.
    EXPECT_EQ(zero[1].value, 12000u);
    // Each event is a factor on the basic tempo: 120 × 1.25 is 150 beats per minute, held as
    // 15000, and 120 × 0.5 gives 6000.
    EXPECT_EQ((std::pair{zero[2].time, zero[2].value}), (std::pair{48u, 15000u}));
    EXPECT_EQ((std::pair{zero[3].time, zero[3].value}), (std::pair{96u, 6000u}));
}

TEST_F(RolTest, NotesFollowEachOtherAndRestsOnlyTakeTime) {
    RolFile rol;
    // A note starts where the one before it ends. The rest fills 0 to 4, key 60 sounds from 4 to
    // 6, the next rest lasts until 9, and key 200 starts there.
    rol.voices[0].notes = {{0, 4}, {60, 2}, {0, 3}, {200, 1}};
    rol.voices[1].notes = {{0, 10}};
    ASSERT_EQ(Read(rol.Build()), 0);
    const std::vector<Event> notes = EventsOfType(1, kTypeNote);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ((std::tuple{notes[0].time, notes[0].status, notes[0].data1, notes[0].value}),
              (std::tuple{4u, uint8_t{0x90}, uint8_t{60}, 2u}));
    // A key beyond MIDI's range is the highest key, not a corrupt data byte.
    EXPECT_EQ((std::tuple{notes[1].time, notes[1].data1}), (std::tuple{9u, uint8_t{127}}));
    EXPECT_TRUE(EventsOfType(2, kTypeNote).empty());
    // A voice with nothing but rests still gets its track, so the count stays at eleven voices and
    // track zero.
    EXPECT_EQ(song->trackCount, 12);
}

TEST_F(RolTest, VolumesSetTheVelocityOfTheNotesThatFollow) {
    RolFile rol;
    rol.voices[0].notes = {{60, 2}, {61, 2}, {62, 2}, {63, 2}, {64, 2}};
    // The notes start at 0, 2, 4, 6 and 8, so each volume event falls exactly on the start of a
    // note and must already count for it. The last value lies above 1 and is held at 127.
    rol.voices[0].volumes = {{4, 0.5f}, {6, 0.0f}, {8, 1.5f}};
    ASSERT_EQ(Read(rol.Build()), 0);
    std::vector<int> velocities;
    for (const Event& e : EventsOfType(1, kTypeNote)) velocities.push_back(e.data2);
    // 127 before the first volume event; 0.5 gives 63; silence stays a note at velocity 1.
    EXPECT_EQ(velocities, (std::vector<int>{127, 127, 63, 1, 127}));
}

TEST_F(RolTest, PitchesBecomeBendsOnlyWhenAsked) {
    RolFile rol;
    rol.voices[0].pitches = {{0, 1.0f}, {5, 0.5f}, {6, 2.0f}, {7, -1.0f}};
    ASSERT_EQ(Read(rol.Build()), 0);
    std::vector<std::pair<int, int>> bends;
    for (const Event& e : EventsOfType(1, kTypePitchWheel)) bends.emplace_back(e.data1, e.data2);
    // The factor is scaled so that 1.0 is 8192, the centre of the pitch wheel, and split into its
    // low and high seven bits. So 0.5 gives 4096, or {0, 32}, while 2.0 would be 16384 and is held
    // at 16383, or {127, 127}. A negative factor is held at 0.
    EXPECT_EQ(bends, (std::vector<std::pair<int, int>>{{0, 64}, {0, 32}, {127, 127}, {0, 0}}));

    options.rolPWhl = 0;
    // The second read needs an empty song, or bends left from the first could hide whether the
    // option works.
    NewSong(*song);
    ASSERT_EQ(Read(rol.Build()), 0);
    EXPECT_TRUE(EventsOfType(1, kTypePitchWheel).empty());
}

TEST_F(RolTest, ProgramsAndBendsComeBeforeTheNotesTheyApplyTo) {
    RolFile rol;
    rol.voices[0].notes = {{60, 4}};
    rol.voices[0].pitches = {{0, 1.0f}};
    ASSERT_EQ(Read(rol.Build()), 0);
    std::vector<uint8_t> types;
    for (const Event& e : Events(1)) types.push_back(e.Type());
    // All three events are at time 0, so only their order in the track decides. A note sent ahead
    // of its program change would start with the wrong sound.
    EXPECT_EQ(types, (std::vector<uint8_t>{kTypeProgram, kTypePitchWheel, kTypeNote}));
}

TEST_F(RolTest, InstrumentsShareALineByTheirWholeNameInAnyCase) {
    RolFile rol;
    // "tunhit" is the beginning of "tunhit2", so a comparison by prefix would merge the two, while
    // the upper-case spelling must find the first line again.
    rol.voices[0].instruments = {{0, "tunhit2"}, {8, "tunhit"}, {16, "TUNHIT2"}};
    rol.voices[1].instruments = {{0, "Tunhit"}};
    rol.voices[2].instruments = {};
    settings.WriteString("TUNHIT", "33");
    ASSERT_EQ(Read(rol.Build()), 0);
    // The list keeps the spelling met first. "piano1" comes last, from the voices this test leaves
    // alone.
    EXPECT_EQ(Names(instruments), (std::vector<std::string>{"tunhit2", "tunhit", "piano1"}));
    // The remembered patch, or the line's index when none is remembered.
    EXPECT_EQ(instruments[0].patch, 0);
    EXPECT_EQ(instruments[1].patch, 33);
    EXPECT_EQ(instruments[2].patch, 2);
    EXPECT_EQ(song->tracks[1].name, "tunhit2");
    // A track takes the spelling of its own voice, even though it shares the line "tunhit".
    EXPECT_EQ(song->tracks[2].name, "Tunhit");
    EXPECT_TRUE(song->tracks[3].name.empty());
    std::vector<std::pair<uint32_t, uint32_t>> programs;  // time and instrument index
    for (const Event& e : EventsOfType(1, kTypeProgram)) {
        EXPECT_EQ(e.data2, kNoBank);
        programs.emplace_back(e.time, e.value);
    }
    EXPECT_EQ(programs, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {8, 1}, {16, 0}}));
    // The list shows patches counted from the base of 1, so the remembered 33 appears as 34.
    EXPECT_EQ(RolListLine(instruments, 1, options.patchBse), "tunhit\t34\t1");
}

TEST_F(RolTest, ChosenPatchesReachEveryTrackOfTheInstrumentAndTheSettings) {
    RolFile rol;
    rol.voices[0].instruments = {{0, "bass"}, {4, "piano1"}};
    settings.WriteString("BASS", "0");
    ASSERT_EQ(Read(rol.Build()), 0);
    ASSERT_EQ(Names(instruments), (std::vector<std::string>{"bass", "piano1"}));
    instruments[1].patch = RolPatchFromShown(10, options.patchBse);  // shown with PatchBse 1
    ApplyRolPatches(*song, instruments, settings);
    // The last program event of every track is "piano1": in track 1 it is the change at time 4, in
    // the others their only one.
    for (int t = 1; t <= 11; ++t) {
        const std::vector<Event> programs = EventsOfType(t, kTypeProgram);
        ASSERT_FALSE(programs.empty()) << t;
        EXPECT_EQ(programs.back().data1, 9) << t;
        // It held the list index 1 before, so the 0 shows that applying the patches also clears
        // the index.
        EXPECT_EQ(programs.back().value, 0u) << t;
    }
    EXPECT_EQ(EventsOfType(1, kTypeProgram).front().data1, 0);
    // Only what differs is written; the key keeps the spelling it had.
    EXPECT_EQ(settings.Entries(), (std::map<std::string, std::string, LessIgnoringCase>{
                                      {"BASS", "0"}, {"piano1", "9"}}));
}

TEST_F(RolTest, PatchesAreNotRememberedWhenThatIsOff) {
    options.rolSvPat = 0;
    RolFile rol;
    ASSERT_EQ(Read(rol.Build()), 0);
    // The choice must still reach the tracks; only the writing to the settings is switched off.
    instruments[0].patch = 5;
    ApplyRolPatches(*song, instruments, settings);
    EXPECT_TRUE(settings.Entries().empty());
    EXPECT_EQ(EventsOfType(11, kTypeProgram).front().data1, 5);
}

TEST_F(RolTest, PatchNumbersAsShownAreKeptInRange) {
    const struct {
        uint16_t base;
        int64_t shown;
        uint8_t patch;
    } cases[] = {{1, 1, 0}, {1, 0, 0},     {1, 128, 127}, {1, 500, 127},
                 {0, 0, 0}, {0, 127, 127}, {1, -4, 0}};
    for (const auto& c : cases) {
        // The base is subtracted and the result held between 0 and 127. With base 1, 128 gives 127
        // and 500 does too, while 0 and -4 both give 0.
        EXPECT_EQ(RolPatchFromShown(c.shown, c.base), c.patch) << c.base << " " << c.shown;
    }
}

TEST_F(RolTest, AWrongSectionNameIsTheUsersCall) {
    const struct {
        int marker;
        const char* question;
    } sections[] = {{0, kMsgRolMissingTempo},
                    {1, kMsgRolMissingNotes},
                    {2, kMsgRolMissingInstruments},
                    {3, kMsgRolMissingVolumes},
                    {4, kMsgRolMissingPitches}};
    for (const auto& s : sections) {
        RolFile rol;
        rol.markers[s.marker] = "Tiempo";
        const Bytes file = rol.Build();

        song->messages.Take();
        NewSong(*song);
        // Answers the one question with No, after which the read must stop.
        song->messages.answers.push_back(false);
        EXPECT_EQ(Read(file), 1) << s.question;
        EXPECT_EQ(song->messages.Texts(),
                  (std::vector<std::string>{s.question, kMsgRolImportFailed}));

        // Yes reads the section as if its name were right; every voice asks again but the first.
        song->messages.Take();
        NewSong(*song);
        // No answer is waiting now, and the question then counts as Yes.
        EXPECT_EQ(Read(file), 0) << s.question;
        // The tempo name stands once in the file, the other four once for each of the eleven
        // voices.
        EXPECT_EQ(song->messages.Texts().size(), s.marker == 0 ? 1u : 11u) << s.question;
        EXPECT_EQ(song->trackCount, 12) << s.question;
    }
}

TEST_F(RolTest, AFileCutAnywhereFailsCleanly) {
    RolFile rol;
    // One voice gets an event of each kind, so that cuts also fall inside notes, volumes and
    // pitches.
    rol.voices[3].notes = {{60, 4}, {0, 2}};
    rol.voices[3].volumes = {{0, 0.5f}};
    rol.voices[3].pitches = {{1, 0.75f}};
    const Bytes file = rol.Build();
    // A step of 7 is short enough to land inside every 15-byte section name. The loop stops below
    // the full size, because the whole file would read well.
    for (size_t size = 0; size < file.size(); size += 7) {
        song->messages.Take();
        NewSong(*song);
        EXPECT_EQ(Read(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size))), 1)
            << size;
        // Only the failure is reported: a name cut short must not raise the question about a wrong
        // section name.
        EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{kMsgRolImportFailed}) << size;
    }
}

TEST_F(RolTest, ATimebaseTheSongFileCannotHoldIsRefused) {
    // The time division of a MIDI file has 15 bits for ticks per beat, as its top bit marks SMPTE
    // timing. So 0x8000 is the first value too large, and 0 would leave a beat without length.
    for (uint16_t ticks : {uint16_t{0}, uint16_t{0x8000}}) {
        RolFile rol;
        rol.ticksPerBeat = ticks;
        song->messages.Take();
        EXPECT_EQ(Read(rol.Build()), 1) << ticks;
        EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{kMsgRolImportFailed});
    }
}

TEST_F(RolTest, ExhaustedMemoryFailsTheRead) {
    RolFile rol;
    rol.voices[5].notes.assign(2000, RolNote{60, 1});
    // Small requests still pass, so the read gets under way and fails only when the array for the
    // 2000 notes is asked for.
    SetAllocationGate([](size_t bytes) { return bytes < 12000; });
    EXPECT_EQ(Read(rol.Build()), 1);
    EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{kMsgRolImportFailed});
}

TEST_F(RolTest, AnImportIsANewChangedSongWithoutUndo) {
    const auto path = std::filesystem::temp_directory_path() / "cx_rol_test_song.rol";
    {
        RolFile rol;
        rol.voices[0].notes = {{60, 4}};
        const Bytes file = rol.Build();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the import opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    // Set so that the check below can see the import clear it; otherwise a later Save could go to
    // the old song's file.
    song->fileName = "old.mid";
    ASSERT_EQ(ImportRol(*song, path.string(), settings,
                        [](RolInstrumentList& list) {
                            // Every voice starts with "piano1", so the list has this one line.
                            list[0].patch = 40;
                            return true;
                        }),
              0);
    EXPECT_EQ(song->trackCount, 12);
    // Twelve tracks fill slots 0 to 11, which makes 12 the first free one.
    EXPECT_TRUE(song->IsNewTrackSlot(12));
    EXPECT_TRUE(song->songChanged);
    EXPECT_TRUE(song->fileName.empty());
    EXPECT_FALSE(UndoAvailable(*song));
    EXPECT_EQ(song->tracks[0].name, "cx_rol_test_song.rol");
    EXPECT_EQ(EventsOfType(1, kTypeProgram).front().data1, 40);
    EXPECT_EQ(settings.ReadString("piano1", ""), "40");

    // Cancelling the patch dialog leaves nothing of the import.
    EXPECT_EQ(ImportRol(*song, path.string(), settings, [](RolInstrumentList&) { return false; }),
              1);
    EXPECT_EQ(song->trackCount, 0);
    EXPECT_TRUE(Events(1).empty());
    // Cancelling is the user's own choice, so it returns 1 like a failure but says nothing.
    EXPECT_TRUE(song->messages.Texts().empty());
    std::filesystem::remove(path);
}

TEST_F(RolTest, AFileThatCannotBeOpenedIsNamed) {
    const std::string missing =
        (std::filesystem::temp_directory_path() / "no such song.rol").string();
    const std::string directory = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(ReadRol(*song, missing, settings, instruments), 1);
    // A folder may open without an error on some systems, so it is tested apart from a missing
    // file and must give the same message.
    EXPECT_EQ(ReadRol(*song, directory, settings, instruments), 1);
    EXPECT_EQ(song->messages.Texts(),
              (std::vector<std::string>{"Cannot open ROL file " + missing,
                                        "Cannot open ROL file " + directory}));
}

TEST(RolSettings, PatchKeysReadAsTheSettingsFileReadsNumbers) {
    MemoryProfileSection section;
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"42", 42}, {"  42 and more", 42},      {"x42", 0}, {"-3", -3},
                 {"", 77},   {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        // Each round writes the same key again and reads it in another case, which is why a single
        // entry is left at the end, still in its first spelling.
        section.WriteString("Piano1", c.text);
        // Leading blanks are skipped and reading stops at the first character that is no digit, so
        // "x42" is 0. Too large a number is held at 2147483647. The default of 77 comes back for
        // an empty text.
        EXPECT_EQ(ReadProfileInt(section, "PIANO1", 77), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(ReadProfileInt(section, "organ", 5), 5);
    EXPECT_EQ(section.Entries().size(), 1u);
    EXPECT_EQ(section.Entries().begin()->first, "Piano1");
}

#ifdef CX_CXTOOL_PATH
// cxtool import-rol with --remember reads and writes the ROLImport section of the program's
// settings file; without it the file is left alone.
TEST(RolCxtool, RememberKeepsThePatchesInTheSettingsFile) {
    // The process number in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("cx-rol-remember-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "cantabrix");
    RolFile rol;
    rol.voices[1].instruments = {{0, "flute"}};
    const Bytes bytes = rol.Build();
    const std::string song = (dir / "song.rol").string();
    std::ofstream(song, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::filesystem::path ini = dir / "cantabrix" / "cxseq.ini";
    const auto run = [&](const std::string& args) {
        // Pointing XDG_CONFIG_HOME at the test's folder keeps the command away from the real
        // settings of whoever runs the test. Error output is joined to the normal output, so
        // messages can be searched there too.
        const std::string command = "XDG_CONFIG_HOME='" + dir.string() +
                                    "' " CX_CXTOOL_PATH " import-rol " + args + " 2>&1";
        const cxtool::testing::Outcome outcome = cxtool::testing::RunShellCommand(command);
        // Holds for every run here, so even a settings file that cannot be read must not make the
        // import itself fail.
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        return outcome.output;
    };
    const auto iniText = [&] {
        std::ifstream in(ini);
        // A missing file gives an empty text, which then fails the comparison instead of stopping
        // the test.
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string out = (dir / "out.mid").string();

    // Without --remember: the instruments' list numbers, and no settings file.
    EXPECT_NE(run(song + " " + out + " --patch flute=74").find("piano1           1"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(ini));

    // Chosen once with --remember, then remembered: patches are stored from 0.
    run("--remember " + song + " " + out + " --patch flute=74 --patch piano1=5");
    // The command line counts patches from 1, so 5 and 74 are stored as 4 and 73.
    EXPECT_NE(iniText().find("[ROLImport]\npiano1=4\nflute=73\n"), std::string::npos) << iniText();
    // No patch is named this time, so the numbers shown can come only from the settings file.
    const std::string again = run("--remember " + song + " " + out);
    EXPECT_NE(again.find("flute           74"), std::string::npos) << again;
    EXPECT_NE(again.find("piano1           5"), std::string::npos) << again;

    // With ROL Save Patches off, a new choice is used but not kept.
    std::ofstream(ini, std::ios::app) << "[Editor]\nROLSvPat=0\n";
    EXPECT_NE(
        run("--remember " + song + " " + out + " --patch flute=10").find("flute           10"),
        std::string::npos);
    // The run just used 10, yet the 73 from before must still be stored.
    EXPECT_NE(iniText().find("flute=73"), std::string::npos);

    // A settings file that cannot be read is named, left alone, and the patches kept beside it.
    std::filesystem::remove(ini);
    // A folder under the file's own name is a dependable way to make reading fail, even for a user
    // whom file permissions do not stop.
    std::filesystem::create_directory(ini);
    const std::string refused = run("--remember " + song + " " + out + " --patch flute=20");
    EXPECT_NE(
        refused.find("The settings file " + ini.string() + " cannot be read: It is a folder."),
        std::string::npos)
        << refused;
    EXPECT_TRUE(std::filesystem::is_directory(ini));
    std::ifstream kept(ini.string() + ".kept");
    const std::string keptText(std::istreambuf_iterator<char>(kept), {});
    // Nothing remembered could be read, so "piano1" falls back to its list index 0, and the 20 for
    // the flute is kept as 19.
    EXPECT_NE(keptText.find("[ROLImport]\npiano1=0\nflute=19\n"), std::string::npos) << keptText;
    std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace cx
