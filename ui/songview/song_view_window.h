#pragma once
// `CXSongView`: the whole song as a grid of measures by track, where sections are chosen and
// cut, copied, pasted, cleared and deleted. The tracks it chooses are selected in the Track
// List, which reports each change to every window; From and To are the song's, shared with
// the toolbar.

#include <cstdint>
#include <vector>

#include "ui/frame/mdi_child.h"
#include "ui/songview/song_grid_view.h"

namespace cx::ui {

class CXFrame;

class CXSongView final : public CXMdiChild, private SongGridHost {
    Q_OBJECT

  public:
    CXSongView(CXFrame& frame, const ChildSpec& spec);

    SongGridView& Grid() const { return *grid_; }

    bool Serves(int command) const override;
    bool HandleCommand(int command, intptr_t argument) override;
    void Receive(const SongChange& change) override;

  private:
    // SongGridHost
    bool SongPlaying() const override;
    void SelectTracks(int first, int last) override;
    void ToggleTrack(int track) override;

    std::vector<int> SelectedTracks() const;

    CXFrame& frame_;
    SongGridView* grid_ = nullptr;
};

// The Song View child as the frame creates it.
CXMdiChild* MakeSongView(CXFrame& frame, const ChildSpec& spec);

}  // namespace cx::ui
