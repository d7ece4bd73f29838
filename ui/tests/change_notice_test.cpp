// One change, one notice: a note dragged in the Piano Roll, an event edited in the Event List's
// dialog and a channel typed into the Track List each reach every open window exactly once,
// and every window shows the change afterwards.
#include <QDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <array>
#include <vector>

#include "song/song.h"
#include "trackops/testing/hex_track.h"
#include "ui/app/commands.h"
#include "ui/controls/shared_fonts.h"
#include "ui/controls/status_control.h"
#include "ui/eventlist/event_list_window.h"
#include "ui/frame/frame_window.h"
#include "ui/pianoroll/piano_roll_window.h"
#include "ui/pianoroll/staff_layout.h"
#include "ui/songview/song_cells.h"
#include "ui/songview/song_grid_view.h"
#include "ui/songview/song_view_window.h"
#include "ui/tests/ui_test_support.h"
#include "ui/toolbar/toolbar_window.h"
#include "ui/tracklist/track_columns.h"
#include "ui/tracklist/track_list_view.h"
#include "ui/tracklist/track_list_window.h"

using namespace cx;
using namespace cx::ui;
using cx::testing::HexTrackOf;
using cx::testing::LoadHexTrack;
using cx::ui::testing::TestProgram;
using K = ChangeKind;

namespace {

// A C and an E in the first measure, a G that starts the second; track 1 is current.
constexpr const char* kNotes = "0/90 3C 40 77, 78/90 40 40 77, 1E0/90 43 40 77";

constexpr RelaySlot kSlots[] = {
    RelaySlot::TrackList,       RelaySlot::Toolbar,  RelaySlot::EventList,  RelaySlot::PianoRoll,
    RelaySlot::AuditionPatches, RelaySlot::SongView, RelaySlot::StepRecord, RelaySlot::Keyboard};

// Stands in the relay's slot before a window: notes what reaches it and passes it on.
struct Counting final : MessageTarget {
    MessageTarget* window = nullptr;
    std::vector<SongChange> got;
    void Receive(const SongChange& change) override {
        got.push_back(change);
        if (window) window->Receive(change);
    }
};

struct Desk {
    Desk() {
        ok = program.Start();
        if (!ok) return;
        LoadHexTrack(S(), 0, "0/0 0 0 2EE0");
        LoadHexTrack(S(), 1, kNotes);
        S().tracks[1].name = "Melody";
        Notify(S(), SongChange::Song(false));
        Notify(S(), SongChange::ForTrack(K::CurrentTrack, 1));
        roll = qobject_cast<CXPianoRoll*>(Frame().Child(EditorWindow::PianoRoll));
        list = qobject_cast<CXEventList*>(Frame().Child(EditorWindow::EventList));
        tracks = qobject_cast<CXTrackList*>(Frame().Child(EditorWindow::TrackList));
        songView = qobject_cast<CXSongView*>(Frame().Child(EditorWindow::SongView));
        toolbar = dynamic_cast<CXToolBar*>(Frame().Relay().Target(RelaySlot::Toolbar));
        // Without the engine the program runs without its toolbar.
        ok = roll && list && tracks && songView;
        for (const RelaySlot slot : kSlots) {
            Counting& c = counting[static_cast<size_t>(slot)];
            c.window = Frame().Relay().Target(slot);
            Frame().Relay().SetTarget(slot, &c);
        }
    }
    ~Desk() {
        if (!program.program) return;
        for (const RelaySlot slot : kSlots)
            Frame().Relay().SetTarget(slot, counting[static_cast<size_t>(slot)].window);
    }
    CXFrame& Frame() { return program.Frame(); }
    Song& S() { return Frame().CurrentSong(); }
    void Show(EditorWindow window, QWidget* child) {
        Frame().ActivateChild(window);
        child->showMaximized();
        QCoreApplication::processEvents();
    }
    void ClearCounts() {
        for (Counting& c : counting) c.got.clear();
    }
    const std::vector<SongChange>& Got(RelaySlot slot) {
        return counting[static_cast<size_t>(slot)].got;
    }
    // Every window heard of the change once: the editors as `editors`, the windows that show the
    // track as a whole as a change of track 1 (the toolbar of any track), the rest not at all.
    void ExpectOnce(const SongChange& editors) {
        for (const RelaySlot slot :
             {RelaySlot::TrackList, RelaySlot::AuditionPatches, RelaySlot::SongView})
            QCOMPARE(Got(slot), std::vector<SongChange>{SongChange::ForTrack(K::TrackChanged, 1)});
        QCOMPARE(Got(RelaySlot::Toolbar).size(), size_t{1});
        QVERIFY(Got(RelaySlot::Toolbar)[0].kind == K::TrackChanged);
        QCOMPARE(Got(RelaySlot::EventList), std::vector<SongChange>{editors});
        QCOMPARE(Got(RelaySlot::PianoRoll), std::vector<SongChange>{editors});
        QVERIFY(Got(RelaySlot::StepRecord).empty());
        QVERIFY(Got(RelaySlot::Keyboard).empty());
    }
    QString Cell(int row, int column) { return tracks->View().ShownCellText(row, column); }
    int SongViewEnd() {
        return songView->findChild<SongGridView*>()->horizontalScrollBar()->maximum();
    }

    TestProgram program;
    CXPianoRoll* roll = nullptr;
    CXEventList* list = nullptr;
    CXTrackList* tracks = nullptr;
    CXSongView* songView = nullptr;
    CXToolBar* toolbar = nullptr;  // null without the engine
    std::array<Counting, kRelaySlots> counting;
    bool ok = false;
};

}  // namespace

class ChangeNoticeTest : public QObject {
    Q_OBJECT

  private slots:
    void ANoteDraggedInThePianoRollReachesEveryWindowOnce() {
        Desk d;
        QVERIFY(d.ok);
        d.Show(EditorWindow::PianoRoll, d.roll);
        PianoRollView& view = d.roll->View();
        const QString endBefore = d.Cell(1, kColTime);
        QCOMPARE(d.SongViewEnd(), 0);
        // The G, a measure later: the song grows by a measure.
        const Event g = d.S().tracks[1].noteData()[2];
        const QPoint from = view.NoteRect(g).center();
        const QPoint to = from + QPoint(4 * view.Geometry().pixelsPerBeat, 0);
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view.viewport(), (from + to) / 2);
        QTest::mouseMove(view.viewport(), to);
        d.ClearCounts();
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);

        QCOMPARE(QString::fromStdString(HexTrackOf(d.S(), 1)),
                 QStringLiteral("0/90 3C 40 77, 78/90 40 40 77, 3C0/90* 43 40 77"));
        SongChange moved = SongChange::ForEvent(K::EventsChanged, 1, 2, true);
        moved.currentEvent = 2;
        d.ExpectOnce(moved);
        // What each window shows now.
        QCOMPARE(view.CurrentNote(), int64_t{2});
        QCOMPARE(view.NoteRect(d.S().tracks[1].noteData()[2]).center().x(), to.x());
        QVERIFY(d.list->View().RowText(2).contains(QStringLiteral("3.1:000")));
        QCOMPARE(d.list->View().CurrentRow(), int64_t{2});
        QVERIFY(d.Cell(1, kColTime) != endBefore);
        QCOMPARE(d.Cell(1, kColTime), QStringLiteral("3"));
        QCOMPARE(d.SongViewEnd(), 1);
        // The Song View's cells: the third measure holds notes now, the second none.
        QCOMPARE(CellSymbol(d.S(), 1, 2), CellSymbol(d.S(), 1, 0));
        QCOMPARE(CellSymbol(d.S(), 1, 1), CellSymbol(d.S(), 1, 5));
        if (d.toolbar) QCOMPARE(d.toolbar->Status(kTbTrack)->Text(), QStringLiteral("1: Melody"));
    }

    void AnEventEditedInTheEventListReachesEveryWindowOnce() {
        Desk d;
        QVERIFY(d.ok);
        d.Show(EditorWindow::EventList, d.list);
        EventListView& view = d.list->View();
        const int y = static_cast<int>(1 - view.TopRow()) * LineHeight() + LineHeight() / 2;
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, y));
        QCOMPARE(view.CurrentRow(), int64_t{1});
        // The E's time typed into its dialog: the second beat of the third measure.
        d.list->runDialog = [](QDialog& dialog) {
            QLineEdit* time = dialog.findChild<QLineEdit*>(QStringLiteral("time"));
            if (!time) return false;
            time->selectAll();
            QTest::keyClicks(time, QStringLiteral("3.2:000"));
            dialog.accept();
            return true;
        };
        d.ClearCounts();
        d.Frame().Command(CmdEventEdit);
        d.list->runDialog = nullptr;

        QCOMPARE(QString::fromStdString(HexTrackOf(d.S(), 1)),
                 QStringLiteral("0/90 3C 40 77, 1E0/90 43 40 77, 438/90* 40 40 77"));
        SongChange moved = SongChange::ForEvent(K::EventsChanged, 1, 1, false);
        moved.currentEvent = 2;
        d.ExpectOnce(moved);
        QVERIFY(view.RowText(2).contains(QStringLiteral("3.2:000")));
        QVERIFY(view.RowText(1).contains(QStringLiteral("2.1:000")));
        QCOMPARE(view.CurrentRow(), int64_t{2});
        QCOMPARE(d.roll->View().CurrentNote(), int64_t{2});
        QCOMPARE(d.Cell(1, kColTime), QStringLiteral("3"));
        QCOMPARE(d.SongViewEnd(), 1);
        QCOMPARE(CellSymbol(d.S(), 1, 2), CellSymbol(d.S(), 1, 0));
        QVERIFY(CellSymbol(d.S(), 1, 2) != CellSymbol(d.S(), 1, 5));
        if (d.toolbar) QCOMPARE(d.toolbar->Status(kTbTrack)->Text(), QStringLiteral("1: Melody"));
    }

    void AChannelTypedIntoTheTrackListReachesEveryWindowOnce() {
        Desk d;
        QVERIFY(d.ok);
        d.Show(EditorWindow::TrackList, d.tracks);
        TrackListView& view = d.tracks->View();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.CellRect(1, kColChannel).center());
        d.ClearCounts();
        QTest::keyClick(&view, '5');
        QTest::keyClick(view.EditBox(), Qt::Key_Return);

        QCOMPARE(QString::fromStdString(HexTrackOf(d.S(), 1)),
                 QStringLiteral("0/94 3C 40 77, 78/94 40 40 77, 1E0/94 43 40 77"));
        // Not an edit of the editors' own: they reload the track.
        d.ExpectOnce(SongChange::ForTrack(K::CurrentTrack, 1));
        QCOMPARE(d.Cell(1, kColChannel), QStringLiteral("5"));
        QVERIFY(d.list->View().RowText(0).contains(QStringLiteral(" 5 ")));
        QCOMPARE(d.roll->View().CurrentNote(), int64_t{-1});
        if (d.toolbar) QCOMPARE(d.toolbar->Status(kTbTrack)->Text(), QStringLiteral("1: Melody"));
    }
};

QTEST_MAIN(ChangeNoticeTest)
#include "change_notice_test.moc"
