/*
 * Carries out the song commands of the File menu and files dropped on the frame. New, Open and a
 * recent file first pass ConfirmDiscard, then replace the frame's one song, and the windows learn
 * of it through Notify. ConfirmDiscard can itself run SaveCommand, so a cancelled or failed save
 * also stops the command that asked. A dropped file takes the path of Open or Merge, with the
 * frame's dialogs swapped for the time of the command.
 */
#include "ui/frame/file_commands.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <memory>

#include "config/settings_file.h"
#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "song/host.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/app/recent_files.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_text.h"
#include "ui/frame/report_boxes.h"

namespace cx::ui {

namespace {

// The menu is rebuilt at once, because its items carry positions in the list that adding a file
// may change.
void RememberOpened(CXFrame& frame, const std::string& path) {
    AddRecentFile(RecentFiles(), path);
    frame.RebuildRecentFiles();
}

// Answers the file question with the dropped file, once, and asks the rest as before.
class DroppedFileDialogs final : public FrameDialogs {
  public:
    DroppedFileDialogs(FrameDialogs& asked, std::string path)
        : asked_(asked), path_(std::move(path)) {}
    std::string OpenFileName(QWidget*, const QString&, const std::string&) override {
        // The path is emptied as it is handed out, so a second question in the same command gets
        // an empty answer, which counts as cancelled.
        return std::exchange(path_, {});
    }
    std::string SaveFileName(QWidget* owner, const QString& title,
                             const std::string& current) override {
        return asked_.SaveFileName(owner, title, current);
    }
    SaveChoice AskSaveChanges(QWidget* owner, const QString& songName) override {
        return asked_.AskSaveChanges(owner, songName);
    }

  private:
    // Not owned: OpenDroppedFile holds these dialogs for as long as this object is in use.
    FrameDialogs& asked_;
    std::string path_;
};

}  // namespace

std::string DroppedFile(const QMimeData& data) {
    if (!data.hasUrls() || data.urls().size() != 1) return {};
    const QUrl url = data.urls().front();
    // A web address, a folder or a file that no longer exists gives the empty answer too.
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) return {};
    return url.toLocalFile().toStdString();
}

void OpenDroppedFile(CXFrame& frame, const std::string& path, bool merge) {
    std::unique_ptr<FrameDialogs> asked = frame.TakeDialogs();
    frame.SetDialogs(std::make_unique<DroppedFileDialogs>(*asked, path));
    // Through the router, which refuses the command while the song plays, as it does Open's.
    frame.Command(merge ? CmdMerge : CmdOpen);
    // The frame gets its own dialogs back even when the command was refused and never asked for a
    // name; the unused path goes with the temporary dialogs.
    frame.SetDialogs(std::move(asked));
}

bool ConfirmDiscard(CXFrame& frame) {
    Song& song = frame.CurrentSong();
    if (!song.songChanged) return true;
    switch (frame.Dialogs().AskSaveChanges(&frame, SongTitleName(song.fileName))) {
        case FrameDialogs::SaveChoice::Discard:
            return true;
        case FrameDialogs::SaveChoice::Save:
            // Only a song that was really written may be put away: a cancelled name, a refused
            // check or a write error returns false and the song stays.
            return SaveCommand(frame, false);
        case FrameDialogs::SaveChoice::Cancel:
            break;
    }
    return false;
}

void NewSongCommand(CXFrame& frame) {
    if (!ConfirmDiscard(frame)) return;
    NewSong(frame.CurrentSong());
    Notify(frame.CurrentSong(), SongChange::Song(true));
    Notify(frame.CurrentSong(), SongChange::ForTime(ChangeKind::Position, 0));
}

bool LoadSongFile(CXFrame& frame, const std::string& path) {
    // OpenSong answers 0 for success.
    const bool loaded = OpenSong(frame.CurrentSong(), path) == 0;
    // Either way another song is there now: the one read, or an empty one.
    Notify(frame.CurrentSong(), SongChange::Song(true));
    return loaded;
}

void OpenCommand(CXFrame& frame) {
    if (!ConfirmDiscard(frame)) return;
    // The dialog starts where the song came from, with its name.
    const std::string path = frame.Dialogs().OpenFileName(&frame, QStringLiteral("File Open"),
                                                          frame.CurrentSong().fileName);
    if (path.empty()) return;
    if (!LoadSongFile(frame, path)) return;
    Notify(frame.CurrentSong(), SongChange::ForTime(ChangeKind::Position, 0));
    RememberOpened(frame, frame.CurrentSong().fileName);
}

void OpenRecentCommand(CXFrame& frame, size_t index) {
    const RecentFileList& list = RecentFiles();
    if (index >= list.size() || list[index].empty()) return;
    if (!ConfirmDiscard(frame)) return;
    // A copy, since `list` refers to the live list.
    const std::string path = list[index];
    if (LoadSongFile(frame, path)) RememberOpened(frame, frame.CurrentSong().fileName);
}

bool SaveCommand(CXFrame& frame, bool askName) {
    Song& song = frame.CurrentSong();
    std::string path = song.fileName;
    if (askName || path.empty()) {
        path = frame.Dialogs().SaveFileName(&frame, QStringLiteral("File Save As"), song.fileName);
        if (path.empty()) return false;
    }
    // Checked before anything is written, so a refusal leaves the file on disk as it was.
    if (!AnswerSaveCheck(CheckSongBeforeSave(song))) return false;
    if (SaveSong(song, path) != 0) return false;
    frame.UpdateTitle();
    return true;
}

void MergeCommand(CXFrame& frame) {
    // In the song's folder, without a name.
    const std::string& song = frame.CurrentSong().fileName;
    // For a song at /songs/a.mid the dialog starts in /songs; a song without a file gives an empty
    // start.
    const std::string folder =
        song.empty() ? std::string()
                     : QFileInfo(QString::fromStdString(song)).absolutePath().toStdString();
    const std::string path =
        frame.Dialogs().OpenFileName(&frame, QStringLiteral("File Merge"), folder);
    if (path.empty()) return;
    // Merging adds to the current song, so nothing is asked about discarding it, and the change is
    // sent with false where a replaced song sends true.
    if (MergeSong(frame.CurrentSong(), path) == 0)
        Notify(frame.CurrentSong(), SongChange::Song(false));
}

}  // namespace cx::ui
