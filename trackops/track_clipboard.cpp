/*
 * Carries tracks through the clipboard as a Standard MIDI File image. CopyTracks leaves the work
 * to the song writer; PasteTracks reads the image into the slots after the last track, then moves
 * the new tracks in front of the current one.
 */
#include "trackops/track_clipboard.h"

#include <vector>

#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "song/clipboard.h"
#include "song/host.h"
#include "song/undo.h"
#include "trackops/track_commands.h"

namespace cx {

OpReport CopyTracks(Song& song) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    report.result = WriteSong(song, WriteTarget::Clipboard);
    return report;
}

OpReport PasteTracks(Song& song) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    // Pasting never takes the block out of the clipboard: the same tracks can be pasted again.
    const std::vector<uint8_t>* block = Clipboard().Fetch(RegisterClipboardFormat(kFormatNameSmf));
    // Returning before the bracket opens leaves the undo state alone.
    if (block == nullptr) {
        song.messages.Say(kMsgClipboardNoData);
        report.result = 1;
        return report;
    }

    const int current = song.currentTrack;
    const int oldCount = song.trackCount;
    UndoBracket bracket(song, true);
    if (ReadSongImage(song, block->data(), block->size(), oldCount) != 0) {
        bracket.Close();
        song.messages.Say(kMsgClipboardReadError);
        // A failed read may have filled some slots already, so every slot from the old count on is
        // emptied and the count put back.
        for (int slot = oldCount; slot < kMaxTracks; ++slot) ClearTrackSlot(song, slot, true);
        song.trackCount = oldCount;
        report.result = 1;
        return report;
    }
    SetCurrentTrack(song, current);
    const int pasted = song.trackCount - oldCount;
    // With 5 tracks, slot 2 current and 3 pasted, slots 5 to 7 move to 2 to 4, and `first` is 2.
    const int first = current < oldCount ? current : oldCount;
    if (current < oldCount) MoveTracksBefore(song, oldCount, pasted, current);
    bracket.Close();
    song.songChanged = true;
    for (int i = 0; i < pasted; ++i) report.tracks.push_back(first + i);
    report.tableChanged = true;
    Notify(song, SongChange::Song(false));
    return report;
}

}  // namespace cx
