// The frame: start-up and shut-down order, the engine's refusal, menu enabling in the busy and
// playing states, the router's refusals, the Edit menu's labels, the status-line help, the
// editor windows' closing, the File commands and the recent files, and the help key.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <cstdlib>

#include "config/settings_file.h"
#include "song/undo.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/app/recent_files.h"
#include "ui/controls/status_control.h"
#include "ui/frame/command_router.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/frame/logo_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/frame/message_box.h"
#include "ui/frame/qt_host.h"
#include "ui/tests/ui_test_support.h"
#include "ui/tracklist/select_patch_dialog.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;
using cx::ui::testing::WriteSongFile;

namespace {

// The test compares this list with the whole trace of a start-up, so a step added, dropped or
// moved must be changed here too. The engine check and the configuring leave two entries apiece,
// the one with the colon first. After a refused check, "engine: check" is the last entry of the
// trace.
const std::vector<std::string> kStartUp = {
    "classes",
    "fonts",
    "logo",
    "clipboard",
    "clear song",
    "frame",
    "settings",
    "engine: check",
    "engine check",
    "engine: configure",
    "engine configure",
    "patch names",
    "children",
    "restore settings",
    "show",
    "accelerators",
    "help filter",
};

// Holds just what closing adds to the trace, since the test clears it before the close. The
// settings are written before the engine closes, and the song is freed last.
const std::vector<std::string> kShutDown = {
    "release devices", "close help",   "write settings", "engine: close",
    "close engine",    "delete fonts", "free song",
};

// Joins the name to the program's own folder and creates nothing, so it also serves for files that
// are meant to be missing. The name is read as Latin-1.
std::string InFolder(const TestProgram& program, const char* name) {
    return QDir(program.Folder()).filePath(QString::fromLatin1(name)).toStdString();
}

// Drops `path` on the frame as a file manager would, and lets the frame act on it.
void DropFile(CXFrame& frame, const std::string& path, Qt::KeyboardModifiers modifiers) {
    // The events keep a pointer to this data, not a copy. It can live on the stack because
    // sendEvent delivers before it returns.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at = frame.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&frame, &enter);
    // A failed QVERIFY returns from this helper alone: the failure is recorded, but the calling
    // test runs on with its next line.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&frame, &drop);
    QVERIFY(drop.isAccepted());
    // Runs whatever the drop left in the event queue, so that callers can look at the song right
    // after this call.
    QCoreApplication::processEvents();
}

// Waits for the next modal box, lets `look` see it and answers it with Enter, as the user does.
class AnswerNextBox {
  public:
    explicit AnswerNextBox(std::function<void(QWidget*)> look) : look_(std::move(look)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            timer_.stop();
            look_(box);
            QTest::keyClick(box, Qt::Key_Return);
        });
        timer_.start();
    }

  private:
    std::function<void(QWidget*)> look_;
    QTimer timer_;
};

// Brings the menus up to date before reading the action, so the answer fits the state the test has
// just set and not that of an earlier update.
bool Enabled(CXFrame& frame, int id) {
    frame.UpdateMenus();
    return frame.Action(id)->isEnabled();
}

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT

  private slots:
    void StartUpAndShutDownRunInOrder() {
        TestProgram program;
        QVERIFY(program.Start());
        QCOMPARE(program.trace, kStartUp);
        CXFrame& frame = program.Frame();
        QCOMPARE(frame.windowTitle(), QString("Cantabrix Professional - Untitled"));
        // The Track List is the one editor window open after start-up; the other six wait as
        // icons.
        QVERIFY(!frame.Child(EditorWindow::TrackList)->isMinimized());
        for (const EditorWindow w :
             {EditorWindow::EventList, EditorWindow::PianoRoll, EditorWindow::SongView,
              EditorWindow::AuditionPatches, EditorWindow::StepRecord, EditorWindow::Keyboard})
            QVERIFY(frame.Child(w)->isMinimized());
        QCOMPARE(frame.StatusText(), QString("Press F1 for Help"));
        QCOMPARE(program.engine->configuredWith, std::string("D0,0"));

        // Drops the start-up entries so that the comparison below sees the closing steps alone.
        program.trace.clear();
        QVERIFY(frame.close());
        QCOMPARE(program.trace, kShutDown);
        // The frame is still asked after its close, so closing must not delete the object.
        QVERIFY(frame.IsDestroyed());
    }

    // The second argument of Start keeps the logo up. While it stands the frame is disabled, and
    // dismissing it has to enable the frame again.
    void TheFrameWaitsBehindTheLogoUntilItIsDismissed() {
        TestProgram program;
        QVERIFY(program.Start({}, true));
        CXFrame& frame = program.Frame();
        QVERIFY(program.program->Logo() != nullptr);
        QVERIFY(!frame.isEnabled());
        // In front of the frame, where the click that dismisses it can reach it.
        QCOMPARE(program.program->Logo()->windowHandle()->transientParent(), frame.windowHandle());
        // Nothing waits after the key, so the logo must be gone and the frame enabled by the time
        // keyClick returns.
        QTest::keyClick(program.program->Logo(), Qt::Key_Escape);
        QVERIFY(program.program->Logo() == nullptr);
        QVERIFY(frame.isEnabled());
    }

    void AMessageAboutTheSongAtStartUpLeavesTheFrameUsable() {
        TestProgram program;
        // The box itself, as the program shows it, answered with Enter as the user does.
        program.program->Host().SetBoxHandler(nullptr);
        QString shown;
        bool logoHiddenUnderTheBox = false;
        AnswerNextBox answer([&](QWidget* box) {
            shown = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
            logoHiddenUnderTheBox =
                !program.program->Logo() || !program.program->Logo()->isVisible();
        });
        const std::string missing = InFolder(program, "nosuchsong");
        QVERIFY(program.Start(missing, true));
        QCOMPARE(shown, QString::fromStdString("Cannot find the file " + missing + " to load."));
        QVERIFY(logoHiddenUnderTheBox);
        CXFrame& frame = program.Frame();
        QVERIFY(program.program->Logo() == nullptr);
        QVERIFY(frame.isEnabled());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(frame.windowTitle(), QString("Cantabrix Professional - Untitled"));
    }

    void AShortMessageLeavesRoomForTheWholeCaption() {
        TestProgram program;
        QVERIFY(program.Start());
        program.program->Host().SetBoxHandler(nullptr);
        int width = 0, captionWidth = 0;
        QString caption;
        AnswerNextBox answer([&](QWidget* box) {
            caption = box->windowTitle();
            QFont bold = box->font();
            bold.setBold(true);
            captionWidth = QFontMetrics(bold).horizontalAdvance(caption);
            width = box->width();
        });
        ShowInfo(8025);
        QCOMPARE(caption, QString("Cantabrix Professional"));
        // The caption with the title bar's icon and buttons beside it.
        QVERIFY2(width >= captionWidth + 100,
                 qPrintable(QString("%1 for %2").arg(width).arg(captionWidth)));
    }

    // The constructor's text is the settings file the program starts with. The layout has to be
    // saved ahead of the usual closing steps, because one of those writes the settings; the
    // placements are then looked up in the file read back.
    void SaveSettingsOnExitSavesTheLayoutFirst() {
        TestProgram program("[Editor]\nSvSetting=1\n");
        QVERIFY(program.Start());
        program.trace.clear();
        program.Frame().close();
        QCOMPARE(program.trace.front(), std::string("save window settings"));
        QVERIFY(program.ReadSettingsBack().Find("Placements", "Track List").has_value());
    }

    void AnIncompatibleEngineEndsStartUp() {
        TestProgram program;
        // The test engine gives this number as the result of its check, and start-up takes it as a
        // refusal.
        program.engine->checkResult = 8089;
        QVERIFY(!program.Start());
        QCOMPARE(program.boxes.size(), size_t{1});
        // A find result of 0 means that the message begins with this text; the directory below may
        // stand anywhere in it.
        QVERIFY(program.boxes[0].find("An incompatible version of libtonebus.so") == 0);
        QVERIFY(program.boxes[0].find("/opt/tonebus directory") != std::string::npos);
        QCOMPARE(program.trace.back(), std::string("engine: check"));
        // The frame exists by now, but the editor windows are made after the engine check, so
        // asking for one gives null.
        QVERIFY(program.Frame().Child(EditorWindow::TrackList) == nullptr);
    }

    // Unlike a refused check, a failed configuration lets Start succeed. The user gets exactly one
    // message, and the settings are left marked as changed.
    void AFailedConfigurationIsReportedAndStartUpGoesOn() {
        TestProgram program;
        program.engine->configureResult = 8090;
        QVERIFY(program.Start());
        QCOMPARE(program.boxes, std::vector<std::string>{
                                    "An error occured configuring your MIDI devices.  Please run "
                                    "the MIDI Configure command and select the devices to use."});
        QVERIFY(SettingsDirty());
    }

    void TheFirstRunPlaysThroughTheBuiltInSynthesizerAndWritesEveryOption() {
        // A null pointer in place of settings text stands for a first run.
        TestProgram program(nullptr);
        QVERIFY(program.Start());
        QCOMPARE(program.engine->configuredWith, std::string(kDefaultEngineConfig));
        program.Frame().close();
        const ProfileFile written = program.ReadSettingsBack();
        // The fallbacks differ from the expected values, so a key missing from the file fails the
        // test instead of passing by default. Metro, for example, is expected to be 0 and
        // therefore falls back to -1.
        QCOMPARE(written.ReadInt("Editor", "Version", 0), 768);
        QCOMPARE(written.ReadInt("Editor", "Clef", 0), 3);
        QCOMPARE(written.ReadInt("Editor", "Metro", -1), 0);
        QCOMPARE(written.ReadString("TONEBUS", "Config", ""), std::string(kDefaultEngineConfig));
    }

    void ASettingsFileThatCannotBeReadIsNamedOnceAndItsChangesAreKeptBesideIt() {
        TestProgram program(nullptr);
        const std::string path = program.SettingsPath();
        // A folder where the file should be.
        QVERIFY(QDir().mkdir(QString::fromStdString(path)));
        *program.settings = ProfileFile(path);
        QVERIFY(program.Start());
        QCOMPARE(program.boxes,
                 std::vector<std::string>{
                     "The settings file " + path +
                     " cannot be read: It is a folder.  The program "
                     "starts with the default settings and leaves that file as it is; the changes "
                     "made now are kept in " +
                     path + ".kept."});
        // The built-in synthesizer plays, rather than no device and a message about it.
        QCOMPARE(program.engine->configuredWith, std::string(kDefaultEngineConfig));
        program.Frame().Action(CmdThru)->trigger();
        program.Frame().close();
        QVERIFY(QFileInfo(QString::fromStdString(path)).isDir());
        const ProfileFile kept(path + ".kept");
        QCOMPARE(kept.ReadInt("Editor", "Thru", 0), 1);
        QCOMPARE(kept.ReadInt("Editor", "Version", 0), 768);
        QCOMPARE(kept.ReadString("TONEBUS", "Config", ""), std::string(kDefaultEngineConfig));
    }

    void MenusAreGrayedWhileBusyOrPlaying_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("playing");
        QTest::newRow("New") << int{CmdNew} << true << false << false;
        QTest::newRow("Save") << int{CmdSave} << true << false << false;
        QTest::newRow("Merge") << int{CmdMerge} << true << false << false;
        QTest::newRow("recent file") << int{CmdRecentFirst} << true << false << false;
        QTest::newRow("Thru") << int{CmdThru} << true << false << false;
        QTest::newRow("Reset") << int{CmdReset} << true << false << false;
        QTest::newRow("Punch In") << int{CmdPunchIn} << true << true << false;
        QTest::newRow("Information") << int{CmdInformation} << true << true << true;
        QTest::newRow("Quantize") << int{CmdQuantize} << true << false << false;
        QTest::newRow("Jump to From") << int{CmdJumpToFrom} << true << false << false;
        QTest::newRow("General MIDI") << int{CmdGeneralMidi} << true << false << false;
        QTest::newRow("Backups") << int{CmdBackupFiles} << true << true << true;
        QTest::newRow("Cascade") << int{CmdCascade} << true << true << true;
        QTest::newRow("Configure, not there") << int{CmdConfigure} << false << false << false;
        QTest::newRow("Input Remap") << int{CmdInputRemap} << true << true << true;
        QTest::newRow("Metronome") << int{CmdMetronome} << true << true << true;
        QTest::newRow("Preferences") << int{CmdPreferences} << true << true << true;
        QTest::newRow("Record Filter") << int{CmdRecordFilter} << true << false << false;
        QTest::newRow("Advanced") << int{CmdAdvanced} << true << false << false;
        QTest::newRow("Timebase") << int{CmdTimebase} << true << false << false;
        QTest::newRow("Song Key") << int{CmdSongKey} << true << false << false;
        QTest::newRow("WAVE Preparation") << int{CmdWavePreparation} << true << false << false;
        QTest::newRow("Import ROL") << int{CmdImportRol} << true << false << false;
        QTest::newRow("Import SysEx") << int{CmdImportSysEx} << true << false << false;
    }
    void MenusAreGrayedWhileBusyOrPlaying() {
        QFETCH(int, id);
        QFETCH(bool, idle);
        QFETCH(bool, busy);
        QFETCH(bool, playing);
        TestProgram program;
        const std::string path = InFolder(program, "two.mid");
        QVERIFY(WriteSongFile(path, 2));
        QVERIFY(program.Start(path));
        CXFrame& frame = program.Frame();
        // Track 1 alone selected in the Track List.
        Notify(frame.CurrentSong(), SongChange::ForTrack(ChangeKind::CurrentTrack, 1));
        AddRecentFile(RecentFiles(), path);
        frame.RebuildRecentFiles();
        // The commands of parts that come later, handed in as they will be.
        for (const int later :
             {int{CmdReset}, int{CmdPunchIn}, int{CmdInformation}, int{CmdQuantize}})
            frame.Router().Provide(later, [](intptr_t) {});

        QCOMPARE(Enabled(frame, id), idle);
        frame.SetMidiBusy(true);
        QCOMPARE(Enabled(frame, id), busy);
        frame.SetSongPlaying(true);
        QCOMPARE(Enabled(frame, id), playing);
        frame.SetSongPlaying(false);
        frame.SetMidiBusy(false);
    }

    void BusyCommandsAreRefusedEvenFromTheKeyboard() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        frame.SetMidiBusy(true);
        // Command does not go through the menu item, so a grayed item cannot stop it here. The
        // refusal has to come from the handling of the command itself.
        frame.Command(CmdThru);
        frame.Command(CmdOpen);
        QCOMPARE(ProgramOptions().thru, uint16_t{0});
        QVERIFY(program.dialogs->asked.empty());
        frame.SetMidiBusy(false);
        frame.Command(CmdThru);
        QCOMPARE(ProgramOptions().thru, uint16_t{1});
        QVERIFY(SettingsDirty());
        // The count covers both calls of the command: a result of 1 shows that the refused one
        // applied nothing.
        QCOMPARE(program.transport->optionsApplied, 1);
        frame.UpdateMenus();
        QVERIFY(frame.Action(CmdThru)->isChecked());
    }

    void AnEventCommandThatReachesTheRouterIsInvalid() {
        TestProgram program;
        QVERIFY(program.Start());
        program.Frame().Command(CmdEventEdit);
        QCOMPARE(program.boxes, std::vector<std::string>{"Invalid command."});
    }

    void SpaceStopsAPlayingSongAndPlaysAStoppedOne() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        std::vector<int> toolbar;
        // Handlers that just note their id stand in for the toolbar's. The id is captured by
        // value, as the loop variable is gone when the handler runs.
        for (const int id : {int{CmdStop}, int{CmdPlay}})
            frame.Router().Provide(id, [&toolbar, id](intptr_t) { toolbar.push_back(id); });
        frame.Command(CmdPlayOrStop);
        frame.SetSongPlaying(true);
        frame.Command(CmdPlayOrStop);
        QCOMPARE(toolbar, (std::vector<int>{CmdPlay, CmdStop}));
        QTRY_VERIFY(program.transport->idleSteps > 0);  // the idle step runs while playing
        frame.SetSongPlaying(false);
    }

    // While a command runs, the context is its id, and afterwards the earlier value comes back.
    // Here it goes from 194 to the command's id and back to 194. The F1 test at the end relies on
    // the context to find the topic of a dialog's command.
    void TheCommandContextIsTheRunningCommand() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        int seen = 0;
        frame.Router().Provide(CmdQuantize, [&](intptr_t) { seen = frame.CommandContext(); });
        frame.SetCommandContext(194);
        frame.Router().Execute(CmdQuantize);
        QCOMPARE(seen, int{CmdQuantize});
        QCOMPARE(frame.CommandContext(), 194);
    }

    void TheEditMenuIsRelabelledForTheActiveWindow() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        // The order of the cases matters. The Keyboard comes right after the Event List and so
        // shows the label that window left behind; placed after the Song View it would show "Cu&t
        // Section" instead.
        const struct {
            EditorWindow window;
            const char* cut;
        } kCases[] = {
            {EditorWindow::SongView, "Cu&t Section\tCtrl+X"},
            {EditorWindow::EventList, "Cu&t Selection\tCtrl+X"},
            {EditorWindow::Keyboard, "Cu&t Selection\tCtrl+X"},  // other windows keep the labels
            {EditorWindow::PianoRoll, "Cu&t Selection\tCtrl+X"},
            {EditorWindow::TrackList, "Cu&t Track\tCtrl+X"},
        };
        for (const auto& c : kCases) {
            frame.ActivateChild(c.window);
            QCOMPARE(frame.ActiveChild()->Window(), c.window);
            QCOMPARE(frame.Action(CmdCut)->text(), QString(c.cut));
        }
        frame.ActivateChild(EditorWindow::StepRecord);
        QCOMPARE(frame.StatusText(), QString("Press F1 for Help"));
    }

    void MenuItemsShowTheirHelpOnTheStatusLine() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        // The signals are emitted by hand in place of a moving mouse. The help follows the action
        // passed along, so this one menu can report actions such as those of the window list.
        QMenu* file = frame.Popup("&File");
        emit file->hovered(frame.Action(CmdNew));
        QCOMPARE(frame.StatusText(), QString("Create a new song"));
        emit file->hovered(frame.Action(CmdInputRemap));  // no text of its own: stays
        QCOMPARE(frame.StatusText(), QString("Create a new song"));
        // The position is fixed: an item added or removed above this separator in the File menu
        // means that the index here must change too.
        emit file->hovered(file->actions().at(4));  // a separator
        QCOMPARE(frame.StatusText(), QString("Press F1 for Help"));
        // The window commands are numbered from CmdWindowFirst, which is the Track List; three
        // further on is the Song View.
        emit file->hovered(frame.Action(CmdWindowFirst + 3));
        QCOMPARE(frame.StatusText(), QString("Switch to the Song View window"));
        emit file->aboutToHide();
        QCOMPARE(frame.StatusText(), QString("Press F1 for Help"));

        // Closing an editor window minimises it, and its Close item says so.
        CXMdiChild* list = frame.Child(EditorWindow::TrackList);
        QAction* close = nullptr;
        // The label may hold an ampersand for its access key and a shortcut after the word, so the
        // ampersand is taken out and just the beginning compared. text() returns a copy, which
        // leaves the menu's own label as it was.
        for (QAction* action : list->systemMenu()->actions())
            if (action->text().remove('&').startsWith("Close")) close = action;
        QVERIFY(close != nullptr);
        emit list->systemMenu()->hovered(close);
        QCOMPARE(frame.StatusText(), QString("Reduce the window to an icon"));
    }

    void ClosingAnEditorWindowOnlyMinimisesIt() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        CXMdiChild* list = frame.Child(EditorWindow::TrackList);
        // close() returns false when the window turns the close down. It becomes an icon instead,
        // and all seven windows stay in the MDI area.
        QVERIFY(list->close() == false);
        QVERIFY(list->isMinimized());
        QCOMPARE(frame.MdiArea()->subWindowList().size(), qsizetype{7});
        frame.Command(CmdWindowFirst);  // the window list brings it back
        QVERIFY(!list->isMinimized());
        QCOMPARE(frame.ActiveChild(), list);
    }

    void OpenAndSaveAsKeepTheTitleAndTheBackup() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        const std::string first = InFolder(program, "first.mid");
        const std::string second = InFolder(program, "second.mid");
        QVERIFY(WriteSongFile(first, 3));
        // The test dialogs take their answers from lists like this one, so the answer must be in
        // place before the command that asks for it.
        program.dialogs->openNames = {first};
        frame.Command(CmdOpen);
        QCOMPARE(frame.CurrentSong().trackCount, 3);
        QCOMPARE(frame.windowTitle(), QString("Cantabrix Professional - first.mid"));
        QCOMPARE(RecentFiles()[0], first);

        program.dialogs->saveNames = {second};
        frame.Command(CmdSaveAs);
        QVERIFY(QFile::exists(QString::fromStdString(second)));
        QCOMPARE(frame.windowTitle(), QString("Cantabrix Professional - second.mid"));
        // Save As wrote a new file, so there was nothing to back up. This save finds second.mid
        // already there and keeps it as second.bak.
        frame.Command(CmdSave);  // the second save keeps the first as the backup
        QVERIFY(QFile::exists(QString::fromStdString(InFolder(program, "second.bak"))));

        program.dialogs->openNames = {first};
        frame.Command(CmdMerge);
        // Merging adds the tracks of the file to those of the open song: 3 and 3 make 6.
        QCOMPARE(frame.CurrentSong().trackCount, 6);
    }

    void TheGeneralMidiMarkIsSavedWithTrackZero() {
        TestProgram program;
        const std::string path = InFolder(program, "mark.mid");
        QVERIFY(WriteSongFile(path, 2));
        QVERIFY(program.Start(path));
        CXFrame& frame = program.Frame();
        // Counted before the mark is set, to show that setting it adds no event to track 0 of the
        // open song. The mark must still survive a save and a reload, which the last check
        // confirms.
        const uint32_t events = frame.CurrentSong().tracks[0].eventCount;
        frame.Command(CmdGeneralMidi);
        frame.UpdateMenus();
        QVERIFY(frame.Action(CmdGeneralMidi)->isChecked());
        QCOMPARE(frame.CurrentSong().tracks[0].eventCount, events);
        QVERIFY(frame.CurrentSong().songChanged);
        frame.Command(CmdSave);
        program.dialogs->openNames = {path};
        frame.Command(CmdOpen);
        QCOMPARE(frame.CurrentSong().gmMarker, uint8_t{1});
    }

    void AChangedSongIsNotPutAwayWithoutAsking() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        const std::string path = InFolder(program, "kept.mid");
        QVERIFY(WriteSongFile(path, 2));
        program.dialogs->openNames = {path};
        frame.Command(CmdOpen);
        // Marks the song as changed without editing it, which is what makes New and Exit ask about
        // saving.
        MarkTrackChanged(frame.CurrentSong(), 1, false);

        program.dialogs->saveChoices = {FrameDialogs::SaveChoice::Cancel};
        frame.Command(CmdNew);
        QCOMPARE(frame.CurrentSong().trackCount, 2);
        // A cancelled question makes the frame turn the close down, so close() returns false and
        // the song stays loaded.
        QVERIFY(!frame.close());  // Exit asks too
        QVERIFY(!frame.IsDestroyed());

        program.dialogs->saveChoices = {FrameDialogs::SaveChoice::Discard};
        frame.Command(CmdNew);
        // After Discard the old song is gone: an empty one takes its place, with no tracks and no
        // file name in the title.
        QCOMPARE(frame.CurrentSong().trackCount, 0);
        QCOMPARE(frame.windowTitle(), QString("Cantabrix Professional - Untitled"));
    }

    void ADroppedSongIsOpenedAndWithCtrlMerged() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        const std::string first = InFolder(program, "dropped.mid");
        const std::string second = InFolder(program, "added.mid");
        QVERIFY(WriteSongFile(first, 3));
        QVERIFY(WriteSongFile(second, 2));
        DropFile(frame, first, Qt::NoModifier);
        QCOMPARE(frame.CurrentSong().trackCount, 3);
        QCOMPARE(frame.windowTitle(), QString("Cantabrix Professional - dropped.mid"));
        QCOMPARE(RecentFiles()[0], first);
        QVERIFY(program.dialogs->asked.empty());  // no file dialog: the file is the drop's

        DropFile(frame, second, Qt::ControlModifier);
        // With Ctrl the 2 tracks of the second file join the 3 already there. The title keeps the
        // name of the song that was open.
        QCOMPARE(frame.CurrentSong().trackCount, 5);
        QCOMPARE(frame.windowTitle(), QString("Cantabrix Professional - dropped.mid"));

        // The merged song has changed: a drop without Ctrl asks first, and Cancel keeps it.
        program.dialogs->saveChoices = {FrameDialogs::SaveChoice::Cancel};
        DropFile(frame, second, Qt::NoModifier);
        // This is the first question of the whole test, so neither the opening drop nor the
        // merging one asked anything. It names the open song, not the file being dropped.
        QCOMPARE(program.dialogs->asked, std::vector<std::string>{"save changes to dropped.mid"});
        QCOMPARE(frame.CurrentSong().trackCount, 5);
        program.dialogs->saveChoices = {FrameDialogs::SaveChoice::Discard};
        DropFile(frame, second, Qt::NoModifier);
        QCOMPARE(frame.CurrentSong().trackCount, 2);

        // A folder or several files at once are not taken.
        QMimeData folder;
        folder.setUrls({QUrl::fromLocalFile(program.Folder())});
        // Sending the enter event is enough, since Qt delivers no drop to a window that has
        // refused the drag.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &folder, Qt::LeftButton, {});
        QApplication::sendEvent(&frame, &enter);
        QVERIFY(!enter.isAccepted());
        // While the song plays, a drop is refused as Open is.
        frame.SetMidiBusy(true);
        // DropFile still expects both events to be accepted. The refusal comes when the frame acts
        // on the file: the song keeps its 2 tracks, where opening this file would give 3.
        DropFile(frame, first, Qt::NoModifier);
        QCOMPARE(frame.CurrentSong().trackCount, 2);
        frame.SetMidiBusy(false);
    }

    void TitlesAreTheProgramsOwn() {
        // Comes before the program starts, so that the windows made below get their titles with
        // the names already set.
        NameApplication();
        // The toolkit appends a display name of the program's own to every title it shows.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
        TestProgram program;
        const std::string path = InFolder(program, "song.mid");
        QVERIFY(WriteSongFile(path, 1));
        QVERIFY(program.Start(path));
        QCOMPARE(program.Frame().windowTitle(), QString("Cantabrix Professional - song.mid"));
        // A dialog with the frame as its parent must also show its bare title, with nothing of the
        // program's name added.
        CXSelectPatchDialog patch({}, 0, 0, &program.Frame());
        QCOMPARE(patch.windowTitle(), QString("Select Patch"));
    }

    void RecentFilesKeepFourMostRecentFirst() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        std::vector<std::string> paths;
        for (const char* name : {"a.mid", "b.mid", "c.mid", "d.mid", "e.mid", "E.mid"}) {
            paths.push_back(InFolder(program, name));
            QVERIFY(WriteSongFile(paths.back(), 1));
        }
        // Opens a.mid to e.mid and leaves E.mid for later. Five files pass through a list of four,
        // so a.mid, the oldest, falls off and the order is e, d, c, b.
        for (int i = 0; i < 5; ++i) {
            program.dialogs->openNames = {paths[static_cast<size_t>(i)]};
            frame.Command(CmdOpen);
        }
        QCOMPARE(RecentFiles(), (RecentFileList{paths[4], paths[3], paths[2], paths[1]}));
        // The list counts from 0, so two past the first is c.mid, and e, d, c, b becomes c, e, d,
        // b.
        frame.Command(CmdRecentFirst + 2);  // c.mid again: to the front, no duplicate
        QCOMPARE(RecentFiles(), (RecentFileList{paths[2], paths[4], paths[3], paths[1]}));
        QCOMPARE(frame.CurrentSong().fileName, paths[2]);
        // The digit after the ampersand is the position in the menu, counted from 1, and serves as
        // the access key. The first item now shows c.mid and the fourth b.mid.
        QCOMPARE(frame.Action(CmdRecentFirst)->text(),
                 QString("&1 %1").arg(QString::fromStdString(paths[2])));
        QCOMPARE(frame.Action(CmdRecentLast)->text(),
                 QString("&4 %1").arg(QString::fromStdString(paths[1])));
        // File names that differ only in case are different files here.
        program.dialogs->openNames = {paths[5]};
        frame.Command(CmdOpen);
        // E.mid goes to the front and b.mid falls off the end, while e.mid keeps its own place.
        QCOMPARE(RecentFiles(), (RecentFileList{paths[5], paths[2], paths[4], paths[3]}));
        frame.SetSongPlaying(true);
        frame.Command(CmdRecentFirst + 1);  // refused while the song plays
        // The refused command would have opened c.mid, the second in the list, so the unchanged
        // name shows that nothing was loaded.
        QCOMPARE(frame.CurrentSong().fileName, paths[5]);
        frame.SetSongPlaying(false);
    }

    void ACommandLineSongIsFoundWithoutItsExtension() {
        TestProgram program;
        const std::string path = InFolder(program, "tune.mid");
        QVERIFY(WriteSongFile(path, 2));
        // The path is given without ".mid". The file is still found, and the title shows its full
        // name.
        QVERIFY(program.Start(InFolder(program, "tune")));
        QCOMPARE(program.Frame().CurrentSong().trackCount, 2);
        QCOMPARE(program.Frame().windowTitle(), QString("Cantabrix Professional - tune.mid"));

        // The first program is still alive at this point, so the test support has to bear two at
        // once.
        TestProgram missing;
        // A missing song does not stop start-up: Start succeeds, one message repeats the path as
        // it was given, and the song stays without a file name.
        QVERIFY(missing.Start(InFolder(missing, "nothing")));
        QCOMPARE(missing.boxes,
                 std::vector<std::string>{"Cannot find the file " + InFolder(missing, "nothing") +
                                          " to load."});
        QVERIFY(missing.Frame().CurrentSong().fileName.empty());
    }

    void TheTimeSignatureBoxLeadsToTheConductorTrack() {
        TestProgram program;
        const std::string path = InFolder(program, "three.mid");
        QVERIFY(WriteSongFile(path, 3));
        QVERIFY(program.Start(path));
        CXFrame& frame = program.Frame();
        // Starts on track 2, so that the move to track 0 is a real change. The Event List likewise
        // starts as an icon and has to be both restored and activated.
        SetCurrentTrack(frame.CurrentSong(), 2);
        QTest::mouseDClick(frame.TimeSigBox(), Qt::LeftButton);
        QCOMPARE(frame.CurrentSong().currentTrack, 0);
        QCOMPARE(frame.ActiveChild()->Window(), EditorWindow::EventList);
        QVERIFY(!frame.Child(EditorWindow::EventList)->isMinimized());
    }

    void FOneInADialogOpensTheTopicOfItsCommand() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        frame.Router().Provide(CmdQuantize, [&frame](intptr_t) {
            QDialog dialog(&frame);
            QTimer::singleShot(0, &dialog, [&dialog] {
                QTest::keyClick(&dialog, Qt::Key_F1);
                QTimer::singleShot(20, &dialog, &QDialog::accept);
            });
            dialog.exec();
        });
        frame.Command(CmdQuantize);
        QTRY_COMPARE(frame.Help().CurrentContext(), int{CmdQuantize});
        QCOMPARE(frame.Help().CurrentUrl().fragment(), QString("c147"));
        QVERIFY(frame.Help().isVisible());
        // Over the frame and wholly on the screen, not wherever the window manager puts it.
        const QRect room = frame.screen()->availableGeometry();
        QVERIFY(room.contains(frame.Help().frameGeometry()));
        const QPoint offset =
            frame.Help().frameGeometry().center() - frame.frameGeometry().center();
        QVERIFY2(
            std::abs(offset.x()) <= 2 && std::abs(offset.y()) <= 2,
            qPrintable(
                QStringLiteral("%1,%2 off the frame's centre").arg(offset.x()).arg(offset.y())));
        frame.Help().CloseHelp();

        // Anywhere else F1 opens the index.
        QTest::keyClick(frame.Child(EditorWindow::TrackList)->widget(), Qt::Key_F1);
        QTRY_COMPARE(frame.Help().CurrentContext(), int{CmdHelpIndex});
        QCOMPARE(frame.Help().CurrentUrl().fileName(), QString("index.html"));
        frame.Help().CloseHelp();
    }
};

// Supplies main with an application object and runs the slots of the class. The .moc file has to
// be included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(FrameTest)
#include "frame_test.moc"
