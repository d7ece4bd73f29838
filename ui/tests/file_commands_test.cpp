// The File commands' dialogs and messages: Open and Merge offer the song files and the backup
// files, Open starts at the current song's folder with its name, Merge in that folder without
// one; a save that fails says why; a save asks the file's questions first and No keeps it
// from writing.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include "ui/app/commands.h"
#include "ui/frame/frame_dialogs.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;
using cx::ui::testing::WriteSongFile;

namespace {

// The names the dialog's list shows once its folder has been read.
QStringList ShownNames(QFileDialog& dialog) {
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QStringList names;
    if (!list) return names;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row)
        names << list->model()->index(row, 0, root).data().toString();
    names.sort();
    return names;
}

}  // namespace

class FileCommandsTest : public QObject {
    Q_OBJECT

  private slots:
    void OpenStartsAtTheSongAndMergeInItsFolder() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        const std::string path = QDir(program.Folder()).filePath("first.mid").toStdString();
        QVERIFY(WriteSongFile(path, 2));
        program.dialogs->openNames = {path, path, path};
        frame.Command(CmdOpen);  // untitled: the working folder
        frame.Command(CmdOpen);
        frame.Command(CmdMerge);
        QCOMPARE(program.dialogs->openStarts,
                 (std::vector<std::string>{"", path, program.Folder().toStdString()}));
    }

    void ASaveThatFailsSaysWhyAndKeepsTheSongsName() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        const std::string path = QDir(program.Folder()).filePath("kept.mid").toStdString();
        const std::string folder = QDir(program.Folder()).filePath("folder").toStdString();
        QVERIFY(WriteSongFile(path, 1));
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        program.dialogs->openNames = {path};
        frame.Command(CmdOpen);
        program.boxes.clear();
        program.dialogs->saveNames = {folder, "/dev/full"};
        frame.Command(CmdSaveAs);
        frame.Command(CmdSaveAs);
        QCOMPARE(
            program.boxes,
            (std::vector<std::string>{
                "An error occured while trying to create the file: " + folder + "\nIs a directory",
                "An error occured while writing the song to the file: /dev/full\nNo space "
                "left on device"}));
        QCOMPARE(frame.CurrentSong().fileName, path);
        QCOMPARE(frame.windowTitle(), QStringLiteral("Cantabrix Professional - kept.mid"));
    }

    // Track 2 holds a tempo: Save As asks whether to save anyway, and only Yes writes.
    void ASaveAsksFirstAndNoWritesNothing() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        const QDir folder(program.Folder());
        const std::string path = folder.filePath("tempo.mid").toStdString();
        const QByteArray smf = QByteArray::fromHex(
            "4D546864 00000006 0001 0003 0060"
            "4D54726B 00000004 00FF2F00"
            "4D54726B 0000000C 00903C40 60803C00 00FF2F00"
            "4D54726B 0000000B 00FF5103 07A12000 FF2F00");
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(smf) == smf.size());
        file.close();
        program.dialogs->openNames = {path};
        frame.Command(CmdOpen);
        QCOMPARE(frame.CurrentSong().trackCount, 3);

        BoxAnswer answer = BoxAnswer::No;
        std::vector<std::pair<BoxKind, std::string>> asked;
        program.program->Host().SetBoxHandler([&](BoxKind kind, const std::string& text) {
            asked.emplace_back(kind, text);
            return kind == BoxKind::YesNo ? answer : BoxAnswer::Ok;
        });
        const std::string question =
            "Tempo & Time Signature events are in track 2 and these should only be in track "
            "zero.  This means the file won't conform to the MIDI file specification, and may "
            "not be usable in other programs.  Save Anyway?";
        const std::string declined = folder.filePath("declined.mid").toStdString();
        program.dialogs->saveNames = {declined};
        frame.Command(CmdSaveAs);
        QCOMPARE(asked, (std::vector<std::pair<BoxKind, std::string>>{{BoxKind::YesNo, question}}));
        QVERIFY(!QFile::exists(QString::fromStdString(declined)));
        QCOMPARE(frame.CurrentSong().fileName, path);

        asked.clear();
        answer = BoxAnswer::Yes;
        const std::string saved = folder.filePath("saved.mid").toStdString();
        program.dialogs->saveNames = {saved};
        frame.Command(CmdSaveAs);
        QCOMPARE(asked, (std::vector<std::pair<BoxKind, std::string>>{{BoxKind::YesNo, question}}));
        QVERIFY(QFile::exists(QString::fromStdString(saved)));
        QCOMPARE(frame.CurrentSong().fileName, saved);
    }

    void TheDialogOffersBackupFilesAndStartsAtTheSong() {
        QTemporaryDir folder;
        for (const char* name : {"song.mid", "song.bak", "notes.txt"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const std::unique_ptr<QFileDialog> dialog = MakeOpenSongDialog(
            nullptr, QStringLiteral("File Open"), folder.filePath("song.mid").toStdString());
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(dialog->nameFilters(), (QStringList{"MIDI File (*.mid *.mff)",
                                                     "Backup MIDI File (*.bak)", "All Files (*)"}));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->directory().absolutePath(), QDir(folder.path()).absolutePath());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(name && types);
        QCOMPARE(name->text(), QStringLiteral("song.mid"));
        QTRY_COMPARE(ShownNames(*dialog), QStringList{"song.mid"});

        // The user picks the backup files from the list of types and chooses the backup.
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentText(), QStringLiteral("Backup MIDI File (*.bak)"));
        QTRY_COMPARE(ShownNames(*dialog), QStringList{"song.bak"});
        name->setFocus();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("song.bak"));
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int{QDialog::Accepted});
        QCOMPARE(dialog->selectedFiles(), QStringList{folder.filePath("song.bak")});
    }
};

QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
