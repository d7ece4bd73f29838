/*
 * Hands the song to the writer with the clipboard as target, and reads such an image back in two
 * steps: new tracks are first added behind the existing ones, then moved into place.
 */
#include "files/track_clipboard.h"

#include <vector>

#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "song/clipboard.h"
#include "song/host.h"
#include "song/track_commands.h"
#include "song/undo.h"

namespace cx {

int CopyTracks(Song& song) {
    return WriteSong(song, WriteTarget::Clipboard);
}

int PasteTracks(Song& song) {
    // Pasting never takes the block out of the clipboard: the same tracks can be pasted again.
    const std::vector<uint8_t>* block = Clipboard().Fetch(RegisterClipboardFormat(kFormatNameSmf));
    if (block == nullptr) {
        ShowInfo(kMsgClipboardNoData);
        return 1;
    }

    const int current = song.currentTrack;
    const int oldCount = song.trackCount;
    UndoBegin(song, true);
    if (ReadSongImage(song, block->data(), block->size(), oldCount) != 0) {
        UndoEnd(song);
        ShowInfo(kMsgClipboardReadError);
        // A failed read may have filled some slots from oldCount on.
        for (int slot = oldCount; slot < kMaxTracks; ++slot) ClearTrackSlot(song, slot, true);
        song.trackCount = oldCount;
        return 1;
    }
    SetCurrentTrack(song, current);
    // With 4 tracks, 2 pasted and slot 1 current, slots 4 and 5 move before slot 1.
    if (current < oldCount)
        MoveTracksBefore(song, oldCount, song.trackCount - oldCount, current);
    UndoEnd(song);
    song.songChanged = true;
    SendToFrame(MsgSongChanged, 0, 0);
    return 0;
}

}  // namespace cx
