/*
 * Puts a grid of measures by track in a child window and joins it to the program. Edit commands
 * come in through HandleCommand, which passes the current song and the selected track numbers to
 * the section clipboard functions. Song changes come in through Receive and go on to the grid. The
 * grid calls back through its host interface, and track choices made there go to the Track List's
 * view, so this window keeps no selection of its own.
 */
#include "ui/songview/song_view_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "song/host.h"
#include "song/song.h"
#include "ui/app/commands.h"
#include "ui/frame/frame_window.h"
#include "ui/tracklist/track_list_window.h"
#include "ui/trackops/section_clipboard.h"

namespace cx::ui {

CXSongView::CXSongView(CXFrame& frame, const ChildSpec& spec)
    : CXMdiChild(spec, nullptr), frame_(frame) {
    grid_ = new SongGridView(frame.CurrentSong(), *this);
    setWidget(grid_);
    // Three quarters of the screen wide and two fifths high.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Multiplying before dividing keeps the integer arithmetic right, since 3 / 4 alone is 0.
        // An available area of 1920 by 1040 gives a window of 1440 by 416.
        const QSize size = screen->availableGeometry().size();
        resize(size.width() * 3 / 4, size.height() * 2 / 5);
    }
}

CXMdiChild* MakeSongView(CXFrame& frame, const ChildSpec& spec) {
    return new CXSongView(frame, spec);
}

bool CXSongView::Serves(int command) const {
    return command == CmdCut || command == CmdCopy || command == CmdPaste || command == CmdClear ||
           command == CmdDelete;
}

// True means the command was taken, even when nothing was done because the song plays or no track
// is selected. False is returned just for commands outside Serves.
bool CXSongView::HandleCommand(int command, intptr_t) {
    if (!Serves(command)) return false;
    if (frame_.SongPlaying()) return true;
    Song& song = frame_.CurrentSong();
    const std::vector<int> tracks = SelectedTracks();
    // The menu grays these without a selected track; the keys reach here all the same.
    if (tracks.empty() && command != CmdPaste) return true;
    switch (command) {
        case CmdCut:
        case CmdCopy:
            CopySectionToSystem(song, tracks, command == CmdCut);
            break;
        case CmdPaste:
            PasteSectionFromSystem(song, tracks);
            break;
        case CmdClear:
            ClearSectionOfTracks(song, tracks);
            break;
        case CmdDelete:
            RemoveSectionOfTracks(song, tracks);
            break;
        default:
            break;
    }
    frame_.SetCommandContext(CmdHelpIndex);
    return true;
}

void CXSongView::Receive(const SongChange& change) {
    switch (change.kind) {
        case ChangeKind::TrackChanged:
            grid_->TrackChanged(change.track);
            break;
        case ChangeKind::SongChanged:
            grid_->SongChanged();
            break;
        case ChangeKind::PlayProgress:
            grid_->PlayProgress(static_cast<int32_t>(change.time));
            break;
        case ChangeKind::Position:
            // The grid takes an unsigned time, where -1 would turn into 4294967295, so negative
            // times become 0 first.
            grid_->Position(static_cast<uint32_t>(std::max<int64_t>(change.time, 0)));
            break;
        case ChangeKind::RedrawAll:
            grid_->RedrawAll();
            break;
        case ChangeKind::TrackSelection:
            grid_->TrackSelectionChanged(change.track);
            break;
        case ChangeKind::FromTo:
            grid_->FromToChanged();
            break;
        default:
            break;
    }
}

// Reads the flags afresh on each call and returns zero-based track numbers in ascending order.
std::vector<int> CXSongView::SelectedTracks() const {
    const Song& song = frame_.CurrentSong();
    std::vector<int> tracks;
    for (int t = 0; t < song.trackCount; ++t)
        if (song.tracks[static_cast<size_t>(t)].selected) tracks.push_back(t);
    return tracks;
}

bool CXSongView::SongPlaying() const {
    return frame_.SongPlaying();
}

// Without an open Track List the cast yields null and the choice is dropped.
void CXSongView::SelectTracks(int first, int last) {
    if (auto* list = dynamic_cast<CXTrackList*>(frame_.Child(EditorWindow::TrackList)))
        list->View().SelectTrackRange(first, last);
}

void CXSongView::ToggleTrack(int track) {
    if (auto* list = dynamic_cast<CXTrackList*>(frame_.Child(EditorWindow::TrackList)))
        list->View().ToggleTrack(track);
}

}  // namespace cx::ui
