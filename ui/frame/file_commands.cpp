#include "ui/frame/file_commands.h"

#include "config/settings_file.h"
#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "song/host.h"
#include "ui/app/program_options.h"
#include "ui/app/recent_files.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

void RememberOpened(CXFrame& frame, const std::string& path) {
    AddRecentFile(RecentFiles(), path);
    frame.RebuildRecentFiles();
}

}  // namespace

bool ConfirmDiscard(CXFrame& frame) {
    Song& song = frame.CurrentSong();
    if (!song.songChanged) return true;
    switch (frame.Dialogs().AskSaveChanges(&frame, SongTitleName(song.fileName))) {
        case FrameDialogs::SaveChoice::Discard:
            return true;
        case FrameDialogs::SaveChoice::Save:
            return SaveCommand(frame, false);
        case FrameDialogs::SaveChoice::Cancel:
            break;
    }
    return false;
}

void NewSongCommand(CXFrame& frame) {
    if (!ConfirmDiscard(frame)) return;
    NewSong(frame.CurrentSong());
    SendToFrame(MsgSongChanged, 1, 0);
    SendToFrame(MsgPosition, 0, 0);
}

bool LoadSongFile(CXFrame& frame, const std::string& path) {
    const bool loaded = OpenSong(frame.CurrentSong(), path) == 0;
    // Either way another song is there now: the one read, or an empty one.
    SendToFrame(MsgSongChanged, 1, 0);
    return loaded;
}

void OpenCommand(CXFrame& frame) {
    if (!ConfirmDiscard(frame)) return;
    const std::string path = frame.Dialogs().OpenFileName(&frame, QStringLiteral("File Open"));
    if (path.empty()) return;
    if (!LoadSongFile(frame, path)) return;
    SendToFrame(MsgPosition, 0, 0);
    RememberOpened(frame, frame.CurrentSong().fileName);
}

void OpenRecentCommand(CXFrame& frame, size_t index) {
    const RecentFileList& list = RecentFiles();
    if (index >= list.size() || list[index].empty()) return;
    if (!ConfirmDiscard(frame)) return;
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
    if (SaveSong(song, path) != 0) return false;
    frame.UpdateTitle();
    return true;
}

void MergeCommand(CXFrame& frame) {
    const std::string path = frame.Dialogs().OpenFileName(&frame, QStringLiteral("File Merge"));
    if (path.empty()) return;
    if (MergeSong(frame.CurrentSong(), path) == 0) SendToFrame(MsgSongChanged, 0, 0);
}

}  // namespace cx::ui
