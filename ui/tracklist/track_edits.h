#pragma once
// The texts typed into the Track List's cells, read and handed to the track operation of the
// cell's column (trackops/track_settings.h).

#include <string_view>
#include <vector>

namespace cx {
struct Song;
}

namespace cx::ui {

// The number at the start of a typed text ("12abc" is 12); 0 when there is none.
int LeadingNumber(std::string_view text);

// Applies the text typed into a cell of the Name, Instrument, Chan or Port column to the
// tracks, in one undo bracket. A channel or a port is typed counting from 1. False when
// nothing changed.
bool CommitCellText(Song& song, const std::vector<int>& tracks, int column, std::string_view text,
                    int outputPorts);

}  // namespace cx::ui
