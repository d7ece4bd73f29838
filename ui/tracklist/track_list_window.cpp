/*
 * Turns menu commands into operations on the song's tracks, and the song's change notices into
 * rebuilds or repaints of the list. The view holds the rows, their selection and the caret; the
 * window keeps no copy and asks the view each time a command needs them. Requests from the view
 * come back through the host methods, and RunCommand sends them down the same HandleCommand path
 * as other commands. Mute changes go one step further, to the toolbar, while the song plays.
 */
#include "ui/tracklist/track_list_window.h"

#include <QShortcut>
#include <QStyle>

#include "song/host.h"
#include "song/song.h"
#include "trackops/track_clipboard.h"
#include "trackops/track_commands.h"
#include "trackops/track_patch.h"
#include "trackops/track_settings.h"
#include "ui/app/commands.h"
#include "ui/frame/command_router.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/frame/message_box.h"

namespace cx::ui {

CXTrackList::CXTrackList(CXFrame& frame, const ChildSpec& spec)
    : CXMdiChild(spec, nullptr), frame_(frame) {
    view_ = new TrackListView(frame.CurrentSong(), *this);
    setWidget(view_);
    view_->SetPatchNames(frame.PatchNames());
    outputPorts = [&frame] { return frame.Engine().OutputPorts(); };
    tellToolbar = [this](int command, intptr_t argument) {
        frame_.Router().Execute(command, argument);
    };
    // The first size shows every column.
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // The frame is added on both sides but the caption once: with a border of 4 and a caption of
    // 20, the window is 8 wider and 28 taller than the view's preferred size.
    resize(view_->PreferredSize() + QSize(2 * border, 2 * border + caption));
}

CXMdiChild* MakeTrackList(CXFrame& frame, const ChildSpec& spec) {
    return new CXTrackList(frame, spec);
}

bool CXTrackList::Serves(int command) const {
    // The range test relies on the ids from CmdCut to CmdDelete being consecutive. An id in that
    // range without a case in HandleCommand still counts as served and does not reach the frame
    // through RunCommand.
    return (command >= CmdCut && command <= CmdDelete) || command == CmdMuteTrack ||
           command == CmdMuteAll || command == CmdPunchTrack;
}

bool CXTrackList::HandleCommand(int command, intptr_t) {
    if (!Serves(command)) return false;
    Song& song = frame_.CurrentSong();
    // These three run before the busy test, so they work while MIDI is busy and leave an open edit
    // box alone.
    switch (command) {
        case CmdMuteTrack:
            Mute();
            return true;
        case CmdMuteAll:
            SoloCaretRow();
            return true;
        case CmdPunchTrack:
            PunchTrack(song, SelectedTracks());
            return true;
        default:
            break;
    }
    // Still reported as handled, so RunCommand does not pass the command on to the frame.
    if (frame_.MidiBusy()) return true;
    // Text still in the edit box must reach the song before tracks are copied, cleared or deleted.
    view_->CloseEditBox(true);
    switch (command) {
        case CmdCut:
            // The tracks are deleted only once the copy has succeeded; a failed copy leaves them
            // in the song. With just the empty slot selected the count is 0 and nothing happens.
            if (SelectedCount(true) > 0 && !CopyTracks(song).Failed())
                DeleteTracks(song, TracksWithSelectedFlag(song));
            break;
        case CmdCopy:
            if (SelectedCount(true) > 0) CopyTracks(song);
            break;
        case CmdPaste:
            PasteTracks(song);
            break;
        case CmdNewTrack:
            // Nothing is inserted when the caret is on row 0 or there is no caret row (-1).
            if (CaretRow() > 0) NewTrack(song, CaretRow());
            break;
        case CmdClear:
            ClearTracks(song, TracksWithSelectedFlag(song));
            break;
        case CmdDelete:
            DeleteTracks(song, TracksWithSelectedFlag(song));
            break;
        default:
            break;
    }
    return true;
}

void CXTrackList::Receive(const SongChange& change) {
    switch (change.kind) {
        case ChangeKind::CurrentTrack:
            view_->ShowCurrentTrack(change.track);
            break;
        case ChangeKind::TrackChanged:
            view_->RepaintTrack(change.track);
            break;
        case ChangeKind::SongChanged:
            view_->Rebuild(change.newSong);
            break;
        case ChangeKind::RedrawAll:
            view_->RepaintTimeColumn();
            break;
        default:
            break;
    }
}

int CXTrackList::SelectedCount(bool withoutEmptySlot) const {
    const Song& song = frame_.CurrentSong();
    // The empty slot's row index equals trackCount. With three tracks and rows 1, 2 and 3
    // selected, the count is 3, or 2 without the slot.
    int count = view_->Selection().Count();
    if (withoutEmptySlot && song.IsNewTrackSlot(song.trackCount) && IsSelected(song.trackCount))
        --count;
    return count;
}

int CXTrackList::NextSelected(int after) const {
    // A selected empty slot has row trackCount and so becomes -1, which ends the loop in
    // SelectedTracks.
    const int row = view_->Selection().NextSelected(after);
    return row < frame_.CurrentSong().trackCount ? row : -1;
}

std::vector<int> CXTrackList::SelectedTracks() const {
    std::vector<int> tracks;
    for (int track = NextSelected(-1); track >= 0; track = NextSelected(track))
        tracks.push_back(track);
    return tracks;
}

void CXTrackList::Mute() {
    const std::vector<int> changed = MuteTrack(frame_.CurrentSong(), SelectedTracks()).tracks;
    if (!frame_.SongPlaying()) return;
    // Only tracks whose mute state changed are told. The track sits above the low 16 bits: track 3
    // gives 196608.
    for (const int track : changed) tellToolbar(CmdMuteTrack, static_cast<intptr_t>(track) << 16);
}

void CXTrackList::SoloCaretRow() {
    // Solo follows the caret row, not the selection, unlike mute and punch.
    SoloTrack(frame_.CurrentSong(), CaretRow());
    if (frame_.SongPlaying()) tellToolbar(CmdMuteAll, 0);
    view_->RepaintAll();
}

// ---- TrackListHost

bool CXTrackList::SongPlaying() const {
    return frame_.SongPlaying();
}

void CXTrackList::RunCommand(int id) {
    if (!HandleCommand(id, 0)) frame_.Command(id);
}

void CXTrackList::ActivateEventList() {
    frame_.ActivateChild(EditorWindow::EventList);
}

int CXTrackList::OutputPorts() const {
    return outputPorts ? outputPorts() : 16;
}

void CXTrackList::SetAcceleratorsEnabled(bool on) {
    // Only shortcuts owned directly by this window are switched; those of nested widgets keep
    // their state.
    for (QShortcut* shortcut : findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        shortcut->setEnabled(on);
}

void CXTrackList::SelectPatch() {
    Song& song = frame_.CurrentSong();
    const std::vector<int> tracks = SelectedTracks();
    const PatchNameSource& names = view_->PatchNames();
    if (const uint32_t refusal = PatchAssignmentRefusal(song, tracks, names)) {
        ShowInfo(refusal);
        return;
    }
    // The first selected track alone decides which patches are offered and which one is proposed,
    // but the choice is applied to all selected tracks. front() needs at least one track.
    const Track& first = song.tracks[static_cast<size_t>(tracks.front())];
    std::vector<PatchEntry> patches = names.Patches(first.port, first.channel);
    const std::optional<PatchChoice> choice =
        askPatch ? askPatch(std::move(patches), first.program, first.bank)
                 : AskPatchInDialog(std::move(patches), first.program, first.bank);
    if (choice) SetTrackPatch(song, tracks, choice->program, choice->bank);
}

std::optional<PatchChoice> CXTrackList::AskPatchInDialog(std::vector<PatchEntry> patches,
                                                         uint8_t program, uint8_t bank) {
    CXSelectPatchDialog dialog(std::move(patches), program, bank, &frame_);
    dialog.onHelp = [this] { frame_.Help().ShowContext(frame_.CommandContext()); };
    // An empty result makes SelectPatch leave the song as it is.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
}

}  // namespace cx::ui
