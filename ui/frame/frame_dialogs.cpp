/*
 * Asks the frame's questions with modal Qt dialogs and turns the answers into plain values. Each
 * file question returns the chosen path, or an empty string when the dialog was cancelled or
 * nothing was selected, and callers take empty as the sign to stop. The open dialog is built by a
 * function of its own, apart from running it, so its settings can be had without showing it.
 */
#include "ui/frame/frame_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "ui/frame/qt_host.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

// Two semicolons separate the filters, and the first one is selected when the dialog opens. Backup
// files are offered for opening only.
const QString kSongFilter = QStringLiteral("MIDI File (*.mid *.mff);;All Files (*)");
const QString kOpenFilter =
    QStringLiteral("MIDI File (*.mid *.mff);;Backup MIDI File (*.bak);;All Files (*)");

// A name typed without an extension gets the song file's.
std::string WithDefaultExtension(const QString& chosen) {
    // Without this a cancelled choice would come out as the name ".mid".
    if (chosen.isEmpty()) return {};
    const QFileInfo info(chosen);
    // "song" becomes "song.mid", while "song.mff" stays. Any text after the last dot counts as an
    // extension, so "take.2" stays as well.
    if (info.suffix().isEmpty()) return (chosen + QStringLiteral(".mid")).toStdString();
    return chosen.toStdString();
}

class QtFrameDialogs final : public FrameDialogs {
  public:
    std::string OpenFileName(QWidget* owner, const QString& title,
                             const std::string& start) override {
        const std::unique_ptr<QFileDialog> dialog = MakeOpenSongDialog(owner, title, start);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
        return dialog->selectedFiles().front().toStdString();
    }

    std::string SaveFileName(QWidget* owner, const QString& title,
                             const std::string& current) override {
        QFileDialog dialog(owner, title, QString::fromStdString(current), kSongFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Allows a name that does not exist yet, which a new song needs.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("mid"));
        // Qt asks before an existing file is replaced.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return WithDefaultExtension(dialog.selectedFiles().front());
    }

    std::string ImportFileName(QWidget* owner, const QString& title, const QString& filter,
                               const QString& extension) override {
        // The empty directory makes the dialog start in the working folder.
        QFileDialog dialog(owner, title, QString(), filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(extension);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().front().toStdString();
    }

    SaveChoice AskSaveChanges(QWidget* owner, const QString& songName) override {
        QMessageBox box(
            QMessageBox::Question, BoxCaption(),
            QStringLiteral("The song %1 has been changed.\nSave the changes?").arg(songName),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner);
        // Enter alone saves, so a hasty key press does not lose the changes.
        box.setDefaultButton(QMessageBox::Save);
        FitCaption(box);
        switch (box.exec()) {
            case QMessageBox::Save:
                return SaveChoice::Save;
            case QMessageBox::Discard:
                return SaveChoice::Discard;
            // Closing the box or pressing Escape also ends here, and ConfirmDiscard then keeps the
            // song.
            default:
                return SaveChoice::Cancel;
        }
    }
};

}  // namespace

std::unique_ptr<FrameDialogs> MakeQtFrameDialogs() {
    return std::make_unique<QtFrameDialogs>();
}

std::unique_ptr<QFileDialog> MakeOpenSongDialog(QWidget* owner, const QString& title,
                                                const std::string& start) {
    auto dialog =
        std::make_unique<QFileDialog>(owner, title, QString::fromStdString(start), kOpenFilter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(QStringLiteral("mid"));
    return dialog;
}

}  // namespace cx::ui
