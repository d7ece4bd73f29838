// The Piano Roll: notes on staff steps by key and display, the staves of each clef, hit-testing,
// moving a note by a step and a beat, drawing and erasing with Undo, a rubber band, zoom that
// keeps the left measure, the current note shared with the Event List, and Sound Event.
#include <QImage>
#include <QTest>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/undo.h"
#include "trackops/testing/hex_track.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/controls/status_control.h"
#include "ui/eventlist/event_list_window.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"
#include "ui/pianoroll/piano_roll_window.h"
#include "ui/pianoroll/staff_layout.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::testing::HexTrackOf;
using cx::testing::LoadHexTrack;
using cx::ui::testing::TestProgram;
using P = Settings::NoteNamePref;

namespace {

// A C at 0, an E a beat later, a C# on the second beat, a G in measure 2, all a beat long less
// one tick, and a controller between them that the roll leaves alone.
constexpr const char* kNotes = "0/90 3C 40 77, 78/90 40 7F 77, F0/B0 7 64 0, F0/90 3D 20 77, 1E0/90 43 40 77";

struct Roll {
    explicit Roll(const char* track = kNotes) {
        ok = program.Start();
        if (!ok) return;
        roll = qobject_cast<CXPianoRoll*>(Frame().Child(EditorWindow::PianoRoll));
        ok = roll != nullptr;
        if (!ok) return;
        roll->soundEvent = [this](const Event& e) { sounded.push_back(e.data1); };
        LoadHexTrack(S(), 0, "0/0 0 0 2EE0");
        LoadHexTrack(S(), 1, track);
        SendToFrame(MsgSongChanged, 0, 0);
        SendToFrame(MsgCurrentTrack, 0, 1);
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
        return QPoint(View().XOfTime(time) + 2, NoteTop(g, StaffStep(note, View().Flats())) + g.step / 2);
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

    TestProgram program;
    CXPianoRoll* roll = nullptr;
    std::vector<int> sounded;
    bool ok = false;
};

}  // namespace

class PianoRollTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        ProgramOptions().noteNamePref = P::FollowKey;
    }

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
            {P::FollowKey, 7, 60, 0, false, false},   {P::FollowKey, 7, 61, 0, false, true},
            {P::FollowKey, 7, 62, -1, false, false},  {P::FollowKey, 7, 64, -2, false, false},
            {P::FollowKey, 7, 65, -3, false, false},  {P::FollowKey, 7, 71, -6, false, false},
            {P::FollowKey, 7, 72, -7, false, false},  {P::FollowKey, 7, 59, 1, false, false},
            {P::FollowKey, 7, 0, 35, false, false},   {P::FollowKey, 7, 127, -39, false, false},
            {P::FollowKey, 9, 61, 0, false, false},   {P::FollowKey, 9, 60, 0, false, true},
            {P::FollowKey, 9, 66, -3, false, false},  {P::FollowKey, 5, 61, -1, true, true},
            {P::FollowKey, 5, 70, -6, true, false},   {P::FollowKey, 5, 71, -6, true, true},
            {P::FollowKey, 6, 70, -6, true, false},   {P::Flats, 9, 61, -1, true, true},
            {P::Flats, 9, 63, -2, true, true},        {P::Sharps, 2, 61, 0, false, true},
            {P::Sharps, 2, 70, -5, false, true},      {P::Sharps, 2, 68, -4, false, true},
        };
        for (const Case& c : cases) {
            const QByteArray what = QByteArray::number(c.note) + " in key " + QByteArray::number(c.songKey);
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
        const Pick picks[] = {{7, false, 35, 60, 61}, {9, false, 35, 61, 60}, {7, false, 37, 64, -1},
                              {7, false, 41, 71, -1}, {5, true, 36, 62, 61},  {5, true, 35, 60, -1},
                              {5, true, 41, 70, 71},  {7, false, 0, 0, 1},    {7, false, 74, 127, -1},
                              {7, false, 75, -1, -1}, {7, false, -1, -1, -1}};
        for (const Pick& p : picks) {
            const PitchChoice c = PitchAtStep(p.g, p.flats, KeyTonic(p.songKey));
            QVERIFY2(c.primary == p.primary && c.alternative == p.alternative, QByteArray::number(p.g));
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
            QVERIFY2(inked(-2) == (s.treble || s.alto) && inked(-10) == s.treble, QByteArray::number(s.clef));
            QVERIFY2(inked(10) == s.bass && inked(2) == (s.bass || s.alto), QByteArray::number(s.clef));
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

    void DragMovesANoteByAStepAndABeatAndUndoes() {
        Roll r;
        QVERIFY(r.ok);
        const QString before = r.Track();
        const int beat = r.View().Geometry().pixelsPerBeat;
        const int step = r.View().Geometry().step;
        r.Drag(r.Centre(0), r.Centre(0) + QPoint(beat, -step));
        // C at 0 became D at 120; it stays before the E of the same time.
        QCOMPARE(r.Track(), QStringLiteral("78/90* 3E 40 77, 78/90 40 7F 77, F0/B0 7 64 0, F0/90 3D 20 77, 1E0/90 43 40 77"));
        QCOMPARE(r.View().CurrentNote(), int64_t{0});
        // With Relative on the following events move by as much.
        ProgramOptions().relStart = 1;
        r.Drag(r.Centre(0), r.Centre(0) + QPoint(beat, 0));
        ProgramOptions().relStart = 0;
        QCOMPARE(r.Track(), QStringLiteral("F0/90* 3E 40 77, F0/90 40 7F 77, 168/B0 7 64 0, 168/90 3D 20 77, 258/90 43 40 77"));
        r.Frame().Command(CmdUndo);
        QCOMPARE(r.Track(), QStringLiteral("78/90* 3E 40 77, 78/90 40 7F 77, F0/B0 7 64 0, F0/90 3D 20 77, 1E0/90 43 40 77"));
        DeselectAll(r.S());
        r.Drag(r.Centre(0), r.Centre(0) - QPoint(beat, -step));
        QCOMPARE(r.Track(), before.left(4) + QStringLiteral("*") + before.mid(4));
        DeselectAll(r.S());
        // Two selected notes move together: a beat later, a semitone's step up.
        SelectEvent(r.S(), 0);
        SelectEvent(r.S(), 1);
        r.Drag(r.Centre(0), r.Centre(0) + QPoint(beat, -step));
        QCOMPARE(r.Track(), QStringLiteral("78/90* 3E 40 77, F0/90* 42 7F 77, F0/B0 7 64 0, F0/90 3D 20 77, 1E0/90 43 40 77"));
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
        r.Drag(QPoint(note.right() + 1, note.center().y()), QPoint(note.left() + 2 * beat + 3, note.center().y()));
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
        QCOMPARE(r.roll->Receive(1024, 0, 0), intptr_t{-1});  // the reload left no current note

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
        r.roll->Receive(MsgPosition, 0, 480 * 20 + 7);
        QCOMPARE(r.View().LeftMeasure(), 20);
        r.roll->Receive(MsgPosition, 0, 480 * 20 + 500);
        QCOMPARE(r.View().LeftMeasure(), 20);
        r.roll->Receive(MsgPlayProgress, 0, 480 * 2);
        QCOMPARE(r.View().LeftMeasure(), 2);
        // A new track gives the thirty-second-note grid back.
        r.roll->HandleCommand(CmdRollSnapFirst + 2, 0);
        QCOMPARE(r.View().SnapGrid(), 120u);
        SendToFrame(MsgCurrentTrack, 0, 0);
        QCOMPARE(r.View().SnapGrid(), 15u);
    }
};

QTEST_MAIN(PianoRollTest)
#include "piano_roll_test.moc"
