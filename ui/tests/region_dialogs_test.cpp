// The dialogs of Quantize, Swing, Humanize, Transpose, Transform, Change Channel, Filter
// Channel and Filter Events: their fields' ranges and the fields that follow or enable one
// another, what OK gives, and the Track menu commands that run them on the selected tracks,
// with one Undo restoring every track.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <tuple>
#include <vector>

#include "files/smf_reader.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "song/undo.h"
#include "trackops/track_commands.h"
#include "ui/app/commands.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/frame_window.h"
#include "ui/tests/ui_test_support.h"
#include "ui/trackops/channel_filter_dialogs.h"
#include "ui/trackops/region_commands.h"
#include "ui/trackops/timing_dialogs.h"
#include "ui/trackops/value_dialogs.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;

namespace {

// The dialogs built directly in this file take this timebase, so their expected ticks follow from
// it: 480 is a whole note (4 × 120) and 60 an eighth.
constexpr uint16_t kTimebase = 120;

// setText replaces the whole text and emits textChanged, but neither textEdited nor
// editingFinished. A dialog therefore has to react to the bare change of text, and out-of-range
// text is still in the field when Values() is read.
void Type(const SpinField& field, const QString& text) {
    field.edit->setText(text);
}

// Notes, key pressure and controllers on channels 1 and 3 (0 and 2 in the status), a tempo
// and a text: every operation finds something to change.
std::vector<Event> FixtureEvents(uint8_t key) {
    // No time after the first is a multiple of 60, so quantizing to 60 ticks has something to
    // move. The notes lie at key, key + 4 and key + 7, which makes the tracks differ when each
    // gets its own key.
    return {
        Event{0, kTypeTempo, 0, 0, 0, 12000},
        Event{10, 0x90, key, 100, 0, 50},
        Event{10, 0xA0, key, 40, 0, 0},
        Event{65, 0xB0, 7, 90, 0, 0},
        Event{70, 0xB0, 10, 64, 0, 0},
        Event{130, 0x92, static_cast<uint8_t>(key + 4), 80, 0, 100},
        Event{200, 0xE2, 0, 64, 0, 0},
        Event{250, 0x90, static_cast<uint8_t>(key + 7), 60, 0, 30},
    };
}

// Gives tracks 0 to 2 the fixture with keys from 60, 61 and 62. The callback returns false as soon
// as one reservation fails.
bool WriteFixture(const std::string& path) {
    return testing::SaveSongMadeBy(path, [](Song& song) {
        for (int t = 0; t < 3; ++t) {
            const std::vector<Event> events = FixtureEvents(static_cast<uint8_t>(60 + t));
            // The room must be reserved before noteData() is used, because the copy below writes
            // straight into that storage and does not grow it.
            if (ReserveNotes(song, t, static_cast<int64_t>(events.size())) != 0) return false;
            std::copy(events.begin(), events.end(), song.tracks[t].noteData());
            song.tracks[t].noteCount = static_cast<uint32_t>(events.size());
            MarkTrackChanged(song, t, true);
        }
        return true;
    });
}

using EventFields = std::tuple<uint32_t, uint8_t, uint8_t, uint8_t, uint8_t, uint32_t>;

// Copies the fields into tuples, which compare member by member and stay as they were when a later
// command or Undo rewrites the track. A snapshot taken before an edit can thus be compared after
// it.
std::vector<EventFields> EventsOf(Song& song, int track) {
    const Event* e = LockNotes(song, track, false);
    std::vector<EventFields> fields;
    for (uint32_t i = 0; i < song.tracks[track].noteCount; ++i)
        fields.emplace_back(e[i].time, e[i].status, e[i].data1, e[i].data2, e[i].flags, e[i].value);
    return fields;
}

// A program on the fixture with tracks 1 and 2 selected, and a second copy of the song read
// from the same file, on which the expected result is made by calling the operation itself.
struct Bench {
    // The order matters: the file must exist before the program opens it, and the tracks are
    // chosen before a command runs. On a failure the constructor returns early with commands still
    // null, so each test checks ok before it uses anything else.
    Bench() {
        path = QDir(program.Folder()).filePath(QStringLiteral("ops.mid")).toStdString();
        ok = WriteFixture(path) && program.Start(path);
        if (!ok) return;
        // Track 1 becomes current through a notice, as in the running program, and is selected
        // along with it. Only track 2 needs its flag set by hand, and track 0 stays out as the
        // control.
        Notify(program.Frame().CurrentSong(), SongChange::ForTrack(ChangeKind::CurrentTrack, 1));
        S().tracks[2].selected = 1;
        commands = &AttachRegionCommands(program.Frame());
        // Loaded from the file instead of copied from the program's song, so the two share no
        // storage and start with equal events.
        expected = LoadSong(path);
        ok = expected != nullptr;
    }
    Song& S() { return program.Frame().CurrentSong(); }
    // Returns null when the file can't be opened; OpenSong reports success as 0.
    std::unique_ptr<Song> LoadSong(const std::string& file) {
        auto song = std::make_unique<Song>();
        if (OpenSong(*song, file) != 0) return nullptr;
        return song;
    }

    TestProgram program;
    std::string path;
    // Refers to the object AttachRegionCommands returned. The bench does not delete it, and it
    // stays null if the start failed.
    RegionCommands* commands = nullptr;
    std::unique_ptr<Song> expected;
    bool ok = false;
};

// One command as the user runs it: what is typed into its dialog, and the same operation
// called directly with the values that should reach it.
struct CommandCase {
    // Shown as the message of a failing check, since one test function runs through all the cases.
    const char* name;
    int command;
    std::function<void(CXRegionDialog&)> fill;
    // Receives the track numbers explicitly, whereas the command has to find them from the
    // selection. Equal results therefore also show that the command picked the right tracks.
    std::function<void(Song&, const std::vector<int>&)> operation;
};

// Wraps a filler for one dialog class as a filler for the base class, so that all cases fit one
// table. The cast gives null for another class and is dereferenced at once, so Dialog must be the
// class its command opens. The filler is captured by copy because the wrapper outlives the
// argument.
template <typename Dialog>
std::function<void(CXRegionDialog&)> Fill(std::function<void(Dialog&)> fill) {
    return [fill](CXRegionDialog& dialog) { fill(*qobject_cast<Dialog*>(&dialog)); };
}

// In each case the values in the direct call must be the typed ones plus the defaults of the
// fields left alone. Changing a dialog's defaults can therefore break a case whose typed values
// are still right.
std::vector<CommandCase> CommandCases() {
    using R = OperationRegion;
    return {
        {"quantize", CmdQuantize, Fill<CXQuantizeDialog>([](CXQuantizeDialog& d) {
             Type(d.Ticks(), "60");
             Type(d.Accuracy(), "50");
             // The button with id 1 must stand for LengthRule::Aligned, the value in the direct
             // call below.
             d.Lengths()->button(1)->click();
         }),
         [](Song& s, const std::vector<int>& t) {
             Quantize(s, t, R::EntireTracks, {60, 50, LengthRule::Aligned});
         }},
        {"swing", CmdSwing, Fill<CXSwingDialog>([](CXSwingDialog& d) {
             Type(d.Percentage(), "60");
             // The box starts checked, so it has to be cleared to give the false below. The ticks
             // are not typed: the 120 in the direct call is the dialog's default, a quarter note.
             d.Durations()->setChecked(false);
         }),
         [](Song& s, const std::vector<int>& t) {
             Swing(s, t, R::EntireTracks, {60, 120, false});
         }},
        {"humanize", CmdHumanize, Fill<CXHumanizeDialog>([](CXHumanizeDialog& d) {
             Type(d.StartTime(), "10");
             Type(d.Velocity(), "20");
             Type(d.Length(), "5");
         }),
         [](Song& s, const std::vector<int>& t) {
             // Both sides must draw the same random numbers, in the same order, from a generator
             // in its starting state. This holds because the case runs in a program of its own,
             // where nothing has drawn from the generator yet.
             HumanizeRandom first;  // the program's generator, fresh from its start
             Humanize(s, t, R::EntireTracks, {10, 20, 5}, first);
         }},
        {"transpose in key", CmdTranspose, Fill<CXTransposeDialog>([](CXTransposeDialog& d) {
             // The mode is switched first because the key list and the tones field are disabled in
             // the default mode. The semitones stay untouched, hence the 0 in the parameters
             // below.
             d.KeyMode()->click();
             d.Key()->setCurrentIndex(8);
             Type(d.Tones(), "2");
         }),
         [](Song& s, const std::vector<int>& t) {
             Transpose(s, t, R::EntireTracks, {TransposeMode::InKey, 0, 2, 8});
         }},
        {"transform controller", CmdTransform, Fill<CXTransformDialog>([](CXTransformDialog& d) {
             // List positions double as values here: entry 2 must be TransformKind::ControlChange,
             // and entry 7 of the controller list controller number 7, which the fixture has at
             // tick 65.
             d.Kind()->setCurrentIndex(2);
             d.Controller()->setCurrentIndex(7);
             Type(d.Amount(), "-10");
             Type(d.Multiplier(), "3");
             Type(d.Divisor(), "2");
         }),
         [](Song& s, const std::vector<int>& t) {
             Transform(s, t, R::EntireTracks, {TransformKind::ControlChange, 7, -10, 3, 2});
         }},
        {"change channel", CmdChangeChannel,
         Fill<CXChangeChannelDialog>([](CXChangeChannelDialog& d) {
             // Dialog and parameters both count channels from 1, while the status byte counts from
             // 0. From 3 through 3 thus takes in the fixture's 0x92 and 0xE2 events and leaves its
             // channel 1 events out.
             Type(d.NewChannel(), "10");
             Type(d.From(), "3");
             Type(d.Through(), "3");
         }),
         [](Song& s, const std::vector<int>& t) {
             ChangeChannel(s, t, R::EntireTracks, {10, 3, 3});
         }},
        {"filter channel", CmdFilterChannel,
         Fill<CXFilterChannelDialog>([](CXFilterChannelDialog& d) {
             // The range covers the fixture's channel 1 events but not those on channel 3, so both
             // sides of the limit occur in every track.
             Type(d.From(), "1");
             Type(d.Through(), "2");
         }),
         [](Song& s, const std::vector<int>& t) { FilterChannel(s, t, R::EntireTracks, 1, 2); }},
        {"filter events", CmdFilterEvents, Fill<CXFilterEventsDialog>([](CXFilterEventsDialog& d) {
             // The two boxes must arrive as one combined set of bits. Controller 10 matches the
             // event at tick 70 but not controller 7 at tick 65, and the note field left empty has
             // to arrive as kAnyNote.
             d.Box(kFilterControl)->setChecked(true);
             Type(d.Controller(), "10");
             d.Box(kFilterTempo)->setChecked(true);
         }),
         [](Song& s, const std::vector<int>& t) {
             FilterEvents(s, t, R::EntireTracks, {kFilterControl | kFilterTempo, kAnyNote, 10});
         }},
    };
}

}  // namespace

// The tests come in two groups. The first four run commands in a whole program through Bench, with
// runDialog standing in for the user. The others build dialogs directly, without showing them, and
// read their controls and Values(). Qt Test calls each private slot as a test, and a failing check
// returns from that slot at once.
class RegionDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs each command through its dialog and compares the program's song with the second song,
    // on which the operation was called directly. One Undo must then bring back the snapshot taken
    // at the start.
    void EveryCommandRunsItsOperationOnTheSelectedTracksAndUndoRestoresThem() {
        for (const CommandCase& c : CommandCases()) {
            // A new program for each case: selection, remembered values, undo steps and the random
            // generator start afresh, so the order of the cases doesn't matter.
            Bench b;
            QVERIFY(b.ok);
            const std::vector<std::vector<EventFields>> before = {
                EventsOf(b.S(), 0), EventsOf(b.S(), 1), EventsOf(b.S(), 2)};
            // The enabled state of the actions is brought up to date here, so it is read only
            // after this call.
            b.program.Frame().UpdateMenus();
            QVERIFY2(b.program.Frame().Action(c.command)->isEnabled(), c.name);
            // The check can't be made inside the callback, because QVERIFY returns without a value
            // and the callback must return a bool. The state is carried out and checked after the
            // command.
            bool okEnabled = false;
            // Takes the place of showing the dialog: true stands for OK and false for Cancel. The
            // fields are filled while the dialog exists, that is, during the call.
            b.commands->runDialog = [&](CXRegionDialog& dialog) {
                c.fill(dialog);
                okEnabled = dialog.OkButton()->isEnabled();
                return true;
            };
            b.program.Frame().Command(c.command);
            QVERIFY2(okEnabled, c.name);
            c.operation(*b.expected, {1, 2});
            // Track 0 is compared too, although the operation wasn't given it, so a command that
            // touched an unselected track would fail here.
            for (int t = 0; t < 3; ++t)
                QVERIFY2(EventsOf(b.S(), t) == EventsOf(*b.expected, t), c.name);
            // Without this check a command and an operation that both did nothing would count as
            // equal.
            QVERIFY2(EventsOf(b.S(), 1) != before[1], c.name);
            // A single Undo has to cover tracks 1 and 2 together; a separate undo step for each
            // track would leave one of them changed.
            b.program.Frame().Command(CmdUndo);
            for (int t = 0; t < 3; ++t) QVERIFY2(EventsOf(b.S(), t) == before[t], c.name);
        }
    }

    void ACancelledDialogChangesNothingAndLeavesNothingToUndo() {
        Bench b;
        QVERIFY(b.ok);
        // Empties the undo list first, so that anything available afterwards can come only from
        // the cancelled command.
        UndoClear(b.S());
        b.commands->runDialog = [](CXRegionDialog& dialog) {
            // Changes a value before cancelling. Without that, the region check below would pass
            // even if Cancel stored the dialog's values.
            dialog.RegionBox()->setCurrentIndex(1);
            return false;
        };
        b.program.Frame().Command(CmdTranspose);
        QVERIFY(!UndoAvailable(b.S()));
        QCOMPARE(b.commands->parameters.region, OperationRegion::EntireTracks);
    }

    // Covers two kinds of memory: the region and the controller number are shared between
    // different dialogs, while the ticks come back in Quantize itself.
    void TheRegionAndTheValuesAreKeptForTheNextUse() {
        Bench b;
        QVERIFY(b.ok);
        // Quantize stores "Inside From/To Times"; Swing then offers it, and Quantize its ticks.
        b.commands->runDialog = [](CXRegionDialog& dialog) {
            dialog.RegionBox()->setCurrentIndex(1);
            Type(qobject_cast<CXQuantizeDialog*>(&dialog)->Ticks(), "45");
            return true;
        };
        b.program.Frame().Command(CmdQuantize);
        // No list entry has index -1, so the comparison with 1 fails if the dialog never opens.
        int offered = -1;
        QString ticks;
        // Serves both Swing and Quantize. The cast gives null for Swing, so the ticks are read
        // from Quantize alone. Returning false cancels, so that looking at the values doesn't
        // store anything.
        b.commands->runDialog = [&](CXRegionDialog& dialog) {
            offered = dialog.RegionBox()->currentIndex();
            if (auto* quantize = qobject_cast<CXQuantizeDialog*>(&dialog))
                ticks = quantize->Ticks().edit->text();
            return false;
        };
        b.program.Frame().Command(CmdSwing);
        QCOMPARE(offered, 1);
        b.program.Frame().Command(CmdQuantize);
        QCOMPARE(ticks, QString("45"));
        // The controller number chosen in Transform is offered by Filter Events.
        b.commands->runDialog = [](CXRegionDialog& dialog) {
            // The entry's position is the controller number, so index 64 has to come back as the
            // text "64" in Filter Events.
            qobject_cast<CXTransformDialog*>(&dialog)->Controller()->setCurrentIndex(64);
            return true;
        };
        b.program.Frame().Command(CmdTransform);
        b.commands->runDialog = [&](CXRegionDialog& dialog) {
            // The variable used for the ticks above now takes the controller text. It held "45",
            // so the check for "64" can't pass on the old value.
            ticks = qobject_cast<CXFilterEventsDialog*>(&dialog)->Controller().edit->text();
            return false;
        };
        b.program.Frame().Command(CmdFilterEvents);
        QCOMPARE(ticks, QString("64"));
    }

    // Goes through three states: tracks selected and idle, selected but busy, and idle with
    // nothing selected. Only the first may enable the items. Each change is followed by
    // UpdateMenus before the actions are read.
    void TheTrackItemsFollowTheSelectionAndTheBusyState() {
        Bench b;
        QVERIFY(b.ok);
        CXFrame& frame = b.program.Frame();
        const int ids[] = {CmdQuantize,  CmdSwing,         CmdHumanize,      CmdTranspose,
                           CmdTransform, CmdChangeChannel, CmdFilterChannel, CmdFilterEvents};
        frame.UpdateMenus();
        for (const int id : ids) QVERIFY(frame.Action(id)->isEnabled());
        frame.SetMidiBusy(true);
        frame.UpdateMenus();
        for (const int id : ids) QVERIFY(!frame.Action(id)->isEnabled());
        // Busy is switched off again before the selection is cleared, so that the missing
        // selection alone accounts for the disabled items that follow.
        frame.SetMidiBusy(false);
        for (int t = 0; t < b.S().trackCount; ++t) b.S().tracks[t].selected = 0;
        frame.UpdateMenus();
        for (const int id : ids) QVERIFY(!frame.Action(id)->isEnabled());
        // Without a selected track no dialog opens, even from the keyboard.
        bool shown = false;
        // The assignment is also the result: it records that a dialog was opened and answers OK.
        b.commands->runDialog = [&](CXRegionDialog&) { return shown = true; };
        // Runs the command directly instead of triggering its action, which Qt would ignore while
        // disabled. The refusal must therefore come from the command's own path.
        frame.Command(CmdQuantize);
        QVERIFY(!shown);
    }

    // Entry n of the list stands for 480 / 2^n ticks at this timebase: 0 is 480, 2 is 120, 3 is 60
    // and 4 is 30. The link works both ways, from list to ticks and from ticks to list.
    void QuantizeAndSwingFollowTheirNoteLists() {
        CXQuantizeDialog quantize(kTimebase, QuantizeDefaults(kTimebase),
                                  OperationRegion::EntireTracks);
        QCOMPARE(quantize.NoteList()->currentIndex(), 3);  // 60 ticks: an eighth note
        QCOMPARE(quantize.windowTitle(), QString("Track Quantize"));
        quantize.NoteList()->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the test sends it itself.
        emit quantize.NoteList()->activated(0);
        QCOMPARE(quantize.Ticks().edit->text(), QString("480"));
        Type(quantize.Ticks(), "61");
        // No note length has 61 ticks, so the list shows no entry instead of the nearest one.
        QCOMPARE(quantize.NoteList()->currentIndex(), -1);
        Type(quantize.Ticks(), "30");
        QCOMPARE(quantize.NoteList()->currentIndex(), 4);
        QVERIFY(quantize.findChild<QLabel*>() != nullptr);
        bool timebaseLine = false;
        for (const QLabel* label : quantize.findChildren<QLabel*>())
            timebaseLine = timebaseLine || label->text() == "There are 120 ticks per beat";
        QVERIFY(timebaseLine);

        CXSwingDialog swing(kTimebase, SwingDefaults(kTimebase), OperationRegion::EntireTracks);
        QCOMPARE(swing.NoteList()->currentIndex(), 2);  // 120 ticks: a quarter note
        // The list itself still stands at entry 2, so the ticks must come from the index the
        // signal carries. 480 / 64 is 7.5, and the fraction is dropped.
        emit swing.NoteList()->activated(6);
        QCOMPARE(swing.Ticks().edit->text(), QString("7"));  // 480 / 64
        QVERIFY(swing.Durations()->isChecked());
    }

    // Each field brought into its range by the control, and what OK stores from it.
    void FieldsKeepToTheirRanges() {
        // Each row types a value just outside or well beyond a limit and names the limit it must
        // become. Quantize allows no less than 2 ticks but Swing allows 1; both end at 480, four
        // beats, and Humanize's start time ends at 120, one beat.
        const struct {
            const char* field;
            const char* typed;
            int stored;
        } kCases[] = {
            {"quantize ticks", "1", 2},      {"quantize ticks", "9999", 480},
            {"quantize accuracy", "0", 1},   {"quantize accuracy", "101", 100},
            {"swing percentage", "10", 25},  {"swing percentage", "90", 75},
            {"swing ticks", "0", 1},         {"swing ticks", "481", 480},
            {"humanize start", "121", 120},  {"humanize velocity", "128", 127},
            {"humanize length", "-1", 0},    {"semitones", "-128", -127},
            {"semitones", "128", 127},       {"tones", "81", 80},
            {"tones", "-81", -80},           {"multiplier", "10000", 9999},
            {"multiplier", "-10000", -9999}, {"divisor", "0", 1},
            {"new channel", "17", 16},       {"from channel", "0", 1},
        };
        Song song;
        // The dialogs are built anew for each row, so no text from an earlier row remains in any
        // field.
        for (const auto& c : kCases) {
            const QString field = c.field;
            const OperationRegion all = OperationRegion::EntireTracks;
            CXQuantizeDialog quantize(kTimebase, QuantizeDefaults(kTimebase), all);
            CXSwingDialog swing(kTimebase, SwingDefaults(kTimebase), all);
            CXHumanizeDialog humanize(kTimebase, {}, all);
            CXTransposeDialog transpose({}, all);
            CXTransformDialog transform(song, {}, all);
            CXChangeChannelDialog channel({}, all);
            // Pairs each field with a reader for the one member of Values() it feeds. The readers
            // capture the dialogs by reference, so the table is good only within this pass of the
            // loop.
            const std::pair<const char*, std::pair<SpinField, std::function<int()>>> fields[] = {
                {"quantize ticks", {quantize.Ticks(), [&] { return quantize.Values().interval; }}},
                {"quantize accuracy",
                 {quantize.Accuracy(), [&] { return quantize.Values().accuracy; }}},
                {"swing percentage",
                 {swing.Percentage(), [&] { return swing.Values().percentage; }}},
                {"swing ticks", {swing.Ticks(), [&] { return swing.Values().interval; }}},
                {"humanize start",
                 {humanize.StartTime(), [&] { return humanize.Values().startTime; }}},
                {"humanize velocity",
                 {humanize.Velocity(), [&] { return humanize.Values().velocity; }}},
                {"humanize length", {humanize.Length(), [&] { return humanize.Values().length; }}},
                {"semitones",
                 {transpose.Semitones(), [&] { return transpose.Values().semitones; }}},
                {"tones", {transpose.Tones(), [&] { return transpose.Values().tones; }}},
                {"multiplier",
                 {transform.Multiplier(), [&] { return transform.Values().multiplier; }}},
                {"divisor", {transform.Divisor(), [&] { return transform.Values().divisor; }}},
                {"new channel",
                 {channel.NewChannel(), [&] { return channel.Values().newChannel; }}},
                {"from channel", {channel.From(), [&] { return channel.Values().from; }}},
            };
            // Counts the table entries that fit the row. A misspelled field name would match none
            // and otherwise pass without testing anything.
            int matched = 0;
            for (const auto& [name, entry] : fields) {
                if (field != name) continue;
                ++matched;
                Type(entry.first, c.typed);
                // Values() is read without pressing OK. It must limit the field even when its mode
                // isn't chosen, as with the tones, which are tested in the default semitone mode.
                QCOMPARE(entry.second(), c.stored);
            }
            QCOMPARE(matched, 1);
        }
    }

    // OK depends only on the field of the chosen mode. The bad text "x" in the tones does no harm
    // until the mode is switched, and the "abc" left in the semitones does none afterwards.
    void TransposeEnablesTheFieldsOfItsMode() {
        TransposeParams p;
        p.key = 3;
        CXTransposeDialog d(p, OperationRegion::EntireTracks);
        QCOMPARE(d.Key()->currentIndex(), 3);
        QVERIFY(d.Semitones().edit->isEnabled());
        QVERIFY(!d.Tones().edit->isEnabled() && !d.Key()->isEnabled());
        Type(d.Tones(), "x");  // not the chosen mode's field: OK stays
        QVERIFY(d.OkButton()->isEnabled());
        Type(d.Semitones(), "abc");
        QVERIFY(!d.OkButton()->isEnabled());
        d.KeyMode()->click();
        QVERIFY(!d.Semitones().edit->isEnabled());
        QVERIFY(d.Tones().edit->isEnabled() && d.Key()->isEnabled());
        // The "x" typed earlier is still in the tones field, which now counts, so switching the
        // mode alone has to disable OK.
        QVERIFY(!d.OkButton()->isEnabled());
        Type(d.Tones(), "-3");
        QVERIFY(d.OkButton()->isEnabled());
        QCOMPARE(d.Values().mode, TransposeMode::InKey);
        QCOMPARE(d.Values().tones, -3);
    }

    void TransformReadsTheAmountInTheFormOfItsKind() {
        Song song;
        TransformParams p;
        p.amount = 5;
        CXTransformDialog d(song, p, OperationRegion::EntireTracks);
        QCOMPARE(d.Amount().edit->text(), QString("5"));
        QVERIFY(!d.Controller()->isEnabled());
        // The dialog is never shown, so isVisible() would be false for every child. isHidden()
        // tells whether the label itself was hidden.
        QVERIFY(d.ControllerLabel()->isHidden());
        // The form depends on the kind. Tempo digits after the point are a count of hundredths, so
        // "1.5" is 100 + 5 = 105 and "-2.50" is -250. Among the times, "/8" is an eighth of 480,
        // or 60, and "1:030" is one beat and 30 ticks, or 150. The amount in an unreadable row is
        // never compared.
        const struct {
            TransformKind kind;
            const char* typed;
            bool readable;
            int32_t amount;
        } kCases[] = {
            {TransformKind::NoteVelocity, "-12", true, -12},
            {TransformKind::NoteVelocity, "1.5", false, 0},
            {TransformKind::SongTempo, "1.5", true, 105},
            {TransformKind::SongTempo, "-2.50", true, -250},
            {TransformKind::EventStartingTime, "/8", true, 60},
            {TransformKind::NoteLength, "1:030", true, 150},
            {TransformKind::NoteLength, "abc", false, 0},
        };
        for (const auto& c : kCases) {
            d.Kind()->setCurrentIndex(static_cast<int>(c.kind));
            // Sent for each row, even when the kind repeats. The second row picks velocity again
            // after -12 was typed, so the check for 0 covers that case as well.
            emit d.Kind()->activated(static_cast<int>(c.kind));
            // Another kind starts again from nothing to add.
            QCOMPARE(d.Values().amount, 0);
            Type(d.Amount(), c.typed);
            QCOMPARE(d.OkButton()->isEnabled(), c.readable);
            if (c.readable) QCOMPARE(d.Values().amount, c.amount);
        }
        d.Kind()->setCurrentIndex(static_cast<int>(TransformKind::SongTempo));
        emit d.Kind()->activated(static_cast<int>(TransformKind::SongTempo));
        Type(d.Amount(), "1.05");
        // A click near the top edge of the spin button steps upward, here from 105 to 106
        // hundredths.
        QTest::mouseClick(d.Amount().spin, Qt::LeftButton, {},
                          QPoint(d.Amount().spin->width() / 2, 3));
        QCOMPARE(d.Amount().edit->text(), QString("1.06"));  // one step is a hundredth
        emit d.Kind()->activated(static_cast<int>(TransformKind::ControlChange));
        d.Kind()->setCurrentIndex(static_cast<int>(TransformKind::ControlChange));
        emit d.Kind()->activated(static_cast<int>(TransformKind::ControlChange));
        QVERIFY(d.Controller()->isEnabled());
        QVERIFY(!d.ControllerLabel()->isHidden());
        QCOMPARE(d.Controller()->itemText(7), QString("7: Volume"));
        // Empty text is unreadable and blocks OK, unlike the number 0, which is readable and
        // raised to 1.
        Type(d.Divisor(), "");
        QVERIFY(!d.OkButton()->isEnabled());
    }

    void ChannelDialogsNeedTheThroughChannelNotBelowTheFirst() {
        CXChangeChannelDialog change({1, 1, 16}, OperationRegion::EntireTracks);
        CXFilterChannelDialog filter({1, 1, 16}, OperationRegion::EntireTracks);
        // Equal channels are a valid range of one channel; a through channel below the first or
        // text that isn't a number disables OK.
        const struct {
            const char* from;
            const char* through;
            bool ok;
        } kCases[] = {{"1", "16", true}, {"5", "5", true}, {"6", "5", false}, {"x", "5", false}};
        // OK is read only after both fields are typed, since in between the pair is a mix of two
        // rows.
        for (const auto& c : kCases) {
            Type(change.From(), c.from);
            Type(change.Through(), c.through);
            QCOMPARE(change.OkButton()->isEnabled(), c.ok);
            Type(filter.From(), c.from);
            Type(filter.Through(), c.through);
            QCOMPARE(filter.OkButton()->isEnabled(), c.ok);
        }
    }

    void FilterEventsNeedsABoxAndReadsItsNoteAndController() {
        Song song;
        FilterEventsParams p;
        // "Any controller" has no number of its own to show, so the field must come up empty.
        p.controller = kAnyController;
        CXFilterEventsDialog d(song, p, OperationRegion::EntireTracks);
        QVERIFY(!d.OkButton()->isEnabled());
        QVERIFY(!d.Note().edit->isEnabled() && !d.Controller().edit->isEnabled());
        QCOMPARE(d.Controller().edit->text(), QString());
        d.Box(kFilterKeyPressure)->setChecked(true);
        QVERIFY(d.OkButton()->isEnabled());
        QVERIFY(d.Note().edit->isEnabled() && !d.Controller().edit->isEnabled());
        QCOMPARE(d.Values().keyPressureNote, kAnyNote);  // an empty note field is any note
        QCOMPARE(d.Values().controller, kAnyController);
        // The name is taken from the program's own formatting, so the test doesn't depend on how
        // the key is spelled. It must read back as 61, in lower case too.
        const QString c4 = QString::fromStdString(FormatKey(song, 61));
        const struct {
            QString typed;
            bool ok;
            int note;
        } kCases[] = {{c4, true, 61},
                      {c4.toLower(), true, 61},
                      {"64", true, 64},
                      {"H9", false, 0},
                      {"", true, kAnyNote}};
        for (const auto& c : kCases) {
            Type(d.Note(), c.typed);
            QCOMPARE(d.OkButton()->isEnabled(), c.ok);
            if (c.ok) QCOMPARE(d.Values().keyPressureNote, c.note);
        }
        Type(d.Note(), "60");
        // The field held a number, but after one step up it shows the key's name, so the step also
        // changes how the value is written.
        QTest::mouseClick(d.Note().spin, Qt::LeftButton, {}, QPoint(d.Note().spin->width() / 2, 3));
        QCOMPARE(d.Note().edit->text(), QString::fromStdString(FormatKey(song, 61)));
        d.Box(kFilterControl)->setChecked(true);
        // Above the range the number is lowered to 127 instead of being refused.
        Type(d.Controller(), "200");
        QCOMPARE(d.Values().controller, 127);
        QCOMPARE(d.Values().types, uint16_t{kFilterKeyPressure | kFilterControl});
        // With both boxes cleared OK goes off again, although the note and controller fields still
        // hold readable text.
        d.Box(kFilterKeyPressure)->setChecked(false);
        d.Box(kFilterControl)->setChecked(false);
        QVERIFY(!d.OkButton()->isEnabled());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(RegionDialogsTest)
#include "region_dialogs_test.moc"
