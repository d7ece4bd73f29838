// The Open and Merge dialogs: they offer the song files and the backup files, Open starts at
// the current song's folder with its name, Merge in that folder without one.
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
#include "ui/tests/ui_test_support.h"

using namespace cx;
using namespace cx::ui;
using cx::ui::testing::TestProgram;
using cx::ui::testing::WriteSongFile;

namespace {

// The names the dialog's list shows once its folder has been read.
QStringList ShownNames(QFileDialog& dialog) {
    // The list goes by this object name in Qt's own file dialog. A native dialog has no such
    // child, and the result is then empty.
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QStringList names;
    if (!list) return names;
    // The model covers more of the file system than one folder; the root index is the folder on
    // show, so only its rows are counted.
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row)
        names << list->model()->index(row, 0, root).data().toString();
    // Sorted, so that a comparison does not depend on the order of the view.
    names.sort();
    return names;
}

}  // namespace

class OpenDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void OpenStartsAtTheSongAndMergeInItsFolder() {
        TestProgram program;
        QVERIFY(program.Start());
        CXFrame& frame = program.Frame();
        const std::string path = QDir(program.Folder()).filePath("first.mid").toStdString();
        QVERIFY(WriteSongFile(path, 2));
        // One answer for each of the three commands below, which take their file name from here
        // without showing a dialog.
        program.dialogs->openNames = {path, path, path};
        frame.Command(CmdOpen);  // untitled: the working folder
        frame.Command(CmdOpen);
        frame.Command(CmdMerge);
        // The first Open finds an untitled song and has no start. By the second, first.mid is the
        // current song, so its full path is proposed. Merge gets the folder alone.
        QCOMPARE(program.dialogs->openStarts,
                 (std::vector<std::string>{"", path, program.Folder().toStdString()}));
    }

    void TheDialogOffersBackupFilesAndStartsAtTheSong() {
        QTemporaryDir folder;
        // Empty files will do, since the dialog filters by name. notes.txt matches neither of the
        // two song filters and must not show up under them.
        for (const char* name : {"song.mid", "song.bak", "notes.txt"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const std::unique_ptr<QFileDialog> dialog = MakeOpenSongDialog(
            nullptr, QStringLiteral("File Open"), folder.filePath("song.mid").toStdString());
        // Has to be set before the dialog is shown: the child widgets looked up below exist only
        // in Qt's own dialog.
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
        // Qt reads the folder in the background, so the list fills some time after the window
        // appears; the comparison is repeated until it holds.
        QTRY_COMPARE(ShownNames(*dialog), QStringList{"song.mid"});

        // The user picks the backup files from the list of types and chooses the backup.
        types->setFocus();
        // A key press counts as the user's choice and makes the box emit activated(), which
        // setCurrentIndex() does not.
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentText(), QStringLiteral("Backup MIDI File (*.bak)"));
        QTRY_COMPARE(ShownNames(*dialog), QStringList{"song.bak"});
        name->setFocus();
        // The proposed name is selected as a whole first, so that the typed one replaces it
        // instead of being added to it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("song.bak"));
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int{QDialog::Accepted});
        // The accepted file is the typed one, with the full path of the folder on show, and not
        // the song the dialog started from.
        QCOMPARE(dialog->selectedFiles(), QStringList{folder.filePath("song.bak")});
    }
};

QTEST_MAIN(OpenDialogTest)
#include "open_dialog_test.moc"
