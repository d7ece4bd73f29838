// The Song View: the cells of a small song, choosing the section with the mouse and the keys
// (From, To and the Track List's selection follow), the section commands with their undo,
// following playback, and the commands refused while the song plays.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "song/song.h"
#include "ui/app/commands.h"
#include "ui/frame/command_router.h"
#include "ui/frame/frame_window.h"
#include "ui/songview/song_cells.h"
#include "ui/songview/song_view_window.h"
#include "ui/tests/ui_test_support.h"
#include "ui/tracklist/track_list_window.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;

namespace {

constexpr uint32_t kMeasure = 480;  // 4/4 at 120 ticks a beat

// The last field is the length, and key, channel and velocity are fixed because these tests look
// only at times.
Event Note(uint32_t time, uint32_t length) {
    return Event{time, 0x90, 60, 100, 0, length};
}

struct FixtureTrack {
    const char* name;
    std::vector<Event> events;
};

// Track 0 the tempo at the start; 1 notes in measures 0 and 2; 2 one note starting in measure
// 3 that sounds on into measure 4; 3 notes in measures 1 and 4.
const std::vector<FixtureTrack>& Fixture() {
    // Built once and shared by every bench. A start divided by 480 gives the measure: 960 is
    // measure 2 and 1920 measure 4. The pad's note runs from 1440 to 2040, past the bar line at
    // 1920.
    static const std::vector<FixtureTrack> tracks = {
        {"Tempo", {Event{0, kTypeTempo, 0, 0, 0, 12000}}},
        {"Bass", {Note(0, 120), Note(960, 120)}},
        {"Pad", {Note(1440, 600)}},
        {"Lead", {Note(480, 120), Note(1920, 120)}},
    };
    return tracks;
}

struct Bench {
    // The song is saved to a file in the program's folder and the program is started on it, so the
    // tests drive the real frame and its windows. A constructor cannot report a failed check, so
    // each failure ends in ok being false, which every test checks before anything else.
    Bench() {
        path = QDir(program.Folder()).filePath(QStringLiteral("song.mid")).toStdString();
        ok = testing::SaveSongMadeBy(path,
                                     [](Song& song) {
                                         for (size_t i = 0; i < Fixture().size(); ++i) {
                                             const FixtureTrack& f = Fixture()[i];
                                             const int t = static_cast<int>(i);
                                             const auto n = static_cast<int64_t>(f.events.size());
                                             // A failed reservation makes the whole save fail, and
                                             // the program is then not started.
                                             if (ReserveNotes(song, t, n) != 0) return false;
                                             // Taken after the reservation, when there is room for
                                             // the events to be copied.
                                             Track& track = song.tracks[i];
                                             std::copy(f.events.begin(), f.events.end(),
                                                       track.noteData());
                                             track.noteCount = static_cast<uint32_t>(n);
                                             track.name = f.name;
                                             MarkTrackChanged(song, t, true);
                                         }
                                         return true;
                                     }) &&
             program.Start(path);
        if (!ok) return;
        // The cast gives null if the child is absent or of another class. The check below catches
        // both before the pointers are used.
        view = qobject_cast<CXSongView*>(Frame().Child(EditorWindow::SongView));
        list = qobject_cast<CXTrackList*>(Frame().Child(EditorWindow::TrackList));
        ok = view != nullptr && list != nullptr;
        if (!ok) return;
        Frame().ActivateChild(EditorWindow::SongView);
        view->resize(900, 300);
        // Lets the new size reach the layout, because the mouse positions come from the grid's
        // current geometry.
        QApplication::processEvents();
    }
    CXFrame& Frame() { return program.Frame(); }
    // Asked of the frame at each use rather than kept, so it is the song that is current at that
    // moment.
    Song& S() { return Frame().CurrentSong(); }
    SongGridView& Grid() { return view->Grid(); }
    QWidget* Port() { return Grid().viewport(); }

    // The cells of a track, measures 0 to 5, as their glyph characters.
    std::string Cells(int track) {
        std::string cells;
        for (int m = 0; m < 6; ++m) cells += CellSymbol(S(), track, m);
        return cells;
    }
    std::vector<int> Selected() {
        std::vector<int> tracks;
        for (int t = 0; t < S().trackCount; ++t)
            if (S().tracks[t].selected) tracks.push_back(t);
        return tracks;
    }
    std::vector<uint32_t> Times(int track) {
        std::vector<uint32_t> times;
        const Event* e = LockNotes(S(), track, false);
        for (uint32_t i = 0; i < S().tracks[track].noteCount; ++i) times.push_back(e[i].time);
        return times;
    }
    void Press(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mousePress(Port(), Qt::LeftButton, mods, at);
    }
    void MoveHeld(QPoint at) {
        // Built by hand so that it reports no button as changed and the left one as held down,
        // which makes it a drag. sendEvent delivers it at once, so the result can be checked right
        // after.
        QMouseEvent move(QEvent::MouseMove, at, Port()->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Port(), &move);
    }
    void Release(QPoint at) { QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, at); }
    // A cell of the grid; measure -1 is the Name column, track -1 the header row.
    QPoint Cell(int track, int measure) { return Grid().CellCentre(track, measure); }

    TestProgram program;
    std::string path;
    // Borrowed from the frame, not owned. Both stay null if the program did not start.
    CXSongView* view = nullptr;
    CXTrackList* list = nullptr;
    bool ok = false;
};

}  // namespace

class SongViewTest : public QObject {
    Q_OBJECT

  private slots:
    void CellsOfASmallSong() {
        Bench b;
        QVERIFY(b.ok);
        b.S().fromTime = kMeasure;
        // To is inclusive, so the section ends one tick before measure 3 and covers measures 1 and
        // 2.
        b.S().toTime = 3 * kMeasure - 1;
        // Chosen through the Track List, so the cells also show that its selection reaches the
        // song. For track 1 this gives "uonwww": measure 1 is in the section and empty, measure 2
        // is in it with the note at 960.
        b.list->View().SelectTrackRange(1, 2);
        // 'u' events, 'w' none; inside the section 'n' events, 'o' none. The tempo track
        // ends where it starts, so none of its measures is shown; a track's name is an event
        // at time 0 until the track is expanded; the pad's note sounds on into measure 4
        // without starting there.
        const std::vector<std::string> expected = {
            "wwwwww",
            "uonwww",
            "uoouww",
            "uuwwuw",
        };
        for (int t = 0; t < 4; ++t)
            QCOMPARE(QString::fromStdString(b.Cells(t)),
                     QString::fromStdString(expected[static_cast<size_t>(t)]));
        // Grabbing makes the window paint itself, so the drawing code runs as well, though only
        // the presence of a picture is checked.
        QVERIFY(!b.view->grab().isNull());
    }

    void TheMouseChoosesTheSection() {
        struct Case {
            const char* name;
            std::vector<std::pair<int, int>> path;  // (track, measure) pressed, dragged, released
            Qt::KeyboardModifiers mods;
            uint32_t from, to;
            std::vector<int> selected;
        };
        const std::vector<Case> cases = {
            {"a cell", {{1, 2}}, Qt::NoModifier, 960, 1439, {1}},
            {"across the header from 5 back to 2",
             {{-1, 5}, {-1, 4}, {-1, 2}},
             Qt::NoModifier,
             960,
             6 * kMeasure - 1,
             {0, 1, 2, 3}},
            {"a rectangle", {{1, 1}, {2, 2}, {3, 3}}, Qt::NoModifier, 480, 1919, {1, 2, 3}},
            {"a track's name", {{2, -1}}, Qt::NoModifier, 0, kOpenEnd, {2}},
            {"names dragged over", {{1, -1}, {3, -1}}, Qt::NoModifier, 0, kOpenEnd, {1, 2, 3}},
            {"the # header", {{-1, -1}}, Qt::NoModifier, 0, kOpenEnd, {0, 1, 2, 3}},
            // Every case starts with measure 0 of track 0 chosen.
            {"Ctrl toggles one track", {{2, 4}}, Qt::ControlModifier, 0, 479, {0, 2}},
            {"Shift extends", {{3, 2}}, Qt::ShiftModifier, 0, 1439, {0, 1, 2, 3}},
            {"below the last track", {{6, 1}}, Qt::NoModifier, 0, 479, {}},
        };
        for (const Case& c : cases) {
            Bench b;
            QVERIFY(b.ok);
            b.Press(b.Cell(0, 0));
            b.Release(b.Cell(0, 0));
            b.Press(b.Cell(c.path.front().first, c.path.front().second), c.mods);
            for (const auto& [track, measure] : c.path) b.MoveHeld(b.Cell(track, measure));
            b.Release(b.Cell(c.path.back().first, c.path.back().second));
            QVERIFY2(b.S().fromTime == c.from && b.S().toTime == c.to,
                     qPrintable(QStringLiteral("%1: %2..%3")
                                    .arg(QLatin1String(c.name))
                                    .arg(b.S().fromTime)
                                    .arg(b.S().toTime)));
            QVERIFY2(b.Selected() == c.selected, c.name);
            // The Track List shows the same rows; one track alone becomes the current one.
            for (int t = 0; t < 4; ++t)
                QVERIFY2(b.list->IsSelected(t) == (b.S().tracks[t].selected != 0), c.name);
            if (c.selected.size() == 1) QCOMPARE(b.S().currentTrack, c.selected.front());
        }
    }

    void TheKeysChooseTheSection() {
        Bench b;
        QVERIFY(b.ok);
        b.Press(b.Cell(1, 0));
        b.Release(b.Cell(1, 0));
        // Without Shift the chosen cell itself moves: from measure 0 to measure 2, still on track
        // 1, and the section stays one measure wide.
        QTest::keyClick(&b.Grid(), Qt::Key_Right);
        QTest::keyClick(&b.Grid(), Qt::Key_Right);
        QCOMPARE(b.S().fromTime, 960u);
        QCOMPARE(b.S().toTime, 1439u);
        QCOMPARE(b.Selected(), (std::vector<int>{1}));
        // With Shift the cell at track 1, measure 2 stays as the anchor and the opposite corner
        // moves to track 2, measure 3, so To becomes 4 * 480 - 1 = 1919.
        QTest::keyClick(&b.Grid(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&b.Grid(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(b.S().fromTime, 960u);
        QCOMPARE(b.S().toTime, 1919u);
        QCOMPARE(b.Selected(), (std::vector<int>{1, 2}));
        // The moving corner goes from measure 3 through 2 to 1 and crosses the anchor. The section
        // then runs from the corner to the anchor, measures 1 to 2.
        QTest::keyClick(&b.Grid(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&b.Grid(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(b.S().fromTime, 480u);  // back past the anchor
        QCOMPARE(b.S().toTime, 1439u);
        // Without Shift the section shrinks to one cell again, on the track of the moving corner
        // (2) and not on that of the anchor (1).
        QTest::keyClick(&b.Grid(), Qt::Key_Home);
        QCOMPARE(b.S().fromTime, 0u);
        QCOMPARE(b.S().toTime, 479u);
        QCOMPARE(b.Selected(), (std::vector<int>{2}));
    }

    void SectionCommandsAndTheirUndo() {
        struct Case {
            const char* name;
            int chosenTrack, chosenMeasure;
            std::vector<int> commands;
            int changedTrack;
            std::vector<uint32_t> times;
            std::vector<uint32_t> undone;  // after Undo; empty: as before the commands
        };
        // Track 3 holds notes at 480 and 1920.
        const std::vector<Case> cases = {
            {"copy measure 0 of track 1, paste at measure 2 of track 3",
             1,
             0,
             {CmdCopy, -2, CmdPaste},
             3,
             {480, 960, 2400},
             {}},
            // The cut empties the measure and leaves the note of measure 4 where it was.
            {"cut measure 1", 3, 1, {CmdCut}, 3, {1920}, {}},
            // Undo takes back the last change only: the paste.
            {"cut then paste at measure 2", 3, 1, {CmdCut, -2, CmdPaste}, 3, {960, 2400}, {1920}},
            {"clear measure 1", 3, 1, {CmdClear}, 3, {1920}, {}},
            {"delete measure 1", 3, 1, {CmdDelete}, 3, {1440}, {}},
        };
        for (const Case& c : cases) {
            Bench b;
            QVERIFY(b.ok);
            const std::vector<uint32_t> before = b.Times(c.changedTrack);
            b.Press(b.Cell(c.chosenTrack, c.chosenMeasure));
            b.Release(b.Cell(c.chosenTrack, c.chosenMeasure));
            for (const int command : c.commands) {
                if (command == -2) {  // choose measure 2 of track 3
                    b.Press(b.Cell(3, 2));
                    b.Release(b.Cell(3, 2));
                    continue;
                }
                b.Frame().Command(command);
                QCOMPARE(b.Frame().CommandContext(), static_cast<int>(CmdHelpIndex));
            }
            QVERIFY2(b.Times(c.changedTrack) == c.times, c.name);
            // The grid follows the changed track.
            const Track& t = b.S().tracks[c.changedTrack];
            for (int m = 0; m < 6; ++m) {
                bool starts = false;
                for (const uint32_t time : c.times)
                    starts = starts || time / kMeasure == uint32_t(m);
                QVERIFY2(CellHasEvents(t, m) == starts, c.name);
            }
            b.Frame().Command(CmdUndo);
            QVERIFY2(b.Times(c.changedTrack) == (c.undone.empty() ? before : c.undone), c.name);
        }
    }

    void NothingWhileTheSongPlaysButSpaceStopsIt() {
        Bench b;
        QVERIFY(b.ok);
        b.Frame().activateWindow();
        // The key presses below depend on the focus, so the window has to be active before they
        // are sent.
        QVERIFY(QTest::qWaitForWindowActive(&b.Frame()));
        std::vector<int> transport;
        // These handlers only note which command arrived, so no playback starts or stops. The id
        // is captured by value because each handler has to keep its own.
        for (const int id : {CmdPlay, CmdStop})
            b.Frame().Router().Provide(id, [&transport, id](intptr_t) { transport.push_back(id); });
        b.Press(b.Cell(3, 1));
        b.Release(b.Cell(3, 1));
        b.Grid().setFocus();
        // Sets the playing state alone. The delete and the click that follow must both have no
        // effect: the times stay, and From remains at measure 1.
        b.Frame().SetSongPlaying(true);
        b.Frame().Command(CmdDelete);
        QCOMPARE(b.Times(3), (std::vector<uint32_t>{480, 1920}));
        b.Press(b.Cell(1, 3));
        QCOMPARE(b.S().fromTime, 480u);
        QTest::keyClick(&b.Grid(), Qt::Key_Space);
        // The recorded Stop changes nothing in the frame, so the test ends the playing state
        // itself. The same key must then mean Play.
        b.Frame().SetSongPlaying(false);
        QTest::keyClick(&b.Grid(), Qt::Key_Space);
        QCOMPARE(transport, (std::vector<int>{CmdStop, CmdPlay}));
    }

    void TheTopTrackStaysWithinTheSong() {
        Bench b;
        QVERIFY(b.ok);
        const std::string big =
            QDir(b.program.Folder()).filePath(QStringLiteral("big.mid")).toStdString();
        QVERIFY(testing::WriteSongFile(big, 20));
        b.program.dialogs->openNames = {big};
        b.Frame().Command(CmdOpen);
        QCOMPARE(b.S().trackCount, 20);
        // Scrolled as far down as the bar goes, the last track is still in the top row.
        QScrollBar* bar = b.Grid().verticalScrollBar();
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(b.Grid().TopTrack(), 19);
        // A smaller song opened meanwhile brings the top back into it.
        b.program.dialogs->openNames = {b.path};
        b.Frame().Command(CmdOpen);
        QCOMPARE(b.S().trackCount, 4);
        QCOMPARE(bar->maximum(), 3);
        QCOMPARE(b.Grid().TopTrack(), 3);
        b.Press(b.Cell(3, 1));
        b.Release(b.Cell(3, 1));
        QCOMPARE(b.Selected(), (std::vector<int>{3}));
    }

    void TheMarkerFollowsPlayback() {
        Bench b;
        QVERIFY(b.ok);
        // Two whole measures in sight.
        const int around = b.view->width() - b.Grid().viewport()->width();
        b.view->resize(around + b.Grid().AreaLeft() + 2 * b.Grid().CellWidth() + 5, 300);
        QApplication::processEvents();
        QCOMPARE(b.Grid().viewport()->width(), b.Grid().AreaLeft() + 2 * b.Grid().CellWidth() + 5);
        b.view->Receive(SongChange::ForTime(ChangeKind::PlayProgress, 500));
        QCOMPARE(b.Grid().MarkerMeasure(), 1);
        QCOMPARE(b.Grid().LeftMeasure(), 0);
        b.view->Receive(SongChange::ForTime(ChangeKind::PlayProgress, 1500));
        QCOMPARE(b.Grid().MarkerMeasure(), 3);
        QCOMPARE(b.Grid().LeftMeasure(), 3);
        b.view->Receive(SongChange::ForTime(ChangeKind::PlayProgress, -1));
        QCOMPARE(b.Grid().MarkerMeasure(), -1);
        // A position elsewhere scrolls to it; one in sight leaves the view as it is.
        b.view->Receive(SongChange::ForTime(ChangeKind::Position, 0));
        QCOMPARE(b.Grid().LeftMeasure(), 0);
        b.view->Receive(SongChange::ForTime(ChangeKind::Position, 500));
        QCOMPARE(b.Grid().LeftMeasure(), 0);
    }
};

QTEST_MAIN(SongViewTest)
#include "song_view_test.moc"
