// The Piano Roll: notes on staff steps by key and display, the staves of each clef, hit-testing,
// moving a note by a step and a beat, drawing and erasing with Undo, a rubber band, zoom that
// keeps the left measure, the current note shared with the Event List, and Sound Event; the
// velocity strip, the popup menu, the zoom spins, paging with the arrows, the reports of the
// drawing area, the measure ranges of the ruler, the Song Key dialog and a staff without its
// picture.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "song/song.h"
#include "song/undo.h"
#include "trackops/testing/hex_track.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/controls/spin_button.h"
#include "ui/controls/status_control.h"
#include "ui/eventlist/event_list_window.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"
#include "ui/options/song_settings_dialogs.h"
#include "ui/pianoroll/piano_roll_window.h"
#include "ui/pianoroll/staff_layout.h"
#include "ui/record/step_record_window.h"
#include "ui/tests/ui_test_support.h"
#include "ui/trackops/overview_dialogs.h"

using namespace cx;
using namespace cx::ui;
using cx::testing::HexTrackOf;
using cx::testing::LoadHexTrack;
using cx::ui::testing::TestProgram;
using P = Settings::NoteNamePref;

namespace {

// A C at 0, an E a beat later, a C# on the second beat, a G in measure 2, all a beat long less
// one tick, and a controller between them that the roll leaves alone.
constexpr const char* kNotes =
    "0/90 3C 40 77, 78/90 40 7F 77, F0/B0 7 64 0, F0/90 3D 20 77, 1E0/90 43 40 77";

struct Roll {
    explicit Roll(const char* track = kNotes) {
        ok = program.Start();
        if (!ok) return;
        roll = qobject_cast<CXPianoRoll*>(Frame().Child(EditorWindow::PianoRoll));
        ok = roll != nullptr;
        if (!ok) return;
        roll->soundEvent = [this](const Event& e) { sounded.push_back(e.data1); };
        if (track) {
            LoadHexTrack(S(), 0, "0/0 0 0 2EE0");
            LoadHexTrack(S(), 1, track);
        }
        Notify(S(), SongChange::Song(false));
        Notify(S(), SongChange::ForTrack(ChangeKind::CurrentTrack, track ? 1 : 0));
        Frame().ActivateChild(EditorWindow::PianoRoll);
        roll->showMaximized();
        QCoreApplication::processEvents();
    }
    CXFrame& Frame() { return program.Frame(); }
    Song& S() { return Frame().CurrentSong(); }
    PianoRollView& View() { return roll->View(); }
    QWidget* Area() { return View().viewport(); }
    const Event& E(int i) { return S().tracks[1].noteData()[i]; }
    QPoint Centre(int i) { return View().NoteRect(E(i)).center(); }
    // The middle of the step a note sits on, at a time.
    QPoint At(int64_t time, int note) {
        const RollGeometry& g = View().Geometry();
        return QPoint(View().XOfTime(time) + 2,
                      NoteTop(g, StaffStep(note, View().Flats())) + g.step / 2);
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(Area(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(Area(), (from + to) / 2);
        QTest::mouseMove(Area(), to);
        QTest::mouseRelease(Area(), Qt::LeftButton, Qt::NoModifier, to);
    }
    void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(Area(), Qt::LeftButton, mods, at);
    }
    QString Track() { return QString::fromStdString(HexTrackOf(S(), 1)); }
    QRgb Pixel(int x, int y) { return Area()->grab().toImage().pixel(x, y); }
    CXSpinButton* Spin(int id) {
        for (CXSpinButton* spin : roll->findChildren<CXSpinButton*>())
            if (spin->Id() == id) return spin;
        return nullptr;
    }

    TestProgram program;
    CXPianoRoll* roll = nullptr;
    std::vector<int> sounded;
    bool ok = false;
};

// The items of a menu and its submenus by command number.
void CollectItems(QMenu* menu, std::map<int, QAction*>& into) {
    for (QAction* action : menu->actions()) {
        if (action->menu())
            CollectItems(action->menu(), into);
        else if (action->data().isValid())
            into[action->data().toInt()] = action;
    }
}

}  // namespace

class PianoRollTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { ProgramOptions().noteNamePref = P::FollowKey; }

    void NotesSitOnTheStepsOfTheirKeyAndDisplay() {
        // Step 0 is middle C; every step up one less. A note needing an accidental shares the
        // step of the natural below it in sharps and above it in flats.
        struct Case {
            P display;
            int songKey;
            int note;
            int step;
            bool flats;
            bool outOfKey;
        };
        const Case cases[] = {
            {P::FollowKey, 7, 60, 0, false, false},  {P::FollowKey, 7, 61, 0, false, true},
            {P::FollowKey, 7, 62, -1, false, false}, {P::FollowKey, 7, 64, -2, false, false},
            {P::FollowKey, 7, 65, -3, false, false}, {P::FollowKey, 7, 71, -6, false, false},
            {P::FollowKey, 7, 72, -7, false, false}, {P::FollowKey, 7, 59, 1, false, false},
            {P::FollowKey, 7, 0, 35, false, false},  {P::FollowKey, 7, 127, -39, false, false},
            {P::FollowKey, 9, 61, 0, false, false},  {P::FollowKey, 9, 60, 0, false, true},
            {P::FollowKey, 9, 66, -3, false, false}, {P::FollowKey, 5, 61, -1, true, true},
            {P::FollowKey, 5, 70, -6, true, false},  {P::FollowKey, 5, 71, -6, true, true},
            {P::FollowKey, 6, 70, -6, true, false},  {P::Flats, 9, 61, -1, true, true},
            {P::Flats, 9, 63, -2, true, true},       {P::Sharps, 2, 61, 0, false, true},
            {P::Sharps, 2, 70, -5, false, true},     {P::Sharps, 2, 68, -4, false, true},
        };
        for (const Case& c : cases) {
            const QByteArray what =
                QByteArray::number(c.note) + " in key " + QByteArray::number(c.songKey);
            QVERIFY2(UsesFlats(c.display, c.songKey) == c.flats, what);
            QVERIFY2(StaffStep(c.note, c.flats) == c.step, what);
            const int tonic = KeyTonic(InKeyIndex(c.display, c.songKey));
            QVERIFY2(OutOfKey(c.note, tonic) == c.outOfKey, what);
        }
        // Back from a step: the in-key note first, the other on the right button.
        struct Pick {
            int songKey;
            bool flats;
            int g;
            int primary, alternative;
        };
        const Pick picks[] = {
            {7, false, 35, 60, 61}, {9, false, 35, 61, 60}, {7, false, 37, 64, -1},
            {7, false, 41, 71, -1}, {5, true, 36, 62, 61},  {5, true, 35, 60, -1},
            {5, true, 41, 70, 71},  {7, false, 0, 0, 1},    {7, false, 74, 127, -1},
            {7, false, 75, -1, -1}, {7, false, -1, -1, -1}};
        for (const Pick& p : picks) {
            const PitchChoice c = PitchAtStep(p.g, p.flats, KeyTonic(p.songKey));
            QVERIFY2(c.primary == p.primary && c.alternative == p.alternative,
                     QByteArray::number(p.g));
        }
    }

    void ClefsDrawTheirStavesAndGeometryFollowsTheZoom() {
        // With NoteX 16 and 640 pixels one beat is 40 pixels; middle C is on the middle line.
        const RollGeometry g = ComputeGeometry(640, 400, 16, 5, 14, false, 4, 37);
        QCOMPARE(g.pixelsPerBeat, 40);
        QCOMPARE((g.staffBottom - g.staffTop) % 10, 0);
        QCOMPARE(g.staffBottom, 400);
        QCOMPARE(NoteTop(g, StaffStep(60, false)) + g.step / 2, g.y0);
        QCOMPARE(StepFromBottom(g, g.y0), 35);
        QCOMPARE(StepFromBottom(g, g.y0 - 5), 36);
        QCOMPARE(NormalNoteY(4), 5);
        QCOMPARE(NormalNoteY(1), 3);
        QCOMPARE(NormalNoteY(11), 11);
        const RollGeometry strip = ComputeGeometry(640, 400, 16, 5, 14, true, 4, 37);
        QVERIFY(strip.staffBottom <= 400 - 31);
        QCOMPARE(strip.ruler, 18);

        Roll r("");
        QVERIFY(r.ok);
        Settings& o = ProgramOptions();
        o.dashes = 0;
        struct Staves {
            uint16_t clef;
            bool treble, bass, alto;
        };
        for (const Staves s : {Staves{1, true, false, false}, Staves{2, false, true, false},
                               Staves{3, true, true, false}, Staves{4, false, false, true}}) {
            o.clef = s.clef;
            r.View().Repaint();
            const QImage picture = r.Area()->grab().toImage();
            const RollGeometry& rg = r.View().Geometry();
            const QRgb base = r.View().palette().color(QPalette::Base).rgb();
            const auto inked = [&](int steps) {
                return picture.pixel(rg.width / 2 + 3, rg.y0 + steps * rg.step) != base;
            };
            QVERIFY2(inked(-2) == (s.treble || s.alto) && inked(-10) == s.treble,
                     QByteArray::number(s.clef));
            QVERIFY2(inked(10) == s.bass && inked(2) == (s.bass || s.alto),
                     QByteArray::number(s.clef));
            QVERIFY2(inked(0) == s.alto, QByteArray::number(s.clef));
        }
        // The toggles keep alto apart from the other two.
        QCOMPARE(ToggleClef(3, CmdRollAlto), uint16_t{4});
        QCOMPARE(ToggleClef(4, CmdRollTreble), uint16_t{1});
        QCOMPARE(ToggleClef(5, CmdRollTreble), uint16_t{4});
        QCOMPARE(ToggleClef(4, CmdRollBass), uint16_t{2});
        QCOMPARE(ToggleClef(3, CmdRollBass), uint16_t{1});
        QCOMPARE(KeyBoxText(9, false, P::FollowKey), QStringLiteral("D Major"));
        QCOMPARE(KeyBoxText(0, true, P::FollowKey), QStringLiteral("Ab Minor"));
        QCOMPARE(KeyBoxText(9, false, P::Flats), QStringLiteral("Flats"));
        o.dashes = 1;
        o.clef = 3;
    }

    void NotesAreHitOnTheirStepAndTimeSpan() {
        Roll r;
        QVERIFY(r.ok);
        QCOMPARE(r.View().NoteAt(r.Centre(0)), int64_t{0});
        QCOMPARE(r.View().NoteAt(r.Centre(1)), int64_t{1});
        QCOMPARE(r.View().NoteAt(r.Centre(3)), int64_t{3});  // the C# on the C step
        QCOMPARE(r.View().NoteAt(r.Centre(4)), int64_t{4});
        QCOMPARE(r.View().NoteAt(r.At(600, 60)), int64_t{-1});  // after its end
        QCOMPARE(r.View().NoteAt(r.At(0, 62)), int64_t{-1});    // a step above
        QCOMPARE(r.View().NoteAt(QPoint(5, 1)), int64_t{-1});   // the ruler
        // In flats the C# moves to the D step.
        ProgramOptions().noteNamePref = P::Flats;
        r.View().Repaint();
        QCOMPARE(r.View().NoteAt(r.At(240, 62)), int64_t{3});
        QCOMPARE(r.View().NoteAt(r.At(240, 60)), int64_t{-1});
    }

    void ClickSelectsSharesTheCurrentNoteAndSounds() {
        Roll r;
        QVERIFY(r.ok);
        auto* list = qobject_cast<CXEventList*>(r.Frame().Child(EditorWindow::EventList));
        QVERIFY(list);
        r.Click(r.Centre(1));
        QVERIFY(r.E(1).Selected() && SelectionCount(r.S()) == 1);
        QCOMPARE(list->View().CurrentRow(), int64_t{1});
        QCOMPARE(r.sounded, std::vector<int>{64});
        QVERIFY(r.roll->Status().Text().startsWith(QStringLiteral("Time: 1.2:000,\tNote: E ")));
        r.Click(r.Centre(4), Qt::ControlModifier);
        QCOMPARE(SelectionCount(r.S()), 2u);
        QCOMPARE(r.roll->Status().Text(), QStringLiteral("2 Events Selected"));
        r.Click(r.Centre(0), Qt::ShiftModifier);  // from the anchor, the G, back to the C
        QCOMPARE(SelectionCount(r.S()), 5u);
        // The Event List makes a note current here too; Tab steps over the controller.
        list->View().SelectOnly(1, true);
        QCOMPARE(r.View().CurrentNote(), int64_t{1});
        r.roll->HandleCommand(CmdRollNext, 0);
        QCOMPARE(r.View().CurrentNote(), int64_t{3});
        QCOMPARE(list->View().CurrentRow(), int64_t{3});
        // A rubber band round the first two notes' steps and times.
        r.Click(r.At(1400, 60));
        QCOMPARE(SelectionCount(r.S()), 0u);
        r.Drag(QPoint(0, r.At(0, 65).y()), r.At(200, 60));
        QCOMPARE(SelectionCount(r.S()), 2u);
        QVERIFY(r.E(0).Selected() && r.E(1).Selected());
        // A selected note is drawn inverted, except while the song plays.
        const QPoint inside = r.Centre(0);
        const QRgb selected = r.Area()->grab().toImage().pixel(inside);
        r.Frame().SetSongPlaying(true);
        r.View().Repaint();
        const QRgb playing = r.Area()->grab().toImage().pixel(inside);
        r.Frame().SetSongPlaying(false);
        QCOMPARE(qRed(selected) + qRed(playing), 255);
    }

    // The Edit menu's Cut, Copy and Paste in both event editors: grayed without a selection
    // (Paste without a section on the clipboard), enabled with one.
    void EditMenuCutCopyPasteInTheEventEditors_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("command");
        const std::pair<const char*, EditorWindow> windows[] = {
            {"Event List", EditorWindow::EventList}, {"Piano Roll", EditorWindow::PianoRoll}};
        const std::pair<const char*, int> commands[] = {
            {"Cut", CmdCut}, {"Copy", CmdCopy}, {"Paste", CmdPaste}};
        for (const auto& [windowName, window] : windows)
            for (const auto& [commandName, command] : commands)
                QTest::newRow((std::string(windowName) + " " + commandName).c_str())
                    << static_cast<int>(window) << command;
    }

    void EditMenuCutCopyPasteInTheEventEditors() {
        QFETCH(int, window);
        QFETCH(int, command);
        Roll r;
        QVERIFY(r.ok);
        QApplication::clipboard()->clear();
        r.Frame().ActivateChild(static_cast<EditorWindow>(window));
        const auto enabled = [&] {
            r.Frame().UpdateMenus();
            return r.Frame().Action(command)->isEnabled();
        };
        QVERIFY(!enabled());
        SelectEvent(r.S(), 0);
        SelectEvent(r.S(), 1);
        QCOMPARE(enabled(), command != CmdPaste);
        r.Frame().Command(CmdCopy);
        QVERIFY(enabled());
    }

    // Ctrl+C and Ctrl+V typed in the Piano Roll copy the selected notes and paste them at the
    // time typed into the Paste dialog.
    void CopyAndPasteKeysInThePianoRoll() {
        Roll r;
        QVERIFY(r.ok);
        auto* list = qobject_cast<CXEventList*>(r.Frame().Child(EditorWindow::EventList));
        QVERIFY(list);
        QApplication::clipboard()->clear();
        r.Click(r.Centre(0));
        r.Click(r.Centre(1), Qt::ControlModifier);
        QCOMPARE(r.roll->Status().Text(), QStringLiteral("2 Events Selected"));
        r.Area()->setFocus();
        QTest::keyClick(r.Area(), Qt::Key_C, Qt::ControlModifier);
        list->runDialog = [](QDialog& dialog) {
            auto& paste = static_cast<CXPasteDialog&>(dialog);
            paste.start->selectAll();
            QTest::keyClicks(paste.start, QStringLiteral("3.1:000"));
            return true;
        };
        QTest::keyClick(r.Area(), Qt::Key_V, Qt::ControlModifier);
        list->runDialog = nullptr;
        QCOMPARE(r.Track(), QStringLiteral("0/90 3C 40 77, 78/90 40 7F 77, F0/B0 7 64 0, "
                                           "F0/90 3D 20 77, 1E0/90 43 40 77, 3C0/90* 3C 40 77, "
                                           "438/90* 40 7F 77"));
        r.Frame().Command(CmdUndo);
        QCOMPARE(r.S().tracks[1].noteCount, 5u);
    }

    // Drawing into the empty slot after the last track makes it a track named after its
    // number, on the channel the slot has; one Undo takes the track away again.
    void DrawingIntoTheEmptySlotMakesANamedTrack_data() {
        QTest::addColumn<bool>("newSong");
        QTest::newRow("a new song") << true;
        QTest::newRow("after the last track") << false;
    }

    void DrawingIntoTheEmptySlotMakesANamedTrack() {
        QFETCH(bool, newSong);
        Roll r(newSong ? nullptr : kNotes);
        QVERIFY(r.ok);
        const int slot = r.S().trackCount;
        Notify(r.S(), SongChange::ForTrack(ChangeKind::CurrentTrack, slot));
        QCOMPARE(r.S().currentTrack, slot);
        r.roll->HandleCommand(CmdRollDraw, 0);
        r.Click(r.At(250, 64));
        QCOMPARE(r.S().trackCount, slot + 1);
        const Track& made = r.S().tracks[static_cast<size_t>(slot)];
        QCOMPARE(QString::fromStdString(made.name), QStringLiteral("Track %1").arg(slot));
        QCOMPARE(made.noteCount, 1u);
        QCOMPARE(made.noteData()[0].status, uint8_t{0x90});
        QCOMPARE(made.noteData()[0].time, 240u);
        QCOMPARE(r.S().currentTrack, slot);
        r.Frame().Command(CmdUndo);
        QCOMPARE(r.S().trackCount, slot);
        QVERIFY(r.S().tracks[static_cast<size_t>(slot)].name.empty());
    }

    void DragMovesANoteByAStepAndABeatAndUndoes() {
        Roll r;
        QVERIFY(r.ok);
        const QString before = r.Track();
        const int beat = r.View().Geometry().pixelsPerBeat;
        const int step = r.View().Geometry().step;
        r.Drag(r.Centre(0), r.Centre(0) + QPoint(beat, -step));
        // C at 0 became D at 120; it stays before the E of the same time.
        QCOMPARE(
            r.Track(),
            QStringLiteral(
                "78/90* 3E 40 77, 78/90 40 7F 77, F0/B0 7 64 0, F0/90 3D 20 77, 1E0/90 43 40 77"));
        QCOMPARE(r.View().CurrentNote(), int64_t{0});
        // With Relative on the following events move by as much.
        ProgramOptions().relStart = 1;
        r.Drag(r.Centre(0), r.Centre(0) + QPoint(beat, 0));
        ProgramOptions().relStart = 0;
        QCOMPARE(r.Track(), QStringLiteral("F0/90* 3E 40 77, F0/90 40 7F 77, 168/B0 7 64 0, 168/90 "
                                           "3D 20 77, 258/90 43 40 77"));
        r.Frame().Command(CmdUndo);
        QCOMPARE(
            r.Track(),
            QStringLiteral(
                "78/90* 3E 40 77, 78/90 40 7F 77, F0/B0 7 64 0, F0/90 3D 20 77, 1E0/90 43 40 77"));
        DeselectAll(r.S());
        r.Drag(r.Centre(0), r.Centre(0) - QPoint(beat, -step));
        QCOMPARE(r.Track(), before.left(4) + QStringLiteral("*") + before.mid(4));
        DeselectAll(r.S());
        // Two selected notes move together: a beat later, a semitone's step up.
        SelectEvent(r.S(), 0);
        SelectEvent(r.S(), 1);
        r.Drag(r.Centre(0), r.Centre(0) + QPoint(beat, -step));
        QCOMPARE(
            r.Track(),
            QStringLiteral(
                "78/90* 3E 40 77, F0/90* 42 7F 77, F0/B0 7 64 0, F0/90 3D 20 77, 1E0/90 43 40 77"));
        // A small wobble is a click, not a move.
        const QString moved = r.Track();
        r.Drag(r.Centre(0), r.Centre(0) + QPoint(1, 0));
        QCOMPARE(r.Track(), moved);
    }

    void DrawLengthenEraseAndUndo() {
        Roll r("0/90 3C 40 77");
        QVERIFY(r.ok);
        const QString before = r.Track();
        r.roll->HandleCommand(CmdRollDraw, 0);
        r.Click(r.At(250, 64));  // snapped down to the thirty-second grid: 240
        QCOMPARE(r.Track(), QStringLiteral("0/90 3C 40 77, F0/90* 40 40 77"));
        QCOMPARE(r.sounded.back(), 64);
        r.Frame().Command(CmdUndo);
        QCOMPARE(r.Track(), before);
        ProgramOptions().dotted = 1;
        r.Click(r.At(480, 67));
        ProgramOptions().dotted = 0;
        QCOMPARE(r.Track(), QStringLiteral("0/90 3C 40 77, 1E0/90* 43 40 B3"));
        // Lengthen the selected note from its right end to two beats, on the grid.
        r.roll->HandleCommand(CmdRollSelect, 0);
        r.Click(r.Centre(0));
        const QRect note = r.View().NoteRect(r.E(0));
        const int beat = r.View().Geometry().pixelsPerBeat;
        r.Drag(QPoint(note.right() + 1, note.center().y()),
               QPoint(note.left() + 2 * beat + 3, note.center().y()));
        QCOMPARE(r.Track(), QStringLiteral("0/90* 3C 40 EF, 1E0/90 43 40 B3"));
        r.Frame().Command(CmdUndo);
        QCOMPARE(r.E(0).value, 119u);
        // Erase: pressed and released on the note. Released elsewhere, nothing goes.
        r.roll->HandleCommand(CmdRollErase, 0);
        QTest::mousePress(r.Area(), Qt::LeftButton, Qt::NoModifier, r.Centre(1));
        QTest::mouseRelease(r.Area(), Qt::LeftButton, Qt::NoModifier, r.At(1000, 50));
        QCOMPARE(r.S().tracks[1].noteCount, 2u);
        r.Click(r.Centre(1));
        QCOMPARE(r.Track(), QStringLiteral("0/90 3C 40 77"));
        r.Frame().Command(CmdUndo);
        QCOMPARE(r.Track(), QStringLiteral("0/90 3C 40 77, 1E0/90* 43 40 B3"));
    }

    void KeysTransposeAndZoomKeepsTheLeftMeasure() {
        Roll r;
        QVERIFY(r.ok);
        r.roll->HandleCommand(CmdRollUp, 0);  // nothing selected: a beep, nothing changes
        QCOMPARE(r.E(0).data1, uint8_t{60});
        r.Click(r.Centre(0));
        r.roll->HandleCommand(CmdRollOctaveUp, 0);
        r.roll->HandleCommand(CmdRollDown, 0);
        QCOMPARE(r.E(0).data1, uint8_t{71});
        QCOMPARE(r.View().CurrentNote(), int64_t{-1});  // the reload left no current note

        r.View().SetLeftMeasure(3, false);
        const uint32_t left = r.View().LeftTime();
        QCOMPARE(left, 3u * 480u);
        for (const int x : {4, 32, 8}) {
            r.View().SetZoom(x, 9);
            QCOMPARE(r.View().LeftMeasure(), 3);
            QCOMPARE(r.View().LeftTime(), left);
            QCOMPARE(r.View().XOfTime(left + 120), r.View().Geometry().pixelsPerBeat);
        }
        QCOMPARE(r.View().Geometry().step, 9);
        r.View().SetZoom(16, 5);
        // A position outside the view brings its measure to the left edge; one inside does not.
        r.roll->Receive(SongChange::ForTime(ChangeKind::Position, 480 * 20 + 7));
        QCOMPARE(r.View().LeftMeasure(), 20);
        r.roll->Receive(SongChange::ForTime(ChangeKind::Position, 480 * 20 + 500));
        QCOMPARE(r.View().LeftMeasure(), 20);
        r.roll->Receive(SongChange::ForTime(ChangeKind::PlayProgress, 480 * 2));
        QCOMPARE(r.View().LeftMeasure(), 2);
        // A new track gives the thirty-second-note grid back.
        r.roll->HandleCommand(CmdRollSnapFirst + 2, 0);
        QCOMPARE(r.View().SnapGrid(), 120u);
        Notify(r.S(), SongChange::ForTrack(ChangeKind::CurrentTrack, 0));
        QCOMPARE(r.View().SnapGrid(), 15u);
    }
    void ArrowKeysPageByTheMeasuresInSight() {
        // A song of 41 measures; 16 beats across show four 4/4 measures, 32 show eight.
        Roll r("0/90 3C 40 77, 4B00/90 3C 40 77");
        QVERIFY(r.ok);
        QCOMPARE(r.View().PageMeasures(), 4);
        QTest::keyClick(&r.View(), Qt::Key_Right);
        QCOMPARE(r.View().LeftMeasure(), 4);
        QCOMPARE(r.View().LeftTime(), 4u * 480u);
        QTest::keyClick(&r.View(), Qt::Key_Left);
        QTest::keyClick(&r.View(), Qt::Key_Left);  // no page before the first measure
        QCOMPARE(r.View().LeftMeasure(), 0);
        r.View().SetZoom(32, 5);
        QTest::keyClick(&r.View(), Qt::Key_Right);
        QCOMPARE(r.View().LeftMeasure(), 8);
        for (int i = 0; i < 8; ++i) QTest::keyClick(&r.View(), Qt::Key_Right);
        QCOMPARE(r.View().LeftMeasure(), 40);  // the song's last measure
        r.View().SetZoom(16, 5);
    }

    void AreaReportsThePointerTheDraggedNoteAndTheRange() {
        Roll r;
        QVERIFY(r.ok);
        RollPointer at;
        Event dragged{};
        RollRange range;
        // The pointer: its note, and its time snapped to the grid while Snap is on.
        QTest::mouseMove(r.Area(), r.At(250, 64));
        QVERIFY(r.View().PointerReport(at));
        QCOMPARE(at.key, 64);
        QCOMPARE(at.time, 240u);
        ProgramOptions().snap = 0;
        QVERIFY(r.View().PointerReport(at));
        QCOMPARE(int64_t{at.time}, r.View().TimeOfX(r.At(250, 64).x()));
        ProgramOptions().snap = 1;
        QTest::mouseMove(r.Area(), QPoint(20, 2));  // the ruler has no pitch
        QVERIFY(!r.View().PointerReport(at));
        QVERIFY(!r.View().DragReport(dragged));
        QVERIFY(!r.View().RangeReport(range));

        // The dragged C, a beat on; the right button swaps it for the C# of the same step
        // and sounds it; the release puts that down.
        const int beat = r.View().Geometry().pixelsPerBeat;
        const QPoint from = r.Centre(0), to = r.Centre(0) + QPoint(beat, 0);
        QTest::mousePress(r.Area(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(r.Area(), to);
        QVERIFY(r.View().DragReport(dragged));
        QCOMPARE(dragged.time, 120u);
        QCOMPARE(dragged.status, uint8_t{0x90});
        QCOMPARE(dragged.data1, uint8_t{60});
        QCOMPARE(dragged.data2, uint8_t{0x40});
        QCOMPARE(dragged.value, 0x77u);
        QTest::mousePress(r.Area(), Qt::RightButton, Qt::NoModifier, to);
        QTest::mouseRelease(r.Area(), Qt::RightButton, Qt::NoModifier, to);
        QVERIFY(r.View().DragReport(dragged));
        QVERIFY(r.View().DragReport(dragged));
        QCOMPARE(dragged.data1, uint8_t{61});
        QCOMPARE(r.sounded, (std::vector<int>{60, 61}));
        QVERIFY(r.roll->Status().Text().contains(QStringLiteral("Note: C#")));
        QTest::mouseRelease(r.Area(), Qt::LeftButton, Qt::NoModifier, to);
        QVERIFY(!r.View().DragReport(dragged));
        QCOMPARE(
            r.Track(),
            QStringLiteral(
                "78/90* 3D 40 77, 78/90 40 7F 77, F0/B0 7 64 0, F0/90 3D 20 77, 1E0/90 43 40 77"));

        // A rubber band from the G's step at 0 down to the C's at 200 ticks.
        QTest::mousePress(r.Area(), Qt::LeftButton, Qt::NoModifier, r.At(0, 67));
        QTest::mouseMove(r.Area(), r.At(200, 60));
        QVERIFY(r.View().RangeReport(range));
        QVERIFY(range.kind == RollRange::Kind::Band);
        QCOMPARE(range.fromKey, 67);
        QCOMPARE(range.toKey, 60);
        QCOMPARE(range.fromTime, static_cast<uint32_t>(r.View().TimeOfX(r.At(0, 67).x())));
        QCOMPARE(range.toTime, static_cast<uint32_t>(r.View().TimeOfX(r.At(200, 60).x())));
        QTest::mouseRelease(r.Area(), Qt::LeftButton, Qt::NoModifier, r.At(200, 60));
        QVERIFY(!r.View().RangeReport(range));
        QCOMPARE(SelectionCount(r.S()), 2u);
    }

    void DoubleClickInTheRulerSelectsWholeMeasures() {
        // Notes at both ends of measure 1, the start of measure 2 and the start of measure 3.
        Roll r("0/90 3C 40 77, 1DF/90 40 40 0, 1E0/90 43 40 77, 3C0/90 45 40 77");
        QVERIFY(r.ok);
        const auto ruler = [&](int64_t time) { return QPoint(r.View().XOfTime(time), 3); };
        // Within measure 2, away from its only note: a time range there would take nothing.
        QTest::mouseDClick(r.Area(), Qt::LeftButton, Qt::NoModifier, ruler(600));
        QTest::mouseMove(r.Area(), ruler(700));
        RollRange range;
        QVERIFY(r.View().RangeReport(range));
        QVERIFY(range.kind == RollRange::Kind::Measures);
        QCOMPARE(range.fromTime, 480u);
        QCOMPARE(range.toTime, 959u);
        QCOMPARE(r.roll->Status().Text(),
                 QStringLiteral("Select Measures from: 2.1:000 to 2.4:119"));
        QTest::mouseRelease(r.Area(), Qt::LeftButton, Qt::NoModifier, ruler(700));
        QCOMPARE(
            r.Track(),
            QStringLiteral("0/90 3C 40 77, 1DF/90 40 40 0, 1E0/90* 43 40 77, 3C0/90 45 40 77"));
        QCOMPARE(r.View().CurrentNote(), int64_t{2});
        // Back into measure 1: both of its notes join; measure 3 stays out.
        QTest::mouseDClick(r.Area(), Qt::LeftButton, Qt::NoModifier, ruler(600));
        QTest::mouseMove(r.Area(), ruler(200));
        QTest::mouseRelease(r.Area(), Qt::LeftButton, Qt::NoModifier, ruler(200));
        QCOMPARE(
            r.Track(),
            QStringLiteral("0/90* 3C 40 77, 1DF/90* 40 40 0, 1E0/90* 43 40 77, 3C0/90 45 40 77"));
        // A plain drag in the ruler takes the times between, not the measures.
        QTest::mousePress(r.Area(), Qt::LeftButton, Qt::NoModifier, ruler(400));
        QTest::mouseMove(r.Area(), ruler(900));
        QTest::mouseRelease(r.Area(), Qt::LeftButton, Qt::NoModifier, ruler(900));
        QCOMPARE(
            r.Track(),
            QStringLiteral("0/90 3C 40 77, 1DF/90* 40 40 0, 1E0/90* 43 40 77, 3C0/90 45 40 77"));
    }

    void VelocityStripShowsEachNotesVelocity() {
        Roll r;
        QVERIFY(r.ok);
        SettingsDirty() = false;
        r.roll->HandleCommand(CmdRollVelocity, 0);
        QVERIFY(ProgramOptions().velocity != 0 && SettingsDirty());
        const RollGeometry& g = r.View().Geometry();
        QVERIFY(g.strip);
        QVERIFY(g.height - g.staffBottom >= 128 / 4 - 1);
        const QImage picture = r.Area()->grab().toImage();
        const QRgb white = r.View().palette().color(QPalette::Base).rgb();
        const auto inked = [&](int64_t time, int up) {
            return picture.pixel(r.View().XOfTime(time), g.height - up) != white;
        };
        // A bar from the bottom up velocity / 4 pixels at each note's left edge: the E of
        // velocity 127 reaches 31 pixels, the C# of velocity 32 eight; the reference line of
        // velocity 64 crosses at 16.
        QVERIFY(inked(120, 1) && inked(120, 30) && !inked(120, 34));
        QVERIFY(inked(240, 1) && inked(240, 8) && !inked(240, 12));
        QVERIFY(inked(700, 16) && !inked(700, 10) && !inked(700, 20));
        r.roll->HandleCommand(CmdRollVelocity, 0);
        QVERIFY(!r.View().Geometry().strip);
        QCOMPARE(r.View().Geometry().staffBottom, r.View().Geometry().height);
    }

    void PopupMenuChecksItsItemsByTheState() {
        Roll r;
        QVERIFY(r.ok);
        const auto checks = [&](std::initializer_list<std::pair<int, bool>> expected) {
            std::unique_ptr<QMenu> menu = r.roll->BuildPopup();
            std::map<int, QAction*> items;
            CollectItems(menu.get(), items);
            for (const auto& [id, on] : expected) {
                if (!items.count(id)) return QByteArray("no item ") + QByteArray::number(id);
                if (items[id]->isChecked() != on)
                    return QByteArray("item ") + QByteArray::number(id);
            }
            // Colour... opens a dialog and has no state to show: it is drawn without a check box.
            for (const auto& [id, action] : items)
                if (action->isCheckable() != (id != CmdRollColours))
                    return QByteArray("check box of ") + QByteArray::number(id);
            return QByteArray();
        };
        const auto choose = [&](int id) {
            std::unique_ptr<QMenu> menu = r.roll->BuildPopup();
            std::map<int, QAction*> items;
            CollectItems(menu.get(), items);
            items.at(id)->trigger();
        };
        // The defaults: Select, Snap, the thirty-second grid of a new track, a quarter-note
        // length, key mode, dashes, treble and bass, Sound Event.
        QCOMPARE(checks({{210, true},  {211, false}, {212, false}, {213, true},  {216, false},
                         {220, false}, {221, true},  {222, false}, {214, false}, {215, false},
                         {225, true},  {223, false}, {236, true},  {237, false}, {238, false},
                         {230, false}, {176, false}, {231, false}, {232, true},  {233, true},
                         {234, true},  {235, false}, {177, true}}),
                 QByteArray());
        // Sharps reloads the track, which gives the grid back; the grid is chosen after it.
        for (const int id : {212, 237, 218, 227, 214, 235, 176, 177, 213}) choose(id);
        QCOMPARE(r.View().Mode(), EditMode::Erase);
        QCOMPARE(r.View().SnapGrid(), 120u);
        QCOMPARE(r.View().DrawDivisor(), 16u);
        QCOMPARE(checks({{210, false},
                         {212, true},
                         {213, false},
                         {218, true},
                         {221, false},
                         {225, false},
                         {227, true},
                         {214, true},
                         {236, false},
                         {237, true},
                         {176, true},
                         {177, false},
                         {233, false},
                         {234, false},
                         {235, true}}),
                 QByteArray());
        for (const int id : {176, 177, 213, 214, 233}) choose(id);
        QCOMPARE(ProgramOptions().clef, uint16_t{1});
        ProgramOptions().clef = 3;
    }

    void ZoomSpinsStepTheZoomAndShowIt() {
        Roll r;
        QVERIFY(r.ok);
        CXSpinButton* across = r.Spin(4);
        CXSpinButton* height = r.Spin(3);
        QVERIFY(across && height);
        const auto click = [](CXSpinButton* spin, bool second) {
            const QRect box = spin->rect();
            const QPoint at =
                spin->Style() & kSpinVertical
                    ? QPoint(box.width() / 2, second ? box.height() * 3 / 4 : box.height() / 4)
                    : QPoint(second ? box.width() * 3 / 4 : box.width() / 4, box.height() / 2);
            QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, at);
        };
        // Each row: the spin, which arrow, then NoteX, NoteY and the values the spins show.
        struct Case {
            CXSpinButton* spin;
            bool second;
            int noteX, noteY, shownX, shownY;
        };
        SettingsDirty() = false;
        const Case cases[] = {
            {across, true, 17, 5, 17, 1},  {across, false, 16, 5, 16, 1},
            {height, false, 16, 3, 16, 0}, {height, false, 16, 3, 16, 0},
            {height, true, 16, 5, 16, 1},  {height, true, 16, 7, 16, 2},
        };
        for (const Case& c : cases) {
            click(c.spin, c.second);
            QCOMPARE(int{ProgramOptions().noteX}, c.noteX);
            QCOMPARE(int{ProgramOptions().noteY}, c.noteY);
            QCOMPARE(across->Value(), c.shownX);
            QCOMPARE(height->Value(), c.shownY);
            QCOMPARE(r.View().Geometry().step, c.noteY);
        }
        QVERIFY(SettingsDirty());
        // Set to a value, as a thumb would.
        emit across->Scrolled(4, SpinScrollSet, 40);
        QCOMPARE(int{ProgramOptions().noteX}, 32);
        emit height->Scrolled(3, SpinScrollSet, 4);
        QCOMPARE(int{ProgramOptions().noteY}, 11);
        click(across, true);  // no zoom past 32
        QCOMPARE(int{ProgramOptions().noteX}, 32);
        r.View().SetZoom(16, 5);
    }

    void KeyOfOpensTheSongKeyDialogInKeyMode() {
        Roll r;
        QVERIFY(r.ok);
        r.roll->HandleCommand(CmdRollSharps, 0);
        QCOMPARE(r.roll->KeyBox().Text(), QStringLiteral("Sharps"));
        // The key box's double click swaps sharps and flats without a dialog.
        QTest::mouseDClick(&r.roll->KeyBox(), Qt::LeftButton);
        QCOMPARE(r.roll->KeyBox().Text(), QStringLiteral("Flats"));
        QVERIFY(ProgramOptions().noteNamePref == P::Flats);
        // "Key of..." is in key mode before the dialog opens; OK stores D major.
        bool keyModeInDialog = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<SongKeyDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            keyModeInDialog = ProgramOptions().noteNamePref == P::FollowKey;
            dialog->Keys()->setCurrentRow(9);
            dialog->accept();
        });
        r.roll->HandleCommand(CmdRollKeyOf, 0);
        QVERIFY(keyModeInDialog);
        QCOMPARE(int{r.S().songKey}, 9);
        QCOMPARE(r.roll->KeyBox().Text(), QStringLiteral("D Major"));
        // In key mode the key box opens the dialog again; Cancel keeps the key.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<SongKeyDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened = true;
            dialog->Keys()->setCurrentRow(2);
            dialog->reject();
        });
        QTest::mouseDClick(&r.roll->KeyBox(), Qt::LeftButton);
        QVERIFY(opened);
        QCOMPARE(r.roll->KeyBox().Text(), QStringLiteral("D Major"));
        r.S().songKey = kCMajor;
    }

    void ASelectedNoteIsStillToldOfAfterTheSongKeyDialog() {
        Roll r;
        QVERIFY(r.ok);
        r.Click(r.Centre(1));
        const QString before = r.roll->Status().Text();
        QVERIFY(before.startsWith(QStringLiteral("Time: 1.2:000,\tNote: E ")));
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<SongKeyDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialog->Keys()->setCurrentRow(9);
            dialog->accept();
        });
        r.Frame().Command(CmdSongKey);
        QCOMPARE(int{r.S().songKey}, 9);
        QVERIFY(r.E(1).Selected());
        QCOMPARE(r.roll->Status().Text(), before);
        r.S().songKey = kCMajor;
    }

    void DrawnNotesTakeTheStepEntryPercentage() {
        Roll r("");
        QVERIFY(r.ok);
        auto* step = qobject_cast<CXStepRecord*>(r.Frame().Child(EditorWindow::StepRecord));
        QVERIFY(step);
        r.roll->HandleCommand(CmdRollDraw, 0);
        // A quarter note at timebase 120, times 3/2 when dotted, times the percentage.
        struct Case {
            int percent;
            bool dotted;
            const char* track;
        };
        const Case cases[] = {{100, false, "0/90* 3C 40 77"},
                              {50, false, "0/90* 3C 40 3B"},
                              {150, true, "0/90* 3C 40 10D"},
                              {1, false, "0/90* 3C 40 0"},
                              {1000, false, "0/90* 3C 40 4AF"}};
        for (const Case& c : cases) {
            step->Recorder().SetPercent(c.percent);
            ProgramOptions().dotted = c.dotted ? 1 : 0;
            r.Click(r.At(0, 60));
            QCOMPARE(r.Track(), QString::fromLatin1(c.track));
            r.Frame().Command(CmdUndo);
            QCOMPARE(r.Track(), QString());
        }
        ProgramOptions().dotted = 0;
        step->Recorder().SetPercent(100);
    }

    void StaffWithoutItsPictureIsDrawnAndTheUserTold() {
        Roll r("");
        QVERIFY(r.ok);
        const QString noPicture = QString::fromStdString(Message(8102u).Format({}));
        const QString noSurface = QString::fromStdString(Message(8101u).Format({}));
        const auto trebleInked = [&] {
            const RollGeometry& g = r.View().Geometry();
            return r.Pixel(g.width / 2 + 3, g.y0 - 2 * g.step) !=
                   r.View().palette().color(QPalette::Base).rgb();
        };
        // No picture to be had, then one that cannot be drawn on: each time the staff is
        // still there, drawn straight, and the program says so once and goes on.
        struct Case {
            std::function<QImage(const QSize&)> make;
            QString told;
        };
        const Case cases[] = {
            {[](const QSize&) { return QImage(); }, noPicture},
            {[](const QSize& size) { return QImage(size, QImage::Format_Indexed8); }, noSurface},
        };
        for (const Case& c : cases) {
            r.program.boxes.clear();
            r.View().newStaffPicture = c.make;
            r.View().Repaint();
            QVERIFY(trebleInked());
            QVERIFY(!r.View().HasStaffPicture());
            r.View().Repaint();
            QVERIFY(trebleInked());
            QCoreApplication::processEvents();
            QCOMPARE(r.program.boxes.size(), size_t{1});
            QCOMPARE(QString::fromStdString(r.program.boxes[0]), c.told);
            // Once the picture can be had again it is used.
            r.View().newStaffPicture = nullptr;
            r.View().Repaint();
            QVERIFY(trebleInked());
            QVERIFY(r.View().HasStaffPicture());
        }
    }
};

QTEST_MAIN(PianoRollTest)
#include "piano_roll_test.moc"
