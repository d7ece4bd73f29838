#pragma once
// `CXTrackList`: the main editor window, one row per track plus the empty slot after the last
// track. Its row selection is the set of selected tracks the other windows and the track
// operations act on, and its current row is the song's current track. It serves the Edit
// menu's track commands (Cut, Copy, Paste, New Track, Clear and Delete Track), mute, solo and
// punch-in, and answers the change notices that concern it.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/frame/mdi_child.h"
#include "ui/tracklist/select_patch_dialog.h"
#include "ui/tracklist/track_list_view.h"

namespace cx::ui {

class CXFrame;

class CXTrackList final : public CXMdiChild, private TrackListHost {
    Q_OBJECT

  public:
    CXTrackList(CXFrame& frame, const ChildSpec& spec);

    TrackListView& View() const { return *view_; }

    bool Serves(int command) const override;
    bool HandleCommand(int command, intptr_t argument) override;
    void Receive(const SongChange& change) override;

    // The selection as the track operations ask for it.
    int SelectedCount(bool withoutEmptySlot) const;
    // The first selected track after `after` (-1: the first of all), or -1.
    int NextSelected(int after) const;
    bool IsSelected(int row) const { return view_->Selection().IsSelected(row); }
    int CaretRow() const { return view_->CaretRow(); }

    // Patch names once the patch sets are loaded; numbers until then. Must outlive the window.
    void SetPatchNames(const PatchNameSource& patches) { view_->SetPatchNames(patches); }
    // The number of output ports in the engine's information block; 16 until it is known.
    std::function<int()> outputPorts;
    // How a mute change reaches the toolbar while the song plays: command 911 with the track
    // in the high half of the argument, or 912 for all tracks. Goes to the command router, which
    // passes it to the toolbar.
    std::function<void(int command, intptr_t argument)> tellToolbar;
    // Asks for the patch to assign (the Select Patch dialog); nothing for Cancel.
    std::function<std::optional<PatchChoice>(std::vector<PatchEntry> patches, uint8_t program,
                                             uint8_t bank)>
        askPatch;

  private:
    // TrackListHost
    bool SongPlaying() const override;
    void RunCommand(int id) override;
    void ActivateEventList() override;
    void SelectPatch() override;
    int OutputPorts() const override;
    void SetAcceleratorsEnabled(bool on) override;

    std::vector<int> SelectedTracks() const;
    void Mute();
    void SoloCaretRow();
    std::optional<PatchChoice> AskPatchInDialog(std::vector<PatchEntry> patches, uint8_t program,
                                                uint8_t bank);

    CXFrame& frame_;
    TrackListView* view_ = nullptr;
};

// The Track List child as the frame creates it.
CXMdiChild* MakeTrackList(CXFrame& frame, const ChildSpec& spec);

}  // namespace cx::ui
