#pragma once
// What the Track List changes in the tracks: the texts typed into its cells, muting, soloing,
// punch-in and the patch chosen in Select Patch. Plain C++ on the song; every change goes
// through the song model's operations, so that it is announced with MsgTrackChanged and can be
// undone.

#include <cstdint>
#include <string_view>
#include <vector>

namespace cx {
struct Song;
}

namespace cx::ui {

class PatchNameSource;

inline constexpr uint32_t kMsgSelectPatchNoTrack = 8042;
inline constexpr uint32_t kMsgSelectPatchSeveralChannels = 8043;
inline constexpr uint32_t kMsgSelectPatchMixedNames = 8044;
inline constexpr uint32_t kMsgNoRoomForEvent = 8024;

// The number at the start of a typed text ("12abc" is 12); 0 when there is none.
int LeadingNumber(std::string_view text);

// Applies the text typed into a cell of the Name, Instrument, Chan or Port column to the
// tracks, in one undo bracket; a track the text would not change is left alone. A channel
// counts from 1 and is clamped to 1..16; it moves every channel event of the track to it. A
// port counts from 1 and is clamped to the ports there are (`outputPorts`). False when
// nothing changed.
bool CommitCellText(Song& song, const std::vector<int>& tracks, int column, std::string_view text,
                    int outputPorts);

// Toggles the muted or the punch-in flag of the tracks (the empty slot after the last track
// has neither); each change is announced with MsgTrackChanged. Returns the tracks changed.
std::vector<int> ToggleMute(Song& song, const std::vector<int>& tracks);
void TogglePunch(Song& song, const std::vector<int>& tracks);
// Mutes every track but `solo` and unmutes it; when all the others are muted already,
// unmutes every track instead.
void Solo(Song& song, int solo);

// 0 when a patch can be assigned to all the tracks, else the number of the message that says
// why not: no track, a track on several channels, tracks with different patch names.
uint32_t PatchAssignmentRefusal(const Song& song, const std::vector<int>& tracks,
                                const PatchNameSource& patches);
// Gives every track the patch (bank 255: none): its first program change takes it and the
// later ones go; a track without one gets one at time 0 on its channel. One undo bracket for
// all the tracks. False when a track had no room for the new event (the message is shown).
bool AssignPatch(Song& song, const std::vector<int>& tracks, uint8_t program, uint8_t bank);

}  // namespace cx::ui
