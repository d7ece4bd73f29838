#pragma once
// The Song View's and the event editors' Edit commands: sections (the From..To range of the
// selected tracks) and selections (the selected events of the current track) travel through
// the clipboard as "Cantabrix Section" images. Every message is shown here.

#include <cstdint>
#include <vector>

#include "trackops/op_report.h"
#include "trackops/section_format.h"

namespace cx {

struct Song;

inline constexpr const char* kMsgClipboardInvalid =
    "The contents of the clipboard are invalid, and cannot be used.";
inline constexpr const char* kMsgPasteTrackCount =
    "Cannot paste %d tracks into %d tracks.  Select the correct number of tracks before trying "
    "again.";
inline constexpr const char* kMsgPasteTooBig = "The resulting track would be too big.";
inline constexpr const char* kMsgCopyNoMemory = "Out of memory copying the data to the clipboard.";
inline constexpr const char* kMsgPastePastTimeLimit =
    "The pasted events would lie beyond the latest time a track can hold.  Nothing was pasted "
    "into track %d.";

// The first tick a track cannot hold: beats are counted in 15 bits.
uint64_t TrackTimeLimit(const Song& song);

// The section's length in ticks as the image records it: To (or, when To is open, the song's
// length) - From + 1; 0 when From lies beyond that end.
uint32_t SectionLength(const Song& song);

// Copies From..To (both ends included) of `tracks` into the clipboard; with `cut` the section's
// events are then cleared from them in one undo bracket, the later events staying where they are.
// When a block cannot be written nothing is stored and, for a cut, nothing is removed.
OpReport CopySection(Song& song, const std::vector<int>& tracks, bool cut, uint16_t instance);

// Pastes the clipboard's section at From into `tracks`, one block each, opening a gap of the
// section's length. The whole image is checked before any track changes; a block that fails
// stops the paste, and the tracks pasted before it keep their events under the one Undo.
OpReport PasteSection(Song& song, const std::vector<int>& tracks, uint16_t instance);

// One block into one track at `at`: later events move on by the section's length in the
// song's ticks. False (with the message shown, the track unchanged) when it cannot be pasted.
bool PasteSectionBlock(Song& song, int track, const SectionBlock& block, uint32_t at,
                       uint32_t length, uint16_t timebase, bool wavesAllowed);

// Removes From..To from `tracks` and moves every later event earlier by the section's span.
OpReport RemoveSection(Song& song, const std::vector<int>& tracks);

// Copies the current track's selected events; with `cut` they are then deleted (undoable).
// Nothing happens when no event is selected.
OpReport CopySelection(Song& song, bool cut, uint16_t instance);

struct PasteSelectionParams {
    uint32_t startTime = 0;
    bool useTrackChannel = false;
};

// Adds the clipboard's one block to the current track from `startTime` on, at the song's
// timebase; the pasted events are left selected. Sends a Position notice with the start time.
OpReport PasteSelection(Song& song, const PasteSelectionParams& params, uint16_t instance);

}  // namespace cx
