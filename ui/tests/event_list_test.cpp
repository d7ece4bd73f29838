// The Event List: its rows, keyboard and mouse selection on a 100-event track, following the
// song position, the edit dialog of each event type (a field changed, Ok, the event as
// expected, Undo back), bad input in the system-exclusive dialog, search, insert and delete,
// and the Edit and Event menus while it is active.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <cstring>
#include <functional>
#include <string>

#include "patches/patch_names.h"
#include "song/clipboard.h"
#include "song/song.h"
#include "song/undo.h"
#include "trackops/testing/hex_track.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/controls/shared_fonts.h"
#include "ui/controls/spin_button.h"
#include "ui/eventlist/event_dialogs.h"
#include "ui/eventlist/event_list_window.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"
#include "ui/tests/ui_test_support.h"
#include "ui/trackops/overview_dialogs.h"

using namespace cx;
using namespace cx::ui;
using cx::testing::HexTrackOf;
using cx::testing::LoadHexTrack;
using cx::ui::testing::TestProgram;

namespace {

// 100 notes, one every 60 ticks (hex 3C), on channel 1.
std::string HundredNotes() {
    std::string text;
    char item[48];
    for (int i = 0; i < 100; ++i) {
        // Times and keys are written in hex, and the keys run from 36 to 75 before they repeat.
        // Event 10 becomes "258/90 2E 40 3B,": time 600, key 46. The last number is the length
        // less one tick, so 3B (59) means 60 ticks and each note ends where the next begins.
        std::snprintf(item, sizeof item, "%X/90 %X 40 3B,", i * 60, 36 + i % 40);
        text += item;
    }
    return text;
}

// One event of every type with a dialog; the text and the system exclusive get their bytes.
constexpr const char* kAllTypes =
    "0/0 0 0 2EE0, 0/10 3 2 0, 0/20 5 0 0, 0/F0 F0 0 0, 1E0/90 3C 40 77, 1E0/A1 3C 20 0, "
    "1E0/B2 7 64 0, 1E0/C3 5 FF 0, 1E0/D4 30 0 0, 1E0/E5 0 40 0";

// A started program with its Event List in front. Track 0 gets a single tempo, and track 1 gets
// the events under test and is made current. Message boxes are answered without a user and their
// texts kept in order, so a test can check boxes.back() after a command.
struct Bench {
    explicit Bench(const std::string& track = HundredNotes()) {
        ok = program.Start();
        if (!ok) return;
        list = qobject_cast<CXEventList*>(Frame().Child(EditorWindow::EventList));
        ok = list != nullptr;
        Song& s = S();
        LoadHexTrack(s, 0, "0/0 0 0 2EE0");
        LoadHexTrack(s, 1, track);
        // The song notice goes first, so the windows know the newly loaded tracks before track 1
        // is made the current one.
        Notify(S(), SongChange::Song(false));
        Notify(S(), SongChange::ForTrack(ChangeKind::CurrentTrack, 1));
        Frame().ActivateChild(EditorWindow::EventList);
        list->showMaximized();
        QCoreApplication::processEvents();
        // Yes/No questions are answered from sayNo at the moment they are asked, so a test can
        // change the answer between two edits. Other boxes get Ok.
        program.program->Host().SetBoxHandler([this](BoxKind kind, const std::string& text) {
            boxes.push_back(text);
            if (kind != BoxKind::YesNo) return BoxAnswer::Ok;
            return sayNo ? BoxAnswer::No : BoxAnswer::Yes;
        });
    }
    CXFrame& Frame() { return program.Frame(); }
    Song& S() { return Frame().CurrentSong(); }
    EventListView& View() { return list->View(); }
    void Command(int id) { Frame().Command(id); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&View(), static_cast<Qt::Key>(key), mods);
    }
    void Click(int64_t row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Aims at the middle of the row, counted from the row at the top of the window. The row
        // must be in view: one above the top gives a negative y, and the view isn't scrolled to
        // reach it.
        const int y = static_cast<int>(row - View().TopRow()) * LineHeight() + LineHeight() / 2;
        QTest::mouseClick(View().viewport(), Qt::LeftButton, mods, QPoint(20, y));
    }
    // The selected rows as "first-last" runs.
    std::string Selected() {
        std::string out;
        const Track& t = S().Current();
        for (uint32_t i = 0; i < t.noteCount; ++i) {
            if (!t.noteData()[i].Selected()) continue;
            // j runs on to the last selected row of this run, and i then jumps there so that the
            // run is written once. Rows 2, 3, 4 and 7 give "2-4,7"; no selection gives an empty
            // string.
            uint32_t j = i;
            while (j + 1 < t.noteCount && t.noteData()[j + 1].Selected()) ++j;
            if (!out.empty()) out += ",";
            out += std::to_string(i) + (j > i ? "-" + std::to_string(j) : "");
            i = j;
        }
        return out;
    }
    // Stores the bytes in a block belonging to track 1 and puts its handle in the event's value.
    // The change is wrapped in an undo step of its own, so tests call this before the edit whose
    // Undo they check. The index must lie within the track, as it isn't checked here.
    void SetLong(uint32_t index, const std::vector<uint8_t>& bytes) {
        Song& s = S();
        UndoBegin(s, true);
        Event* e = LockNotes(s, 1, true);
        const LongHandle h = AllocLong(s, 1, static_cast<uint32_t>(bytes.size()));
        std::memcpy(LockLong(s, 1, h), bytes.data(), bytes.size());
        e[index].value = h;
        UnlockNotes(s, 1, true);
        UndoEnd(s);
    }
    // Edits the event at `row` with the dialog filled by `fill`; true when it was accepted.
    bool EditWith(int64_t row, const std::function<void(QDialog&)>& fill) {
        // The command edits what is selected, so exactly this row is selected first; with several
        // rows it would open the group dialog instead.
        View().SelectOnly(row, false);
        bool accepted = false;
        list->runDialog = [&](QDialog& dialog) {
            fill(dialog);
            dialog.accept();
            // The dialog may refuse its input and stay open, so the outcome is read from result()
            // after accept() and not assumed. Returning false lets the command go on as if the
            // dialog had been cancelled.
            accepted = dialog.result() == QDialog::Accepted;
            return accepted;
        };
        Command(CmdEventEdit);
        // The callback holds references to fill and accepted, which end with this call, so it must
        // not stay behind.
        list->runDialog = nullptr;
        return accepted;
    }

    TestProgram program;
    CXEventList* list = nullptr;
    bool ok = false;
    bool sayNo = false;
    std::vector<std::string> boxes;
};

// Names every patch of channel 4 "Piano" plus its bank.
class FourthChannelPianos final : public PatchNameSource {
  public:
    std::string Name(int, int channel, uint8_t program, uint8_t bank, int base) const override {
        // Channels count from 0 here, so 3 is the fourth. Program 5 with base 1 and bank 2 gives
        // "6:Piano 2" there and plain "6" on the other channels.
        const std::string number = std::to_string(program + base);
        return channel == 3 ? number + ":Piano " + std::to_string(bank) : number;
    }
};

template <class W>
W* Field(QDialog& d, const char* name) {
    // Returns null when the dialog has no child of this type and name, so a misspelt name shows up
    // as a crash or a failed check at the caller.
    return d.findChild<W*>(QLatin1String(name));
}

// A click on the upper arrow of the spin button beside the field `name`; false without one.
bool ClickUp(QDialog& d, const char* name) {
    // The spin button is found by the field's name with "Spin" added, so "pitch" has "pitchSpin".
    // Its buddy must be that very field, or the click would step another number.
    auto* spin = d.findChild<CXSpinButton*>(QLatin1String(name) + QStringLiteral("Spin"));
    if (!spin || spin->Buddy() != Field<QLineEdit>(d, name)) return false;
    // A quarter of the way down lies inside the upper half, which holds the up arrow.
    QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier,
                      QPoint(spin->width() / 2, spin->height() / 4));
    return true;
}

}  // namespace

class EventListTest : public QObject {
    Q_OBJECT

  private slots:
    void RowsShowEachTypeInItsFormat() {
        Bench b(kAllTypes);
        QVERIFY(b.ok);
        // The loaded events carry 0 where a handle belongs, so the lyric and the system exclusive
        // get their bytes before their rows are read.
        b.SetLong(2, {'H', 'i', ' ', 't', 'h', 'e', 'r', 'e', 0});
        b.SetLong(3, {0x43, 0x10, 0x4C, 0xF7});
        QStringList rows;
        for (int i = 0; i < 10; ++i) rows << b.View().RowText(i);
        // The numbers follow from kAllTypes. Tempo 2EE0 is 12000 hundredths, or 120.00. Time 1E0
        // is 480 ticks, four beats of 120, so it reads 2.1:000; the 3/4 held in this track doesn't
        // change the measures. Key 3C is C 5, and the stored length 77 is 119, one less than the
        // 120 ticks shown as 1:000. Program 5 reads 6, counted from 1. Pitch bytes 0 and 40 make
        // 64 * 128 - 8192 = 0.
        const QStringList expected = {
            "1.1:000 Tempo 120.00",
            "1.1:000 TimeSig 3/4",
            "1.1:000 Lyric Hi there",
            "1.1:000 Sys Ex F0 43 10 4C F7",
            "2.1:000 1 Note On C 5 64 1:000",
            "2.1:000 2 KeyPres C 5 32",
            "2.1:000 3 CtrlChg 100 7: Volume",
            "2.1:000 4 Pgm Chg 6",
            "2.1:000 5 CnlPres 48",
            "2.1:000 6 PtchWhl 0",
        };
        QCOMPARE(rows, expected);

        // The note names follow the editors' option, and the song's key under "Key of...".
        b.S().tracks[1].noteData()[4].data1 = 61;
        struct Names {
            Settings::NoteNamePref pref;
            uint8_t songKey;
            const char* shown;
        };
        // Under FollowKey the spelling comes from songKey: 7 gives the sharp and 5 the flat for
        // the same key 61. Flats and Sharps fix the spelling, whichever of these keys the song
        // has.
        const Names names[] = {{Settings::NoteNamePref::FollowKey, 7, "C# 5"},
                               {Settings::NoteNamePref::FollowKey, 5, "Db 5"},
                               {Settings::NoteNamePref::Flats, 9, "Db 5"},
                               {Settings::NoteNamePref::Sharps, 2, "C# 5"}};
        for (const Names& n : names) {
            // No notice is sent after the change, so RowText must read the option and the key at
            // the time it is called.
            ProgramOptions().noteNamePref = n.pref;
            b.S().songKey = n.songKey;
            QVERIFY2(b.View().RowText(4).contains(QLatin1String(n.shown)), n.shown);
        }
        // The options belong to the whole program and not to this Bench, so the preference is put
        // back.
        ProgramOptions().noteNamePref = Settings::NoteNamePref::FollowKey;
        b.S().songKey = 7;

        // A program change names its patch from the channel's set, with the bank it carries.
        const FourthChannelPianos pianos;
        b.list->SetPatchNames(pianos);
        // The event was loaded with FF here, which the row showed as no bank. With 2 the row gives
        // program 6, bank 2 and then the part of the name after the colon.
        b.S().tracks[1].noteData()[7].data2 = 2;
        QCOMPARE(b.View().RowText(7), QStringLiteral("2.1:000 4 Pgm Chg 6 2 Piano 2"));
        // pianos is declared after b and so is destroyed before it; the list gets the plain
        // numbers back while pianos still exists.
        b.list->SetPatchNames(NumbersOnly());
    }

    void KeysMoveTheCurrentRowAndShiftExtendsFromTheAnchor() {
        Bench b;
        QVERIFY(b.ok);
        EventListView& v = b.View();
        // The page size depends on the window and font, so it is asked for. The sums below need
        // more than 3 visible rows and fewer than the track's 100 events.
        const int page = v.VisibleRows();
        QVERIFY(page > 3 && page < 100);
        b.Key(Qt::Key_Down);
        QCOMPARE(v.CurrentRow(), 1);
        QCOMPARE(b.Selected(), std::string("1"));
        b.Key(Qt::Key_Down, Qt::ShiftModifier);
        b.Key(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(b.Selected(), std::string("1-3"));
        // Shift moves the current row to 3, but the anchor stays where the last plain move put it.
        QCOMPARE(v.Anchor(), 1);
        b.Key(Qt::Key_PageDown);
        // A page moves by one row less than is visible, so one row stays in view as a link. With
        // 20 visible rows, row 3 goes to row 22.
        QCOMPARE(v.CurrentRow(), 3 + page - 1);
        QCOMPARE(b.Selected(), std::to_string(3 + page - 1));
        b.Key(Qt::Key_End);
        QCOMPARE(v.CurrentRow(), 99);
        // The last page is shown full, with no blank rows after event 99.
        QCOMPARE(v.TopRow(), 100 - page);
        b.Key(Qt::Key_Home, Qt::ShiftModifier);
        // End without Shift moved the anchor to 99, so extending to the first row takes in the
        // whole track.
        QCOMPARE(b.Selected(), std::string("0-99"));
        b.Key(Qt::Key_Home);
        QCOMPARE(v.TopRow(), 0);
        b.Key(Qt::Key_Up);  // clamped at the first event
        QCOMPARE(v.CurrentRow(), 0);
        QCOMPARE(b.Selected(), std::string("0"));
        // The song's own count is checked as well, because Selected reads the flags of the events
        // one by one.
        QCOMPARE(SelectionCount(b.S()), 1u);
    }

    void ClicksSelectToggleAndExtend() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(2);
        QCOMPARE(b.Selected(), std::string("2"));
        b.Click(5, Qt::ShiftModifier);
        QCOMPARE(b.Selected(), std::string("2-5"));
        b.Click(4, Qt::ShiftModifier);  // the same anchor replaces the range
        QCOMPARE(b.Selected(), std::string("2-4"));
        b.Click(7, Qt::ControlModifier);
        // Ctrl adds a row and leaves the earlier range alone, where a plain click would have
        // replaced it.
        QCOMPARE(b.Selected(), std::string("2-4,7"));
        b.Click(3, Qt::ControlModifier);
        QCOMPARE(b.Selected(), std::string("2,4,7"));
        // The row just taken out of the selection is still the current one: the current row and
        // the selection are separate.
        QCOMPARE(b.View().CurrentRow(), 3);
        QCOMPARE(SelectionCount(b.S()), 3u);
        // Dragging from row 1 to row 6 selects the rows between.
        const int h = LineHeight();
        // The y values are counted from row 0, so this part relies on the list still being
        // scrolled to its top.
        QTest::mousePress(b.View().viewport(), Qt::LeftButton, {}, QPoint(20, h + h / 2));
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 6 * h + h / 2), QPointF(), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        // The event names the left button as held down, which makes it a drag, and sendEvent
        // delivers it before the next line runs.
        QCoreApplication::sendEvent(b.View().viewport(), &move);
        QTest::mouseRelease(b.View().viewport(), Qt::LeftButton, {}, QPoint(20, 6 * h + h / 2));
        QCOMPARE(b.Selected(), std::string("1-6"));
        // Dragging above the window scrolls a row every 50 ms and extends the selection.
        b.View().MoveByKey(919);  // End
        const int64_t top = b.View().TopRow();
        QVERIFY(top > 5);
        // Presses on the top visible row, which becomes the anchor and so the lower end of the
        // range checked below.
        QTest::mousePress(b.View().viewport(), Qt::LeftButton, {}, QPoint(20, h / 2));
        QMouseEvent above(QEvent::MouseMove, QPointF(20, -10), QPointF(), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(b.View().viewport(), &above);
        // Three rows need about 150 ms at one row per 50 ms; the 2 seconds leave room for a slow
        // machine.
        QTRY_VERIFY_WITH_TIMEOUT(b.View().TopRow() <= top - 3, 2000);
        QTest::mouseRelease(b.View().viewport(), Qt::LeftButton, {}, QPoint(20, -10));
        // The timer may have scrolled further than three rows before the release, so the row
        // reached is read and not worked out.
        const int64_t reached = b.View().TopRow();
        QCOMPARE(b.Selected(), std::to_string(reached) + "-" + std::to_string(top));
        // More than two scroll periods, so a timer still running would have moved the top row by
        // now.
        QTest::qWait(120);
        QCOMPARE(b.View().TopRow(), reached);  // the release stopped it
        // Clicks past the last event do nothing.
        Bench empty("");
        QVERIFY(empty.ok);
        empty.Click(0);
        // With no events the current row stays at 0, although no event 0 exists, and nothing
        // counts as selected.
        QCOMPARE(empty.View().CurrentRow(), 0);
        QCOMPARE(SelectionCount(empty.S()), 0u);
    }

    void AddModeMovesTheFocusAloneAndSpaceToggles() {
        Bench b;
        QVERIFY(b.ok);
        b.Click(1);
        b.Key(Qt::Key_F8, Qt::ShiftModifier);
        QVERIFY(b.View().AddMode());
        b.Key(Qt::Key_Down);
        b.Key(Qt::Key_Down);
        // Two steps down put the focus on row 3 while the selection stays on row 1, so the Space
        // that follows adds row 3.
        QCOMPARE(b.Selected(), std::string("1"));
        b.Key(Qt::Key_Space);
        QCOMPARE(b.Selected(), std::string("1,3"));
        b.Key(Qt::Key_F8, Qt::ShiftModifier);
        QVERIFY(!b.View().AddMode());
        // Out of add mode, Space plays and stops the song.
        b.Key(Qt::Key_Space);
        QVERIFY(b.Selected() == "1,3");
    }

    void PositionAndPlaybackMoveTheCurrentRow() {
        Bench b;
        QVERIFY(b.ok);
        Notify(b.S(), SongChange::ForTime(ChangeKind::Position, 5 * 60,
                                          true));  // the exact time of event 5
        // An event exactly at the position isn't counted as passed. Event 4 lies at 240 and event
        // 5 at 300, so position 300 gives row 4. At position 0 nothing lies before it and row 0 is
        // used.
        QCOMPARE(b.View().CurrentRow(), 4);
        QCOMPARE(b.Selected(), std::string("4"));
        Notify(b.S(), SongChange::ForTime(ChangeKind::Position, 0, true));
        QCOMPARE(b.View().CurrentRow(), 0);
        // For PlayProgress the number is an event's index and not a time, so 90 means row 90,
        // which lies at tick 5400.
        b.list->Receive(SongChange::ForTime(ChangeKind::PlayProgress, 90));
        QCOMPARE(b.View().CurrentRow(), 90);
        QCOMPARE(b.Selected(), std::string("90"));
        QVERIFY(b.View().TopRow() <= 90 && 90 < b.View().TopRow() + b.View().VisibleRows());
        b.list->Receive(SongChange::ForTime(ChangeKind::PlayProgress,
                                            20));  // after a loop the walk starts again
        QCOMPARE(b.View().CurrentRow(), 20);
        // The engine plays the track's name first.
        b.S().tracks[1].name = "Lead";
        // With a name the engine's index runs one ahead of the rows: 21 less the name is row 20.
        // Without the name it would have been row 21.
        b.list->Receive(SongChange::ForTime(ChangeKind::PlayProgress, 21));
        QCOMPARE(b.View().CurrentRow(), 20);
    }

    void EachDialogChangesItsEventAndUndoRestores() {
        struct Case {
            const char* name;
            int row;
            std::function<void(QDialog&)> fill;
            const char* expected;  // the edited event after Ok
        };
        // The results are worked out by hand. A tempo of 97.5 is 9750 hundredths, hex 2616, and
        // 999 is cut to 350.00, which is 35000 or hex 88B8. Channel 16 is stored as F in the low
        // half of the status, so D4 becomes DF. Pitch -8192 is stored as 0, and one step up from 0
        // is 8193, bytes 1 and 40. A bank of FF means none, and its spin steps from there to 7F.
        const Case cases[] = {
            {"tempo", 0, [](QDialog& d) { Field<QLineEdit>(d, "tempo")->setText("97.5"); },
             "0/00 0 0 2616"},
            {"tempo clamped", 0, [](QDialog& d) { Field<QLineEdit>(d, "tempo")->setText("999"); },
             "0/00 0 0 88B8"},
            {"time signature", 1,
             [](QDialog& d) {
                 Field<QSpinBox>(d, "numerator")->setValue(6);
                 // The list holds powers of two: index 3 stands for 8, so this makes 6/8, stored
                 // as 6 and 3.
                 Field<QComboBox>(d, "base")->setCurrentIndex(3);
             },
             "0/10 6 3 0"},
            {"note", 4,
             [](QDialog& d) {
                 // The key field takes note names. C 5 is 60, so C 4 is 48 and D#4 is 51, hex 33.
                 Field<QSpinBox>(d, "key")->findChild<QLineEdit*>()->setText("D#4");
                 // Turns the text set from code into the spin box's value before the dialog is
                 // accepted.
                 Field<QSpinBox>(d, "key")->interpretText();
                 Field<QSpinBox>(d, "velocity")->setValue(100);
                 // Two beats are 240 ticks, stored one less as 239, hex EF.
                 Field<QLineEdit>(d, "length")->setText("2:000");
             },
             "1E0/90 33 64 EF"},
            {"key pressure", 5, [](QDialog& d) { Field<QSpinBox>(d, "pressure")->setValue(0); },
             "1E0/A1 3C 0 0"},
            {"controller", 6,
             [](QDialog& d) {
                 // Row 10 of the list is controller 10, hex A.
                 Field<QComboBox>(d, "controllerList")->setCurrentIndex(10);
                 Field<QSpinBox>(d, "value")->setValue(5);
             },
             "1E0/B2 A 5 0"},
            {"program with a bank", 7,
             [](QDialog& d) {
                 // Patches are shown counted from 1, so patch 1 is stored as program 0, with the
                 // bank in the second data byte.
                 Field<QSpinBox>(d, "patch")->setValue(1);
                 Field<QLineEdit>(d, "bank")->setText("3");
             },
             "1E0/C3 0 3 0"},
            {"channel pressure on another channel", 8,
             [](QDialog& d) { Field<QSpinBox>(d, "channel")->setValue(16); }, "1E0/DF 30 0 0"},
            {"pitch wheel", 9, [](QDialog& d) { Field<QLineEdit>(d, "pitch")->setText("-8192"); },
             "1E0/E5 0 0 0"},
            // The spin beside the field: from 0 one step up; from no bank to the highest.
            {"pitch wheel by its spin", 9, [](QDialog& d) { QVERIFY(ClickUp(d, "pitch")); },
             "1E0/E5 1 40 0"},
            {"a bank by its spin", 7, [](QDialog& d) { QVERIFY(ClickUp(d, "bank")); },
             "1E0/C3 5 7F 0"},
        };
        // Each case gets a new program and track, so no edit or undo step of one case reaches the
        // next.
        for (const Case& c : cases) {
            Bench b(kAllTypes);
            QVERIFY2(b.ok, c.name);
            const std::string before = HexTrackOf(b.S(), 1);
            QVERIFY2(b.EditWith(c.row, c.fill), c.name);
            const Event& e = b.S().tracks[1].noteData()[c.row];
            char shown[64];
            // Written in the hex form of the tracks, except that the status has at least two
            // digits: a tempo reads "0/00" here.
            std::snprintf(shown, sizeof shown, "%X/%02X %X %X %X", e.time, e.status, e.data1,
                          e.data2, e.value);
            QVERIFY2(std::string(shown) == c.expected,
                     (std::string(c.name) + ": " + shown).c_str());
            b.Command(CmdUndo);
            std::string after = HexTrackOf(b.S(), 1);
            std::erase(after, '*');  // the selection made before the edit comes back with it
            QVERIFY2(after == before, c.name);
        }
    }

    void TextAndSystemExclusiveCarryTheirBytes() {
        Bench b(kAllTypes);
        QVERIFY(b.ok);
        b.SetLong(2, {'H', 'i', 0});
        b.SetLong(3, {0x43, 0x10, 0xF7});
        QVERIFY(b.EditWith(2, [](QDialog& d) {
            Field<QComboBox>(d, "textType")->setCurrentIndex(5);  // Marker
            Field<QPlainTextEdit>(d, "text")->setPlainText(QStringLiteral("Chorus \u00e9"));
        }));
        const Event& text = b.S().tracks[1].noteData()[2];
        // The sixth entry of the list, index 5, is stored as type 6, while the lyric the event
        // started as is type 5.
        QCOMPARE(text.data1, uint8_t{6});
        QCOMPARE(b.View().RowText(2), QStringLiteral("1.1:000 Marker Chorus \u00e9"));
        b.Command(CmdUndo);
        // A single Undo brings back both the type and the old text, so the dialog's changes form
        // one step.
        QCOMPARE(b.View().RowText(2), QStringLiteral("1.1:000 Lyric Hi"));

        // Not hex pairs: the message, and the dialog stays open.
        QVERIFY(!b.EditWith(
            3, [](QDialog& d) { Field<QPlainTextEdit>(d, "sysEx")->setPlainText("43 zz F7"); }));
        QCOMPARE(b.boxes.back(), std::string("The data entered for the System Exclusive message is "
                                             "invalid.  Please correct and try again."));
        // These are proper hex pairs, but 90 has its high bit set and may not stand inside the
        // message, so the dialog refuses it too.
        QVERIFY(!b.EditWith(
            3, [](QDialog& d) { Field<QPlainTextEdit>(d, "sysEx")->setPlainText("43 90 10 F7"); }));
        // Without F7 it asks; No keeps the dialog open, Yes saves.
        b.sayNo = true;
        QVERIFY(!b.EditWith(
            3, [](QDialog& d) { Field<QPlainTextEdit>(d, "sysEx")->setPlainText("43 10"); }));
        QCOMPARE(
            b.boxes.back(),
            std::string("The last byte of a System Exclusive message should be F7.  Save anyway?"));
        // None of the refused attempts touched the event: it still shows the bytes given by
        // SetLong.
        QCOMPARE(b.View().RowText(3), QStringLiteral("1.1:000 Sys Ex F0 43 10 F7"));
        b.sayNo = false;
        // Hex digits may be typed in either case and are shown as capitals. The F0 at the front is
        // added by the row and isn't among the bytes typed or stored.
        QVERIFY(b.EditWith(3, [](QDialog& d) {
            Field<QPlainTextEdit>(d, "sysEx")->setPlainText("7E 7f 09 01 F7");
        }));
        QCOMPARE(b.View().RowText(3), QStringLiteral("1.1:000 Sys Ex F0 7E 7F 09 01 F7"));
    }

    void McIAndWaveDialogs() {
        Bench b("0/30 0 0 0, 0/40 0 0 0, 10/90 3C 40 77");
        QVERIFY(b.ok);
        Wave first;
        first.name = "drum.wav";
        first.samples.assign(300, 0);
        // The duration is in hundredths of a second, so 150 reads 1.50 seconds in the dialog.
        first.duration = 150;
        Wave second = first;
        second.name = "bell.wav";
        // A wave event's value is an index into this vector. The event was loaded with 0 and so
        // shows drum.wav.
        b.S().waves = {first, second};
        b.SetLong(0, {'p', 'l', 'a', 'y', 0});
        QCOMPARE(b.View().RowText(0), QStringLiteral("1.1:000 MCI play"));
        QCOMPARE(b.View().RowText(1), QStringLiteral("1.1:000 Wave drum.wav"));
        QVERIFY(b.EditWith(0, [](QDialog& d) { Field<QLineEdit>(d, "command")->setText("stop"); }));
        QCOMPARE(b.View().RowText(0), QStringLiteral("1.1:000 MCI stop"));
        QString info;
        QVERIFY(b.EditWith(1, [&info](QDialog& d) {
            // Read before another row is chosen, so the text describes the wave the event has now.
            info = Field<QLabel>(d, "waveInfo")->text();
            Field<QListWidget>(d, "waves")->setCurrentRow(1);
        }));
        QCOMPARE(info, QStringLiteral("1.50 seconds, 300 bytes"));
        QCOMPARE(b.View().RowText(1), QStringLiteral("1.1:000 Wave bell.wav"));
        // The row that loads a new sound keeps the dialog open.
        QVERIFY(!b.EditWith(1, [](QDialog& d) {
            // Replaces the file prompt with one that returns no file, so no system dialog opens
            // during the test. The cast holds because this command edits a single event in a
            // CXEventDialog.
            static_cast<CXEventDialog&>(d).askLoadWave = [] { return QString(); };
            // The two waves fill rows 0 and 1, so row 2 is the one that loads a sound.
            Field<QListWidget>(d, "waves")->setCurrentRow(2);
        }));
        // The cancelled dialog left no undo step, so this Undo takes back the change from drum.wav
        // to bell.wav.
        b.Command(CmdUndo);
        QCOMPARE(b.View().RowText(1), QStringLiteral("1.1:000 Wave drum.wav"));
        b.Command(CmdUndo);  // the second Undo brings the last change back
        QCOMPARE(b.View().RowText(1), QStringLiteral("1.1:000 Wave bell.wav"));
    }

    void DurationRestAndGroupDialogs() {
        Bench b("0/90* 3C 40 77, 78/90 3E 40 77, F0/90 40 40 77");
        QVERIFY(b.ok);
        QString ticks;
        b.View().SelectOnly(0, false);
        b.list->runDialog = [&ticks](QDialog& d) {
            ticks = d.findChild<QLabel*>()->text();
            Field<QLineEdit>(d, "length")->setText("0:060");
            return true;
        };
        b.Command(CmdDuration);
        QCOMPARE(ticks, QStringLiteral("Beat contains 120 ticks"));
        // The note shrinks from 120 ticks to 60, and the events after it move earlier by the same
        // 60: 78 becomes 3C and F0 becomes B4, so no gap opens.
        QCOMPARE(HexTrackOf(b.S(), 1),
                 std::string("0/90* 3C 40 3B, 3C/90 3E 40 77, B4/90 40 40 77"));
        b.View().SelectOnly(1, false);
        QString proposed;
        b.list->runDialog = [&proposed](QDialog& d) {
            proposed = Field<QLineEdit>(d, "length")->text();
            Field<QLineEdit>(d, "length")->setText("1:000");
            return true;
        };
        b.Command(CmdRest);
        QCOMPARE(proposed, QStringLiteral("0:060"));  // the gap to the event before
        // The typed rest is added and doesn't replace the gap. The row and those after it move 120
        // ticks later: 3C to B4 and B4 to 12C. The first note stays.
        QCOMPARE(HexTrackOf(b.S(), 1),
                 std::string("0/90 3C 40 3B, B4/90* 3E 40 77, 12C/90 40 40 77"));
        b.Command(CmdUndo);
        QCOMPARE(HexTrackOf(b.S(), 1),
                 std::string("0/90 3C 40 3B, 3C/90* 3E 40 77, B4/90 40 40 77"));

        // The group edit: a transpose and a channel for the two selected notes, a bad
        // percentage refused first.
        b.View().SelectOnly(0, false);
        // Adds the third note to the selection. Row 1 between them stays unselected and shows that
        // the edit skips it.
        SelectEvent(b.S(), 2);
        int tries = 0;
        b.list->runDialog = [&tries](QDialog& d) {
            Field<QLineEdit>(d, "transpose")->setText("12");
            Field<QLineEdit>(d, "channel")->setText("3");
            // The first accept is refused because 500 is out of range. The same dialog stays
            // usable, and the corrected value is then accepted with the other fields as they were
            // typed.
            Field<QLineEdit>(d, "velocityPercent")->setText(tries++ == 0 ? "500" : "100");
            d.accept();
            if (d.result() != QDialog::Accepted) {
                Field<QLineEdit>(d, "velocityPercent")->setText("100");
                d.accept();
            }
            return d.result() == QDialog::Accepted;
        };
        b.Command(CmdEventEdit);
        QCOMPARE(b.boxes.back(), std::string("Value must be between 5 and 200"));
        // Twelve semitones take 3C to 48 and 40 to 4C, and channel 3 is stored as 2 in the status.
        // At 100 percent the velocities stay at 40.
        QCOMPARE(HexTrackOf(b.S(), 1),
                 std::string("0/92* 48 40 3B, 3C/90 3E 40 77, B4/92* 4C 40 77"));
        b.Command(CmdUndo);
        QCOMPARE(HexTrackOf(b.S(), 1),
                 std::string("0/90* 3C 40 3B, 3C/90 3E 40 77, B4/90* 40 40 77"));
    }

    void EveryNumberOfTheGroupEditStepsWithItsSpin() {
        Bench b("0/90* 3C 40 77, 78/90 3E 40 77");
        QVERIFY(b.ok);
        b.View().SelectOnly(0, false);
        SelectEvent(b.S(), 1);
        const char* const fields[] = {"channel",         "transpose",    "velocityOffset",
                                      "velocityPercent", "lengthOffset", "lengthPercent"};
        QStringList before, after;
        b.list->runDialog = [&](QDialog& d) {
            for (const char* name : fields) {
                // Read before the click, to check the value the dialog opens with. Apart from the
                // channel, which is the notes' own, these leave the notes as they are: offsets of
                // 0 and 100 percent.
                before << Field<QLineEdit>(d, name)->text();
                // Gives up and cancels the dialog when a field has no spin of its own. The lists
                // then come out short and the comparison below fails.
                if (!ClickUp(d, name)) return false;
                after << Field<QLineEdit>(d, name)->text();
            }
            d.accept();
            return d.result() == QDialog::Accepted;
        };
        b.Command(CmdEventEdit);
        QCOMPARE(before, (QStringList{"1", "0", "0", "100", "0", "100"}));
        QCOMPARE(after, (QStringList{"2", "1", "1", "101", "1", "101"}));
        // On channel 2, a semitone up.
        const Event* e = b.S().tracks[1].noteData();
        QCOMPARE(int{e[0].status}, 0x91);
        QCOMPARE(int{e[0].data1}, 0x3D);
        QCOMPARE(int{e[1].data1}, 0x3F);
    }

    void InsertOffersWhatTheTrackMayHold() {
        struct Case {
            bool trackZero;
            bool midi;
            uint8_t remembered;
            uint8_t preselected;
            std::vector<uint8_t> offered;
        };
        // The type codes are status bytes without a channel, in the order in which the offers are
        // compared.
        const std::vector<uint8_t> all = {0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0,
                                          0x00, 0x10, 0x20, 0xF0, 0x30, 0x40};
        // Track 0 alone offers tempo and time signature, 00 and 10, and the channel messages need
        // a MIDI track. A remembered type is chosen only when it is offered: tempo on an ordinary
        // track falls back to 90, and 90 on a track without MIDI falls back to 00. In the last
        // case 10 is allowed and kept.
        const Case cases[] = {
            {false, true, 0x00, 0x90, {0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0x20, 0xF0, 0x30, 0x40}},
            {true, false, 0x90, 0x00, {0x00, 0x10, 0x20}},
            {true, true, 0x10, 0x10, all},
        };
        for (const Case& c : cases) {
            CXEventTypeDialog d(false, c.remembered, c.trackZero, c.midi);
            QCOMPARE(d.Type(), c.preselected);
            std::vector<uint8_t> offered;
            for (const uint8_t type : all)
                if (d.Offered(type)) offered.push_back(type);
            QCOMPARE(offered, c.offered);
        }
        // The same track as in the first case, yet tempo is on offer: a search isn't limited to
        // what may be inserted here.
        CXEventTypeDialog search(true, 0x00, false, true);
        QCOMPARE(search.windowTitle(), QStringLiteral("Search Event"));
        QVERIFY(search.Offered(0x00));
    }

    void ShiftFollowingEventsMovesTheRest() {
        Bench b("0/90 3C 40 77, 78/90 3E 40 77, F0/90 40 40 77");
        QVERIFY(b.ok);
        QVERIFY(b.EditWith(0, [](QDialog& d) {
            // 1.2:000 is tick 120, so the event moves 120 ticks later and the two after it move as
            // far: 78 to F0 and F0 to 168.
            Field<QLineEdit>(d, "time")->setText("1.2:000");
            Field<QCheckBox>(d, "shiftFollowing")->setChecked(true);
        }));
        QCOMPARE(QString::fromStdString(HexTrackOf(b.S(), 1)),
                 QStringLiteral("78/90* 3C 40 77, F0/90 3E 40 77, 168/90 40 40 77"));
        // The state of the check box is written to the program's options when the dialog is
        // accepted.
        QCOMPARE(ProgramOptions().relStart, uint16_t{1});
    }

    void SearchFindsTypesAndSaysNotFound() {
        Bench b(kAllTypes);
        QVERIFY(b.ok);
        // The buttons are found by their full text with the mnemonic mark. Checking one unchecks
        // the others in its group, so a single type is searched for.
        b.list->runDialog = [](QDialog& d) {
            for (QRadioButton* r : d.findChildren<QRadioButton*>())
                if (r->text() == QStringLiteral("Pitch W&heel")) r->setChecked(true);
            return true;
        };
        b.Command(CmdSearch);
        QCOMPARE(b.View().CurrentRow(), 9);
        QCOMPARE(b.Selected(), std::string("9"));
        b.list->runDialog = [](QDialog& d) {
            for (QRadioButton* r : d.findChildren<QRadioButton*>())
                if (r->text() == QStringLiteral("&Tempo Change")) r->setChecked(true);
            return true;
        };
        b.Command(CmdSearch);
        QCOMPARE(b.View().CurrentRow(), 9);  // tempo lies before: forward finds none
        QCOMPARE(b.boxes.back(), std::string("Not found."));
        // Repeats the search for a tempo without asking for a type again, this time towards the
        // start, and finds row 0.
        b.Command(CmdSearchPrevious);
        QCOMPARE(b.View().CurrentRow(), 0);
        // The search begins after the current row, so the tempo on row 0 doesn't find itself and
        // the row stays.
        b.Command(CmdSearchNext);
        QCOMPARE(b.View().CurrentRow(), 0);
    }

    void InsertDeleteAndTheNoteLengthCommands() {
        Bench b("0/90 3C 40 77, 78/90 3E 40 77");
        QVERIFY(b.ok);
        b.View().SelectOnly(1, false);
        b.list->runDialog = [](QDialog& d) {
            // Inserting opens two dialogs in turn through the same callback: first the choice of
            // type, known by its object name, and then the dialog of the new event.
            if (d.objectName() == QStringLiteral("EventType")) {
                for (QRadioButton* r : d.findChildren<QRadioButton*>())
                    if (r->text() == QStringLiteral("&Control Change")) r->setChecked(true);
                return true;
            }
            Field<QSpinBox>(d, "value")->setValue(9);
            d.accept();
            return d.result() == QDialog::Accepted;
        };
        b.Command(CmdEventInsert);
        // The new event goes in before the current row at the same time, 78. It keeps 3E, the
        // first data byte of the note there, as its controller number, and only the value 9 comes
        // from the dialog.
        QCOMPARE(QString::fromStdString(HexTrackOf(b.S(), 1)),
                 QStringLiteral("0/90 3C 40 77, 78/B0* 3E 9 0, 78/90 3E 40 77"));
        QCOMPARE(b.View().CurrentRow(), 1);
        b.Command(CmdEventDelete);
        // The note moves up into the freed row 1 and is selected, so a second delete would take
        // it.
        QCOMPARE(HexTrackOf(b.S(), 1), std::string("0/90 3C 40 77, 78/90* 3E 40 77"));
        // The length command reads this option: an eighth is 60 ticks, and dotted it is 90. It is
        // stored as 89, hex 59. The option is set back afterwards because the whole program shares
        // it.
        ProgramOptions().dotted = 1;
        b.View().SelectOnly(0, false);
        b.Command(134);  // a dotted eighth: 90 ticks, and the next note starts where it ends
        QCOMPARE(HexTrackOf(b.S(), 1), std::string("0/90* 3C 40 59, 5A/90 3E 40 77"));
        ProgramOptions().dotted = 0;
    }

    void MenusFollowTheEventList() {
        Bench b;
        QVERIFY(b.ok);
        // Menu texts and states are brought up to date only by this call, so it comes before each
        // look at an action.
        b.Frame().UpdateMenus();
        QCOMPARE(b.Frame().Action(CmdCut)->text(), QStringLiteral("Cu&t Selection\tCtrl+X"));
        QVERIFY(!b.Frame().Action(CmdEventEdit)->isEnabled());
        QVERIFY(b.Frame().Action(CmdSearch)->isEnabled());
        b.Click(3);
        b.Frame().UpdateMenus();
        QVERIFY(b.Frame().Action(CmdEventEdit)->isEnabled());
        QVERIFY(b.Frame().Action(CmdDuration)->isEnabled());
        b.Click(4, Qt::ShiftModifier);
        b.Frame().UpdateMenus();
        // Duration works on a single event, so a second selected row turns it off. Edit stays on,
        // as it handles a group too.
        QVERIFY(!b.Frame().Action(CmdDuration)->isEnabled());
        QVERIFY(b.Frame().Action(CmdEventEdit)->isEnabled());
        // Sets just the frame's playing state. The commands look at that, so no engine is needed.
        b.Frame().SetSongPlaying(true);
        b.Command(CmdEventDelete);  // refused while playing
        QCOMPARE(b.S().tracks[1].noteCount, 100u);
        b.Frame().SetSongPlaying(false);
    }

    void CutCopyAndPasteTheSelectionWithUndo() {
        // Both the program's clipboard and the system's are emptied, since content left by another
        // test or program could make Paste available before anything was cut.
        Clipboard().Empty();
        QGuiApplication::clipboard()->clear();
        Bench b;
        QVERIFY(b.ok);
        const auto enabled = [&b](int id) {
            b.Frame().UpdateMenus();
            return b.Frame().Action(id)->isEnabled();
        };
        QVERIFY(!enabled(CmdCut) && !enabled(CmdCopy) && !enabled(CmdPaste));
        b.Click(2);
        b.Click(4, Qt::ShiftModifier);
        QVERIFY(enabled(CmdCut) && enabled(CmdCopy) && !enabled(CmdPaste));

        b.Command(CmdCut);
        QCOMPARE(b.S().tracks[1].noteCount, 97u);
        // Rows 2 to 4 are gone, so row 2 now holds what was event 5, at 5 * 60 = 300.
        QCOMPARE(b.S().tracks[1].noteData()[2].time, 300u);
        QCOMPARE(b.View().CurrentRow(), int64_t{4});  // the current row stays where it was
        // The cut events took the selection with them, so there is nothing left to cut, while
        // Paste now has content.
        QVERIFY(enabled(CmdPaste) && !enabled(CmdCut));
        b.Command(CmdUndo);
        QCOMPARE(b.S().tracks[1].noteCount, 100u);

        b.View().SelectOnly(10, false);
        b.Command(CmdCopy);
        QCOMPARE(b.S().tracks[1].noteCount, 100u);
        // Pasted at 1.1:030 and left selected, the one note sits between rows 0 and 1. The
        // dialog opens with the start time ready to be typed over; Enter pastes.
        b.list->runDialog = [](QDialog& dialog) {
            // The keyboard focus is settled once the window is really on screen, so the dialog is
            // shown and waited for before the focus is checked.
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog)) return false;
            QWidget* field = dialog.focusWidget();
            if (field != qobject_cast<CXPasteDialog*>(&dialog)->start) return false;
            // The keys replace the proposed time because its text is selected when the dialog
            // opens.
            QTest::keyClicks(field, QStringLiteral("0:030"));
            QTest::keyClick(field, Qt::Key_Return);
            return dialog.result() == QDialog::Accepted;
        };
        b.Command(CmdPaste);
        b.list->runDialog = nullptr;
        const Track& t = b.S().tracks[1];
        QCOMPARE(t.noteCount, 101u);
        // Tick 30 falls between the events at 0 and 60, so the pasted note becomes event 1. Its
        // key, 36 + 10, shows that it is the copy of event 10.
        QCOMPARE(t.noteData()[1].time, 30u);
        QCOMPARE(int{t.noteData()[1].data1}, 36 + 10);
        QCOMPARE(b.Selected(), std::string("1"));
        b.Command(CmdUndo);
        QCOMPARE(b.S().tracks[1].noteCount, 100u);

        // While the song plays the items are grayed and the commands refused.
        b.Frame().SetSongPlaying(true);
        QVERIFY(!enabled(CmdPaste) && !enabled(CmdCopy));
        // This dialog would be accepted if it opened, so the unchanged count shows that the
        // command was refused and not merely cancelled.
        b.list->runDialog = [](QDialog&) { return true; };
        b.Command(CmdPaste);
        b.list->runDialog = nullptr;
        QCOMPARE(b.S().tracks[1].noteCount, 100u);
        b.Frame().SetSongPlaying(false);
    }
};

QTEST_MAIN(EventListTest)
#include "event_list_test.moc"
