// The window layout in the settings file on the Qt side: placements saved and restored through
// the editor windows' geometry, the special cases of a broken value and of a window without a
// sizing border, the focused window, and the working folder.
#include <QDir>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QTest>

#include "config/placement.h"
#include "config/settings_file.h"
#include "ui/app/commands.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/frame/window_placements.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;

// Each case builds its own TestProgram, so no layout carries over from one to the next. The cases
// move real windows, run the frame's save and restore commands, and compare the result with the
// file or with the windows. A stored placement holds edges, not sizes: right is left plus width,
// one more than QRect::right() would give.
class WindowSettingsTest : public QObject {
    Q_OBJECT

  private slots:
    // Covers one window in its normal state, one minimised and the choice of active window, first
    // as written to the file and then as brought back from it.
    void PlacementsSurviveSaveAndRestore() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        CXMdiChild* list = frame.Child(EditorWindow::TrackList);
        CXMdiChild* view = frame.Child(EditorWindow::SongView);
        list->setGeometry(10, 20, 300, 200);
        // Shown normally first, so that the rectangle set next is the window's normal one and not
        // that of another state.
        view->showNormal();
        view->setGeometry(50, 60, 320, 180);
        // Minimised after it was placed: the file has to hold the minimised state together with
        // the normal rectangle.
        view->showMinimized();
        frame.ActivateChild(EditorWindow::PianoRoll);
        frame.Command(CmdSaveSettings);

        // Read from the disk through a separate ProfileFile, so the checks see what the command
        // wrote and not what the program holds in memory.
        const ProfileFile saved = program.ReadSettingsBack();
        const auto listPlacement = ParsePlacement(saved.ReadString("Placements", "Track List", ""));
        QVERIFY(listPlacement.has_value());
        QCOMPARE(listPlacement->showState, uint16_t{kShowNormal});
        QCOMPARE(listPlacement->left, int16_t{10});
        QCOMPARE(listPlacement->top, int16_t{20});
        // 10 + 300 = 310, and below it 20 + 200 = 220.
        QCOMPARE(listPlacement->right, int16_t{310});
        QCOMPARE(listPlacement->bottom, int16_t{220});
        const auto viewPlacement = ParsePlacement(saved.ReadString("Placements", "Song View", ""));
        QVERIFY(viewPlacement.has_value());
        QCOMPARE(viewPlacement->showState, uint16_t{kShowMinimized});
        // 50 + 320 = 370: the normal rectangle's edge, though the window is minimised.
        QCOMPARE(viewPlacement->right, int16_t{370});
        // 3 is the Piano Roll, activated just before the save.
        QCOMPARE(saved.ReadInt("Editor", "CurWnd", 0), 3);

        // Moved about, then put back.
        list->setGeometry(0, 0, 200, 100);
        // State and active window are changed as well as the geometry, so that the restore has to
        // bring back all three.
        view->showMaximized();
        frame.ActivateChild(EditorWindow::TrackList);
        frame.Command(CmdRestoreSettings);
        QCOMPARE(list->geometry(), QRect(10, 20, 300, 200));
        QVERIFY(view->isMinimized());
        QCOMPARE(view->NormalRect(), QRect(50, 60, 320, 180));
        QCOMPARE(frame.ActiveChild()->Window(), EditorWindow::PianoRoll);
        // Leaving the minimised state shows that the restored rectangle is really used by the
        // window, not just reported by NormalRect.
        view->showNormal();
        QCOMPARE(view->geometry(), QRect(50, 60, 320, 180));
    }

    // The settings start from an empty file, so a key found afterwards was written by the command
    // and a missing one was not.
    void SaveSettingsNowWritesTheLayoutButNotTheOptions() {
        TestProgram program;
        QVERIFY(program.Start());
        program.Frame().Command(CmdBackupFiles);
        // Makes sure that an option really is waiting to be saved; without that, the missing
        // UseBAK below would prove nothing.
        QVERIFY(SettingsDirty());
        program.Frame().Command(CmdSaveSettings);
        const ProfileFile saved = program.ReadSettingsBack();
        // The Keyboard window was never touched here: its placement is written all the same.
        QVERIFY(saved.Find("Placements", "Keyboard").has_value());
        QVERIFY(!saved.Find("Editor", "UseBAK").has_value());
    }

    // The stored rectangle differs from the window's on every side, so even a partly used value
    // would show in the geometry.
    void ABrokenPlacementLeavesItsWindowAlone() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        CXMdiChild* list = frame.Child(EditorWindow::TrackList);
        list->setGeometry(5, 6, 250, 150);
        WindowPlacement far;
        far.showState = kShowNormal;
        far.left = 100, far.top = 100, far.right = 400, far.bottom = 300;
        std::string value = FormatPlacement(far);
        value.pop_back();  // 43 digits
        // Put into the ProfileFile that the program itself uses, so the restore command meets it
        // without a new start.
        program.settings->WriteString("Placements", "Track List", value);
        frame.Command(CmdRestoreSettings);
        QCOMPARE(list->geometry(), QRect(5, 6, 250, 150));
    }

    // Of the stored rectangle only the top left corner counts for such a window. The value asks
    // for 870 by 660, and the window must keep the size it had.
    void AWindowWithoutASizingBorderKeepsItsSize() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        CXMdiChild* patches = frame.Child(EditorWindow::AuditionPatches);
        QVERIFY(!patches->Spec().sizable);
        // Taken from the normal rectangle, which holds the proper size even if the window is
        // minimised at this point.
        const QSize size = patches->NormalRect().size();
        WindowPlacement placement;
        placement.showState = kShowNormal;
        placement.left = 30, placement.top = 40, placement.right = 900, placement.bottom = 700;
        program.settings->WriteString("Placements", "Audition Patches", FormatPlacement(placement));
        frame.Command(CmdRestoreSettings);
        // The show state is still obeyed, although the stored size is not.
        QVERIFY(!patches->isMinimized());
        QCOMPARE(patches->geometry(), QRect(QPoint(30, 40), size));
    }

    void StartUpRestoresTheSavedLayout() {
        WindowPlacement placement;
        placement.showState = kShowNormal;
        placement.left = 12, placement.top = 14, placement.right = 412, placement.bottom = 314;
        // The text must be complete before the program is built, because the constructor writes it
        // to the file and opens the settings from there. CurWnd=2 names the Event List.
        const std::string ini =
            "[Placements]\nEvent List=" + FormatPlacement(placement) + "\n[Editor]\nCurWnd=2\n";
        TestProgram program(ini.c_str());
        QVERIFY(program.Start());
        CXMdiChild* events = program.Frame().Child(EditorWindow::EventList);
        QVERIFY(!events->isMinimized());
        // 412 - 12 = 400 wide and 314 - 14 = 300 high.
        QCOMPARE(events->geometry(), QRect(12, 14, 400, 300));
        QCOMPARE(program.Frame().ActiveChild(), events);
    }

    void TheFramesPlacementIsSavedAndRestoredMaximisedOrNot() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        frame.setGeometry(30, 40, 700, 500);
        frame.Command(CmdSaveSettings);
        auto saved =
            ParsePlacement(program.ReadSettingsBack().ReadString("Placements", "Frame", ""));
        QVERIFY(saved.has_value());
        QCOMPARE(saved->showState, uint16_t{kShowNormal});
        QCOMPARE(
            QRect(saved->left, saved->top, saved->right - saved->left, saved->bottom - saved->top),
            QRect(30, 40, 700, 500));

        // Moved and resized away from the saved place, so that only the restore can bring the old
        // rectangle back.
        frame.setGeometry(10, 10, 500, 400);
        frame.Command(CmdRestoreSettings);
        QCOMPARE(frame.geometry(), QRect(30, 40, 700, 500));

        // Maximised, the normal rectangle is kept beside the state.
        frame.showMaximized();
        // The window system may report a change of state later than the call that asked for it, so
        // this check and the similar ones below are repeated until they hold or time out.
        QTRY_VERIFY(frame.isMaximized());
        frame.Command(CmdSaveSettings);
        saved = ParsePlacement(program.ReadSettingsBack().ReadString("Placements", "Frame", ""));
        QVERIFY(saved.has_value());
        QCOMPARE(saved->showState, uint16_t{kShowMaximized});
        QCOMPARE(saved->left, int16_t{30});
        // 30 + 700 = 730, the edge of the normal rectangle and not that of the maximised window.
        QCOMPARE(saved->right, int16_t{730});
        // Back to normal before the restore, so that it is the stored state that maximises the
        // frame again.
        frame.showNormal();
        frame.Command(CmdRestoreSettings);
        QTRY_VERIFY(frame.isMaximized());
        frame.showNormal();
        QTRY_COMPARE(frame.geometry(), QRect(30, 40, 700, 500));
    }

    // The frame has to come back at 600 by 450, and a child larger than that must not be shrunk to
    // fit.
    void StartUpPutsTheFrameBackAndKeepsTheChildrensSizes() {
        WindowPlacement framePlace;
        framePlace.showState = kShowNormal;
        framePlace.left = 20, framePlace.top = 30, framePlace.right = 620, framePlace.bottom = 480;
        // Larger than the area it is restored into, and partly above it.
        WindowPlacement listPlace;
        listPlace.showState = kShowNormal;
        listPlace.left = 8, listPlace.top = -20, listPlace.right = 908, listPlace.bottom = 580;
        const std::string ini = "[Placements]\nFrame=" + FormatPlacement(framePlace) +
                                "\nTrack List=" + FormatPlacement(listPlace) + "\n";
        TestProgram program(ini.c_str());
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        QCOMPARE(frame.geometry(), QRect(20, 30, 600, 450));
        CXMdiChild* list = frame.Child(EditorWindow::TrackList);
        // Confirms the situation the case is about: the list really is wider than the area showing
        // it.
        QVERIFY(list->width() > frame.MdiArea()->viewport()->width());
        // Back in view at the top, at the size it was saved with: the area scrolls to the rest.
        QCOMPARE(list->geometry(), QRect(8, 0, 900, 600));

        // The same rectangle with the maximised state, in a second program: leaving that state
        // after the start must lead to the stored rectangle.
        framePlace.showState = kShowMaximized;
        const std::string maximised = "[Placements]\nFrame=" + FormatPlacement(framePlace) + "\n";
        TestProgram again(maximised.c_str());
        QVERIFY(again.Start());
        QTRY_VERIFY(again.Frame().isMaximized());
        again.Frame().showNormal();
        QTRY_COMPARE(again.Frame().geometry(), QRect(20, 30, 600, 450));
    }

    // With nullptr there is no settings file at all, so the frame chooses its own place. The
    // bounds are relative to the screen: on one 1920 wide, the frame must be at least 1536 wide.
    void TheFirstFrameTakesMostOfTheScreenAndShowsTheWholeTrackList() {
        TestProgram program(nullptr);
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(frame.width() >= screen.width() * 4 / 5);
        QVERIFY(frame.height() >= screen.height() * 4 / 5);
        QVERIFY(screen.contains(frame.geometry()));
        // One pixel is allowed because the centre of a rectangle is rounded to a whole pixel.
        QVERIFY(qAbs(frame.geometry().center().x() - screen.center().x()) <= 1);
        const CXMdiChild* list = frame.Child(EditorWindow::TrackList);
        QVERIFY(frame.MdiArea()->viewport()->rect().contains(list->geometry()));
    }

    // The current folder belongs to the whole process. The start with a song comes first, while
    // the folder can still be compared with the one noted at the beginning.
    void AStoredWorkingFolderIsUsedOnlyWithoutASongToOpen() {
        const QString before = QDir::currentPath();
        // Never started: it only lends a folder that exists and outlives both programs below.
        TestProgram program;
        const std::string folder = program.Folder().toStdString();
        const std::string ini = "[Editor]\nPath=" + folder + "\n";
        {
            TestProgram withSong(ini.c_str());
            // The song file does not exist, yet the start succeeds; naming a song is enough for
            // the stored folder to be passed over.
            QVERIFY(withSong.Start(QDir(withSong.Folder()).filePath("absent.mid").toStdString()));
            QCOMPARE(QDir::currentPath(), before);
        }
        {
            TestProgram withoutSong(ini.c_str());
            QVERIFY(withoutSong.Start());
            QCOMPARE(QDir::currentPath(), program.Folder());
        }
        // Leaves the temporary folder before it is removed, and gives later cases the folder they
        // would have had.
        QDir::setCurrent(before);
    }
};

// Supplies a main that creates the application object before any window is built, then runs each
// private slot as a case.
QTEST_MAIN(WindowSettingsTest)
#include "window_settings_test.moc"
