#pragma once
// The questions the frame asks in dialogs of its own: the file to open or to save, and whether
// a changed song is to be saved before it is put away. The tests answer them from a script.

#include <QString>
#include <memory>
#include <string>

class QFileDialog;
class QWidget;

namespace cx::ui {

class FrameDialogs {
  public:
    enum class SaveChoice { Save, Discard, Cancel };

    virtual ~FrameDialogs() = default;
    // The chosen file's path; empty when the user cancelled. The dialog starts at `start`: a
    // file, shown in its folder with its name given, or a folder (empty: the working folder).
    virtual std::string OpenFileName(QWidget* owner, const QString& title,
                                     const std::string& start) = 0;
    virtual std::string SaveFileName(QWidget* owner, const QString& title,
                                     const std::string& current) = 0;
    virtual SaveChoice AskSaveChanges(QWidget* owner, const QString& songName) = 0;
    // A file to import: `filter` in the dialog's form ("Ad lib ROL (*.ROL)"), `extension` the
    // one a typed name without its own gets. Unless told otherwise, as OpenFileName.
    virtual std::string ImportFileName(QWidget* owner, const QString& title, const QString& filter,
                                       const QString& extension) {
        (void)filter, (void)extension;
        return OpenFileName(owner, title, {});
    }
};

// The desktop's file dialogs and a message box.
std::unique_ptr<FrameDialogs> MakeQtFrameDialogs();

// The dialog OpenFileName shows: song files and backup files, an existing one to be chosen.
std::unique_ptr<QFileDialog> MakeOpenSongDialog(QWidget* owner, const QString& title,
                                                const std::string& start);

}  // namespace cx::ui
