// The fields of the option dialogs as tables: what each dialog shows, the rules between its
// fields, and what OK stores in the options or the song.
#include "config/option_fields.h"

#include <gtest/gtest.h>

#include <memory>

#include "config/settings_file.h"
#include "song/host.h"
#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"
#include "song/undo.h"

namespace cx {
namespace {

// Fixture for the dialog stores: default options, an empty song and a log of the song's notices.
// SettingsDirty() hands out a reference to one flag shared by the whole process, so it is cleared
// before and after each test. Otherwise a test that stores something could spoil the next one's
// check that nothing changed.
class OptionFields : public ::testing::Test {
  protected:
    OptionFields() { SettingsDirty() = false; }
    ~OptionFields() override { SettingsDirty() = false; }

    // A track of notes (and a WAVE event when asked) in slot `t`.
    void AddTrack(int t, bool wave) {
        // The notes are written inside an undo step and through the pointer LockNotes gives, which
        // is unlocked again before the step ends.
        UndoBegin(*song, true);
        ASSERT_EQ(ReserveNotes(*song, t, 4), 0);
        Event* notes = LockNotes(*song, t, true);
        notes[0] = Event{0, 0x90, 60, 64, 0, 10};
        notes[1] = Event{10, static_cast<uint8_t>(wave ? 0x40 : 0x90), 62, 64, 0, 10};
        song->tracks[t].noteCount = 2;
        UnlockNotes(*song, t, true);
        UndoEnd(*song);
        // Building the song marks tracks and may send notices. The marks of the lower tracks are
        // cleared too, so whatever a test finds afterwards comes from the store it calls.
        for (int i = 0; i <= t; ++i) song->tracks[i].changed = 0;
        host.Clear();
        notices.Clear();
    }

    TestHost host;
    Settings options;
    std::unique_ptr<Song> song = std::make_unique<Song>();
    // Must stay below `song`: members are built in the order of their declaration, and this one is
    // bound to *song.
    NoticeLog notices{*song};
};

// ---- Preferences

struct PreferenceCase {
    const char* name;
    PreferenceFields fields;
    // The expected return of StorePreferences: true in the rows that change the velocity scale or
    // the time format, false for the patch base, middle C and the text encoding.
    bool recompute;
    uint16_t patchBse, veloc, timeFmt, textEncoding;
    int16_t middleC;
};

// Middle C is shown as an octave and stored as its distance from 5, after the shown value is held
// to 3 to 6. So 9 becomes 6 and is stored as 1, and 1 becomes 3 and is stored as -2. A velocity
// scale of 12 is cut to 8.
TEST_F(OptionFields, PreferencesStoreWhatChangedInRange) {
    const PreferenceCase cases[] = {
        {"nothing changed", {1, 5, 4, 3, 0}, false, 1, 4, 3, 0, 0},
        {"only the patch base", {0, 5, 4, 3, 0}, false, 0, 4, 3, 0, 0},
        {"middle C at its limits", {1, 9, 4, 3, 0}, false, 1, 4, 3, 0, 1},
        {"middle C below", {1, 1, 4, 3, 0}, false, 1, 4, 3, 0, -2},
        {"velocity scale", {1, 5, 8, 3, 0}, true, 1, 8, 3, 0, 0},
        {"velocity scale past 8", {1, 5, 12, 3, 0}, true, 1, 8, 3, 0, 0},
        {"time format", {1, 5, 4, 0, 0}, true, 1, 4, 0, 0, 0},
        {"text encoding", {1, 5, 4, 3, 3}, false, 1, 4, 3, 3, 0},
    };
    for (const PreferenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings o;
        SettingsDirty() = false;
        EXPECT_EQ(StorePreferences(o, c.fields), c.recompute);
        EXPECT_EQ(o.patchBse, c.patchBse);
        EXPECT_EQ(o.veloc, c.veloc);
        EXPECT_EQ(o.timeFmt, c.timeFmt);
        EXPECT_EQ(o.textEncoding, c.textEncoding);
        EXPECT_EQ(o.middleC, c.middleC);
        // The row is recognised by its text, so its name in the table and the one here must stay
        // the same. Its fields equal those of default options, which is why it alone leaves the
        // flag clear.
        EXPECT_EQ(SettingsDirty(), std::string(c.name) != "nothing changed");
    }
    const PreferenceFields shown = PreferencesFromSettings(Settings{});
    EXPECT_EQ(shown.middleCShown, 5);
    EXPECT_EQ(shown.timeFormat, 3);
}

TEST_F(OptionFields, PreferencesRecomputeThroughTrackZeroOrANewEmptySong) {
    // A song without notes has no track to mark, so one RedrawAll goes out instead. Once track 0
    // has notes, that track is marked and no RedrawAll follows; AddTrack emptied the log, so the
    // first notice cannot be counted twice.
    RecomputeAfterPreferences(*song);
    EXPECT_EQ(notices.Of(ChangeKind::RedrawAll).size(), 1u);
    AddTrack(0, false);
    RecomputeAfterPreferences(*song);
    EXPECT_TRUE(song->tracks[0].changed);
    EXPECT_TRUE(notices.Of(ChangeKind::RedrawAll).empty());
}

// ---- Note Colours

TEST_F(OptionFields, ColoursAreStoredAsRedPlusGreenAndBlueShifted) {
    StoreNoteColours(options, {Rgb{1, 2, 3}, Rgb{255, 0, 0}, Rgb{0, 0, 255}, Rgb{300, -4, 17}});
    // Each part is held to 0 to 255 before it is packed: {300, -4, 17} becomes {255, 0, 17},
    // stored as 255 + 0 * 256 + 17 * 65536.
    EXPECT_EQ(options.noteClr, (std::array<int32_t, 4>{1 + 2 * 256 + 3 * 65536, 255, 255 * 65536,
                                                       255 + 17 * 65536}));
    EXPECT_TRUE(SettingsDirty());
    // 16711680 is 255 * 65536, so red and green come out as 0.
    EXPECT_EQ(ColourFromStored(16711680), (Rgb{0, 0, 255}));
    EXPECT_EQ(ColourFromStored(StoredColour({10, 20, 30})), (Rgb{10, 20, 30}));
}

// ---- Song Key

TEST_F(OptionFields, SongKeyStoresAListedKeyAndChoosesTheAccidentals) {
    // The rows run in order on one song and build on each other. Key 15 leaves the 9 of the row
    // before it but still stores minor 1; the cancelled row passes minor 0 and yet keeps that 1.
    struct Case {
        std::optional<int> key;
        int minor;
        uint8_t songKey, minorKey;
        NoteNames names;
    } cases[] = {
        {3, 1, 3, 1, NoteNames::Flats},
        {9, 0, 9, 0, NoteNames::Sharps},
        {15, 1, 9, 1, NoteNames::Sharps},            // outside the list: the key stays
        {std::nullopt, 0, 9, 1, NoteNames::Sharps},  // Cancel: only the names
    };
    // A song read from a file without a key of its own has one once a key is stored.
    song->songKeySet = false;
    // Cancelling stores no key, so the flag stays false here. The first row of the table sets it,
    // and it stays set through the cancelled row as well.
    StoreSongKey(*song, std::nullopt, 0);
    EXPECT_FALSE(song->songKeySet);
    for (const Case& c : cases) {
        StoreSongKey(*song, c.key, c.minor);
        EXPECT_TRUE(song->songKeySet);
        EXPECT_EQ(song->songKey, c.songKey);
        EXPECT_EQ(song->minorKey, c.minorKey);
        EXPECT_EQ(song->noteNames, c.names);
    }
}

// ---- WAVE Preparation

TEST_F(OptionFields, WavePrepInBeatsOfTheSongAndTheDefault) {
    AddTrack(0, false);
    AddTrack(1, false);
    AddTrack(2, true);
    song->ticksPerBeat = 96;
    song->wavePrepTime = 200;  // shown in whole beats
    // 200 / 96 gives 2 whole beats and 8 ticks that the dialog does not show.
    EXPECT_EQ(WavePrepFromSong(*song, options).songBeats, 2);

    // The same beats: the song keeps its odd time.
    EXPECT_FALSE(StoreWavePrep(*song, options, {2, 2}));
    // Storing 2 * 96 = 192 would drop those 8 ticks, so the comparison has to be made in beats and
    // an unchanged number must leave the time alone.
    EXPECT_EQ(song->wavePrepTime, 200u);
    EXPECT_FALSE(SettingsDirty());

    // The song's 150 beats are held to 99, which is 9504 ticks, and the default of 0 is raised to
    // 1.
    EXPECT_TRUE(StoreWavePrep(*song, options, {150, 0}));
    EXPECT_EQ(song->wavePrepTime, 99u * 96);
    EXPECT_EQ(options.wavePrep, 1);
    EXPECT_TRUE(SettingsDirty());
    EXPECT_TRUE(song->tracks[0].changed);
    // Track 1 holds plain notes and stays unmarked, while the track with the WAVE event and track
    // 0 are marked.
    EXPECT_FALSE(song->tracks[1].changed);
    EXPECT_TRUE(song->tracks[2].changed);
}

// ---- Record Filter

TEST_F(OptionFields, RecordFilterBoxesFlipTheirBits) {
    // In recFltr a set bit means not recorded, and box n from 0 to 5 owns bit n + 1. The default
    // 100 is 64 + 32 + 4, so unticking notes adds 2 and gives 102, and ticking boxes 1 and 5
    // removes 4 and 64 and leaves 32. Box 6 is kept apart in sysExcl, where 1 means ticked.
    struct Case {
        const char* name;
        std::vector<int> clicks;
        uint8_t recFltr;
        uint16_t sysExcl;
    } cases[] = {
        {"as it was", {}, 100, 0},       {"system exclusive ticked", {6}, 100, 1},
        {"notes unticked", {0}, 102, 0}, {"key pressure and pitch wheel ticked", {1, 5}, 32, 0},
        {"a box twice", {2, 2}, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings o;
        RecordFilterFields fields(o);
        for (const int box : c.clicks) fields.Flip(box);
        fields.Store(o);
        EXPECT_EQ(o.recFltr, c.recFltr);
        EXPECT_EQ(o.sysExcl, c.sysExcl);
    }
    // With the defaults: notes, control and program changes are recorded.
    const RecordFilterFields defaults(options);
    const std::array<bool, 7> ticked = {true, false, true, true, false, false, false};
    for (int box = 0; box < 7; ++box) EXPECT_EQ(defaults.Ticked(box), ticked[box]) << box;
}

// ---- Input Remap

TEST_F(OptionFields, InputRemapStoresTheChannelsOnlyWhenRemapping) {
    InputRemapFields fields = InputRemapFromSettings(options);
    EXPECT_EQ(fields.shown[0], 1);
    EXPECT_EQ(fields.shown[15], 16);
    fields.shown.fill(5);
    // Shown channels count from 1 and stored ones from 0. The 40 is held to 16 and stored as 15,
    // while the fives are stored as 4.
    fields.shown[3] = 40;
    // Modes 0 and 1 store the mode alone: remapCh[1] keeps its default 1, although the fields
    // already say 5.
    for (const int mode : {0, 1}) {
        fields.mode = mode;
        StoreInputRemap(options, fields);
        EXPECT_EQ(options.remap, mode);
        EXPECT_EQ(options.remapCh[1], 1);
        EXPECT_FALSE(RemapFieldsEnabled(mode));
    }
    fields.mode = 2;
    EXPECT_TRUE(RemapFieldsEnabled(2));
    StoreInputRemap(options, fields);
    EXPECT_EQ(options.remapCh[1], 4);
    EXPECT_EQ(options.remapCh[3], 15);
    EXPECT_TRUE(SettingsDirty());
}

// ---- Metronome

TEST_F(OptionFields, MetronomeStoresChannelsAndPortFromZeroInRange) {
    MetronomeFields f = MetronomeFromSettings(options);
    EXPECT_EQ(f.channel1, 10);
    EXPECT_EQ(f.port, 1);
    f = {37, 16, 200, 42, 0, 0, 2, true, 5, 25};
    // The last argument is the number of ports. Channel 16 is stored as 15 and channel 0 is raised
    // to 1 and stored as 0; the velocities are held to 1 to 127 and a count-in of 25 to 20.
    StoreMetronome(options, f, 2);
    EXPECT_EQ(options.metNt1, 37);
    EXPECT_EQ(options.metCh1, 15);
    EXPECT_EQ(options.metVc1, 127);
    EXPECT_EQ(options.metNt2, 42);
    EXPECT_EQ(options.metCh2, 0);
    EXPECT_EQ(options.metVc2, 1);
    EXPECT_EQ(options.metro, 2);
    EXPECT_EQ(options.recOnly, 1);
    EXPECT_EQ(options.metPort, 1);  // two ports: port 2 at most
    EXPECT_EQ(options.countIn, 20);
    StoreMetronome(options, f, 0);  // no ports: still port 1
    EXPECT_EQ(options.metPort, 0);
}

TEST_F(OptionFields, NoteNamesReadAsTheProgramShowsThem) {
    struct Case {
        const char* text;
        // The shift of the shown octaves, as the preferences store it. The key is (octave -
        // middleC) * 12 + semitone: F#3 is 3 * 12 + 6 = 42, and C 4 with a shift of -1 is 5 * 12 =
        // 60. G#-1 would be -4, below the range, so there is no key.
        int16_t middleC;
        std::optional<int> key;
    } cases[] = {
        {"C 5", 0, 60},
        {"c5", 0, 60},
        {"F#3", 0, 42},
        {"Eb4", 0, 51},
        {"C 4", -1, 60},
        {"G#-1", 0, std::nullopt},
        {"C 0", 0, 0},
        {"G10", 0, 127},
        {"H2", 0, std::nullopt},
        {"C", 0, std::nullopt},
        {"C 5x", 0, std::nullopt},
        {" B 2 ", 0, 35},
    };
    for (const Case& c : cases) {
        Settings o;
        o.middleC = c.middleC;
        EXPECT_EQ(ParseNoteName(o, c.text), c.key) << c.text;
    }
}

// ---- Advanced

TEST_F(OptionFields, ClockSourceChoicesClearAndTickTheirBoxes) {
    AdvancedFields f;
    // All four boxes start ticked so that each clearing shows. The calls below work on the fields
    // the call before left.
    f.sendClocks = f.sendStartStop = f.sendSpp = f.respondSpp = true;
    ChooseClockSource(f, 1);
    EXPECT_TRUE(f.waitStart);
    EXPECT_FALSE(f.sendClocks || f.sendStartStop || f.sendSpp);
    EXPECT_TRUE(f.respondSpp);
    ChooseClockSource(f, 0);
    EXPECT_FALSE(f.waitStart);
    EXPECT_FALSE(f.respondSpp);
    // Ticked again because source 1 cleared it; source 2 has to leave it as it is.
    f.sendClocks = true;
    ChooseClockSource(f, 2);
    EXPECT_EQ(f.clockSource, 2);
    EXPECT_TRUE(f.sendClocks);

    f = {4, 5, 9, true, true, true, true, true, false, 2, {1, 2, 3, 4}, 1, true};
    // Ports, start time and frame rate are not part of the reset, so the values just set must come
    // through it.
    ResetAdvancedDefaults(f);
    EXPECT_TRUE(f.chase);
    EXPECT_FALSE(f.waitStart || f.sendClocks || f.sendStartStop || f.sendSpp || f.respondSpp ||
                 f.freewheel);
    EXPECT_EQ(f.clockSource, 0);
    EXPECT_EQ(f.timer, 3);
    EXPECT_EQ(f.thruPort, 4);
    EXPECT_EQ(f.rtPort, 5);
    EXPECT_EQ(f.start, (SmpteTime{1, 2, 3, 4}));
    EXPECT_EQ(f.frameRate, 1);
}

TEST_F(OptionFields, StartTimesAreReadFromTheRightAndBroughtIntoRange) {
    // The last number is the frames, the one before it the seconds, and so on; an empty place
    // counts as 0, so 1::2 is one minute and two frames. Each part is cut to its own limit, the
    // frames by rate: 40 becomes 24 at rate 1, and 29 becomes 23 at rate 0 but stays at rate 2.
    struct Case {
        const char* text;
        int rate;
        const char* shown;
    } cases[] = {
        {"25:70:70.40", 1, "23:59:59.24"},
        {"1:02:03.04", 3, "1:02:03.04"},
        {"5.10", 0, "0:00:05.10"},
        {"7", 3, "0:00:00.07"},
        {"0:0:0.29", 0, "0:00:00.23"},
        {"0:0:0.29", 2, "0:00:00.29"},
        {"", 3, "0:00:00.00"},
        {"1::2", 3, "0:01:00.02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSmpteStart(ParseSmpteStart(c.text, c.rate)), c.shown) << c.text;
}

TEST_F(OptionFields, AdvancedStoresTheOptionsAndOnlyADifferentStartChangesTheSong) {
    AddTrack(0, false);
    AdvancedFields f = AdvancedFromSettings(options, *song);
    EXPECT_EQ(f.start, (SmpteTime{0, 0, 3, 0}));
    EXPECT_EQ(f.frameRate, 3);
    // False means the song is untouched. The options count as changed even so, since a confirmed
    // dialog sets the flag.
    EXPECT_FALSE(StoreAdvanced(options, *song, f, 4));
    EXPECT_FALSE(song->tracks[0].changed);
    EXPECT_TRUE(SettingsDirty());
    // A song is given an offset only by setting one.
    EXPECT_FALSE(song->smpteSet);

    f.thruPort = 9;
    f.rtPort = 2;
    f.timer = 0;
    f.sendClocks = true;
    f.clockSource = 2;
    f.frameRate = 1;  // only the frame rate of the song's start
    EXPECT_TRUE(StoreAdvanced(options, *song, f, 4));
    // With four ports, port 9 is held to 4 and stored as 3.
    EXPECT_EQ(options.thruPort, 3);
    EXPECT_EQ(options.rtPort, 1);
    EXPECT_EQ(options.timer, 1);
    EXPECT_EQ(options.sendClk, 1);
    EXPECT_EQ(options.syncMode, 2);
    // The first byte carries the frame rate above the hour: rate 1 is 1 * 32, plus hour 0, giving
    // 0x20.
    EXPECT_EQ(song->smpteStart, (std::array<uint8_t, 4>{0x20, 0, 3, 0}));
    EXPECT_TRUE(song->smpteSet);
    EXPECT_TRUE(song->tracks[0].changed);
    EXPECT_TRUE(song->songChanged);
}

// ---- Punch In

TEST_F(OptionFields, PunchInStoresFromToAndTheFlagsOnlyWhileInIsNotAfterOut) {
    AddTrack(0, false);
    AddTrack(1, false);
    song->tracks[1].name = "Bass";
    song->tracks[1].punch = 1;
    song->fromTime = 500;
    song->toTime = 100;
    PunchInFields f = PunchInFromSong(*song);
    EXPECT_FALSE(PunchInOkEnabled(f));
    EXPECT_EQ(f.punched, (std::vector<bool>{false, true}));
    EXPECT_EQ(PunchTrackRow(*song, 1), " 1: Bass");
    f.punched = {true, false};
    // In at 500 lies after out at 100, so the store is refused as a whole and the swapped punch
    // flags do not reach the tracks either.
    EXPECT_FALSE(StorePunchIn(*song, f));
    EXPECT_EQ(song->tracks[0].punch, 0);

    // Equal times are allowed.
    f.out = 500;
    EXPECT_TRUE(PunchInOkEnabled(f));
    host.Clear();
    notices.Clear();
    EXPECT_TRUE(StorePunchIn(*song, f));
    // Both tracks are reported, since track 0 gains the flag and track 1 loses it.
    EXPECT_EQ(notices.Of(ChangeKind::TrackChanged),
              (std::vector<SongChange>{SongChange::ForTrack(ChangeKind::TrackChanged, 0),
                                       SongChange::ForTrack(ChangeKind::TrackChanged, 1)}));
    EXPECT_EQ(song->fromTime, 500u);
    EXPECT_EQ(song->toTime, 500u);
    EXPECT_EQ(song->tracks[0].punch, 1);
    EXPECT_EQ(song->tracks[1].punch, 0);
}

}  // namespace
}  // namespace cx
