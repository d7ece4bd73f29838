// The Keys help page read as a user reads it: every key it names, pressed where the page says it
// works, carries out the command the page names, and the window keys of its last section close
// and switch the editor windows.
#include <QFile>
#include <QMdiArea>
#include <QRegularExpression>
#include <QTest>
#include <map>
#include <vector>

#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/frame/command_router.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;

namespace {

struct PageRow {
    QString section;
    QString keys;  // "Ctrl+Z, Alt+Backspace"
    QString command;
};

struct Page {
    std::vector<PageRow> rows;
    std::map<QString, QString> prose;  // the text of each section without a table
};

Page ReadKeysPage() {
    QFile file(QStringLiteral(":/help/keys.html"));
    Page page;
    if (!file.open(QIODevice::ReadOnly)) return page;
    const QString html = QString::fromUtf8(file.readAll());
    static const QRegularExpression kRow(QStringLiteral("<tr><td>(.*?)</td><td>(.*?)</td></tr>"));
    for (const QString& part : html.split(QStringLiteral("<h2>")).mid(1)) {
        const QString section = part.section(QStringLiteral("</h2>"), 0, 0);
        QString rest = part.section(QStringLiteral("</h2>"), 1);
        for (auto match = kRow.globalMatch(rest); match.hasNext();) {
            const auto row = match.next();
            page.rows.push_back({section, row.captured(1),
                                 row.captured(2).replace(QStringLiteral(" &rarr; "), " > ")});
        }
        if (!rest.contains(QStringLiteral("<table"))) page.prose[section] = rest.simplified();
    }
    return page;
}

// What the page's commands are, by the page's words.
const std::map<QString, int>& Commands() {
    static const std::map<QString, int> commands = {
        {"File > New", CmdNew},
        {"File > Open", CmdOpen},
        {"File > Save", CmdSave},
        {"File > Save As", CmdSaveAs},
        {"File > Exit", CmdExit},
        {"MIDI > Reset", CmdReset},
        {"Help: the index; in a dialog, the help for that dialog's command", CmdHelpIndex},
        {"Jump to the From time", CmdJumpToFrom},
        {"Jump to the To time", CmdJumpToTo},
        {"The transport bar's key", CmdToolbarKey},
        {"Set the From time to the song position", CmdSetFrom},
        {"Set the To time to the song position", CmdSetTo},
        {"Undo", CmdUndo},
        {"Cut Track", CmdCut},
        {"Copy Track", CmdCopy},
        {"Paste Track", CmdPaste},
        {"New Track", CmdNewTrack},
        {"Cut Section", CmdCut},
        {"Copy Section", CmdCopy},
        {"Paste Section", CmdPaste},
        {"Play, or Stop while playing", CmdPlayOrStop},
    };
    return commands;
}

// The windows whose keys a section lists; none for the keys that work everywhere.
const std::map<QString, std::vector<EditorWindow>>& SectionWindows() {
    static const std::map<QString, std::vector<EditorWindow>> windows = {
        {"Everywhere", {}},
        {"Track List", {EditorWindow::TrackList}},
        {"Song View", {EditorWindow::SongView}},
        {"Event List and Piano Roll", {EditorWindow::EventList, EditorWindow::PianoRoll}},
    };
    return windows;
}

// The window manager's key for closing the main window: closing it is what Exit does.
const QString kWindowManagerKey = QStringLiteral("Alt+F4");

void Press(QWidget* widget, const QString& key) {
    const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::PortableText);
    QVERIFY2(sequence.count() == 1, qPrintable(key));
    QTest::keySequence(widget, sequence);
    QCoreApplication::processEvents();  // the help key asks for its command by a posted call
}

}  // namespace

class WindowKeysTest : public QObject {
    Q_OBJECT

  private slots:
    void EveryKeyOfTheKeysPageDoesWhatThePageSays() {
        const Page page = ReadKeysPage();
        QVERIFY(page.rows.size() > 20);
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        // Keys go to the active window, as on the desktop.
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        std::vector<int> seen;
        for (const auto& [text, command] : Commands())
            frame.Router().Provide(command,
                                   [&seen, id = command](intptr_t) { seen.push_back(id); });

        for (const PageRow& row : page.rows) {
            const auto command = Commands().find(row.command);
            QVERIFY2(command != Commands().end(),
                     qPrintable("a command the test does not know: " + row.command));
            const auto windows = SectionWindows().find(row.section);
            QVERIFY2(windows != SectionWindows().end(), qPrintable(row.section));
            // The keys that work everywhere are pressed in the Track List.
            std::vector<EditorWindow> where = windows->second;
            const bool everywhere = where.empty();
            if (everywhere) where = {EditorWindow::TrackList};
            for (const QString& key : row.keys.split(QStringLiteral(", "))) {
                if (key == kWindowManagerKey) {
                    QCOMPARE(row.command, QString("File > Exit"));
                    continue;
                }
                for (const EditorWindow window : where) {
                    frame.ActivateChild(window);
                    CXMdiChild* child = frame.Child(window);
                    // A window's own keys reach the frame through the window: they are noted
                    // there rather than carried out.
                    const auto keep = child->onCommand;
                    if (!everywhere) child->onCommand = [&seen](int id) { seen.push_back(id); };
                    seen.clear();
                    Press(child->widget(), key);
                    child->onCommand = keep;
                    QVERIFY2(seen == std::vector<int>{command->second},
                             qPrintable(row.section + ": " + key + " for " + row.command));
                }
            }
        }
    }

    void CtrlAndTheKeypadPointToggleDotted() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // The keypad's point as the layouts give it: "." with Num Lock on, the keypad Delete
        // with it off, and the "," of the layouts whose decimal sign it is.
        const Qt::Key points[] = {Qt::Key_Period, Qt::Key_Delete, Qt::Key_Comma};
        for (const EditorWindow window : {EditorWindow::EventList, EditorWindow::PianoRoll}) {
            frame.ActivateChild(window);
            CXMdiChild* child = frame.Child(window);
            for (const Qt::Key point : points) {
                const bool before = ProgramOptions().dotted != 0;
                QTest::keyClick(child->widget(), point, Qt::KeypadModifier | Qt::ControlModifier);
                QVERIFY2((ProgramOptions().dotted != 0) != before,
                         qPrintable(QString("%1, key %2").arg(child->windowTitle()).arg(point)));
            }
        }
        // Ctrl with the main keyboard's "." is not the command.
        const bool before = ProgramOptions().dotted != 0;
        QTest::keyClick(frame.Child(EditorWindow::EventList)->widget(), Qt::Key_Period,
                        Qt::ControlModifier);
        QCOMPARE(ProgramOptions().dotted != 0, before);
    }

    void TheWindowKeysCloseAndSwitchTheEditorWindows() {
        const Page page = ReadKeysPage();
        const QString text = page.prose.at(QStringLiteral("Menus and windows"));
        static const QRegularExpression kKey(QStringLiteral("Ctrl\\+(?:Shift\\+)?(?:F\\d+|Tab)"));
        QStringList keys;
        for (auto match = kKey.globalMatch(text); match.hasNext();) keys << match.next().captured();
        QCOMPARE(keys, (QStringList{"Ctrl+F4", "Ctrl+F6", "Ctrl+Tab", "Ctrl+Shift+F6",
                                    "Ctrl+Shift+Tab"}));

        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        // Keys go to the active window, as on the desktop.
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        const QList<QMdiSubWindow*> order = frame.MdiArea()->subWindowList();
        const auto step = [&order](QMdiSubWindow* from, int by) {
            const qsizetype at = order.indexOf(from);
            return order[(at + by + order.size()) % order.size()];
        };
        for (const QString& key : keys) {
            frame.ActivateChild(EditorWindow::SongView);
            CXMdiChild* before = frame.ActiveChild();
            QCOMPARE(before->Window(), EditorWindow::SongView);
            Press(before->widget(), key);
            if (key == QLatin1String("Ctrl+F4")) {
                QVERIFY(before->isMinimized());  // closing an editor window minimises it
                QCOMPARE(frame.MdiArea()->subWindowList().size(), qsizetype{7});
                continue;
            }
            const int by = key.contains(QLatin1String("Shift")) ? -1 : 1;
            QVERIFY2(frame.MdiArea()->activeSubWindow() == step(before, by), qPrintable(key));
        }
    }
};

QTEST_MAIN(WindowKeysTest)
#include "window_keys_test.moc"
