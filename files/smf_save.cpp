// Save and Save As once the file name is known: the checks of the song's conformance, then the
// write.
#include "config/settings.h"
#include "files/smf_writer.h"
#include "song/host.h"

namespace cx {

bool CheckSongBeforeSave(const Song& song) {
    const Settings& options = *song.options;
    if (options.warnFile) {
        for (int i = 1; i < song.trackCount; ++i)
            if ((song.tracks[i].contentFlags & kContentTempoOrTimeSig) &&
                AskYesNo(kMsgAskSaveTempoOutsideTrackZero, {i}))
                return false;
        if (song.trackCount > 1 &&
            (song.tracks[0].contentFlags & (kContentChannel | kContentSysEx)) &&
            AskYesNo(kMsgAskSaveMidiInTrackZero))
            return false;
    }
    if (options.warnCX) {
        for (int i = 0; i < song.trackCount; ++i)
            if (song.tracks[i].contentFlags & kContentSpecific) ShowInfo(kMsgSpecificEvents, {i});
    }
    return true;
}

int SaveSong(Song& song, const std::string& path) {
    if (!CheckSongBeforeSave(song)) return 1;
    if (WriteSong(song, WriteTarget::File, path) != 0) return 1;
    song.fileName = path;
    return 0;
}

}  // namespace cx
