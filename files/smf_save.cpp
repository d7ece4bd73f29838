// Save and Save As once the file name is known: the checks of the song's conformance, then the
// write into the file, its backup, and what is said when either fails.
#include <climits>
#include <filesystem>

#include "files/safe_file.h"
#include "files/smf_writer.h"
#include "options/settings.h"

namespace cx {

namespace {

// The program's message for the file, with the system's reason on a line of its own.
void ReportFileError(Song& song, const char* message, const std::string& path,
                     const std::string& reason, std::string* why) {
    ReportMessage error(message, {path});
    error.reason = reason;
    song.messages.Pass(Report{{{std::move(error), true}}});
    if (why) *why = reason;
}

}  // namespace

SaveCheck CheckSongBeforeSave(const Song& song) {
    SaveCheck check;
    const Settings& options = *song.options;
    constexpr auto kYesNo = ReportMessage::Kind::YesNo;
    if (options.warnFile) {
        for (int i = 1; i < song.trackCount; ++i)
            if (song.tracks[i].contentFlags & kContentTempoOrTimeSig)
                check.questions.push_back(
                    ReportMessage(kMsgAskSaveTempoOutsideTrackZero, {i}, kYesNo));
        if (song.trackCount > 1 &&
            (song.tracks[0].contentFlags & (kContentChannel | kContentSysEx)))
            check.questions.push_back(ReportMessage(kMsgAskSaveMidiInTrackZero, {}, kYesNo));
    }
    if (options.warnCX) {
        for (int i = 0; i < song.trackCount; ++i)
            if (song.tracks[i].contentFlags & kContentSpecific)
                check.warnings.Add(kMsgSpecificEvents, {i});
    }
    return check;
}

std::string BackupForSave(const std::string& path) {
    std::string backup = BackupName(path);
    std::error_code ec;
    if (backup == path || std::filesystem::equivalent(backup, path, ec)) backup = path + ".bak";
    const size_t slash = backup.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (backup.size() - nameStart <= NAME_MAX) return backup;
    // A name the folder cannot hold is cut, between characters, and marked as cut; a cut that
    // would give the song's own name is cut one byte more.
    const std::string mark = "~.bak";
    size_t keep = NAME_MAX - mark.size();
    for (;;) {
        while (keep > 0 && (static_cast<unsigned char>(backup[nameStart + keep]) & 0xC0) == 0x80)
            --keep;
        std::string cut = backup.substr(0, nameStart + keep) + mark;
        if (cut != path || keep == 0) return cut;
        --keep;
    }
}

int WriteSongToFile(Song& song, const std::string& path, std::string* why) {
    SafeFileWriter file;
    if (!file.Create(path)) {
        ReportFileError(song, kMsgCreateFileError, path, file.ErrorText(), why);
        return 1;
    }
    class FileSink final : public ByteSink {
      public:
        explicit FileSink(SafeFileWriter& f) : f_(f) {}
        bool Write(const uint8_t* bytes, size_t count) override { return f_.Write(bytes, count); }

      private:
        SafeFileWriter& f_;
    } sink(file);
    if (WriteSmf(song, WriteTarget::File, sink) != 0) {
        ReportFileError(song, kMsgWriteFileError, path, file.ErrorText(), why);
        return 1;
    }
    const std::string backup = song.options->useBAK ? BackupForSave(path) : std::string();
    switch (file.Commit(backup)) {
        case SafeFileWriter::Status::Ok:
            song.songChanged = false;
            return 0;
        case SafeFileWriter::Status::BackupFailed:
            ReportFileError(song, kMsgCreateFileError, backup, file.ErrorText(), why);
            return 1;
        case SafeFileWriter::Status::WriteFailed:
            break;
    }
    ReportFileError(song, kMsgWriteFileError, path, file.ErrorText(), why);
    return 1;
}

int SaveSong(Song& song, const std::string& path, std::string* why) {
    if (why) why->clear();
    if (WriteSong(song, WriteTarget::File, path, why) != 0) return 1;
    song.fileName = path;
    return 0;
}

}  // namespace cx
