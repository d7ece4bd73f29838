/*
 * Finds the complete F0 to F7 messages in a block of bytes and appends each as a system-exclusive
 * event to the current track. ImportSysEx loads the whole file first and hands any message to the
 * song, and only then opens the undo bracket and calls InsertSysEx. That function reserves room
 * for the largest possible number of events before it takes the event pointer, then fills the
 * array in file order and leaves the sorting to the TrackEdit. The settings function keeps one set
 * of values for the whole program.
 */
#include "files/sysex_import.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "song/event.h"
#include "song/helpers.h"
#include "song/memory.h"
#include "song/message.h"
#include "song/track_edit.h"
#include "song/undo.h"

namespace cx {

namespace {

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr size_t kReadPiece = 32768;

uint32_t NextTime(uint32_t time, uint32_t interval) {
    // Times stop short of the open end rather than wrap to the start of the song.
    const uint64_t next = uint64_t{time} + interval;
    // Added in 64 bits, since 4294967290 + 10 would wrap to 4 in 32. Messages that reach the limit
    // all share that last time.
    return static_cast<uint32_t>(std::min<uint64_t>(next, kOpenEnd - 1));
}

bool ReadPieces(std::FILE* file, std::vector<uint8_t>& block) {
    for (size_t done = 0; done < block.size();) {
        const size_t piece = std::min(kReadPiece, block.size() - done);
        // A short read counts as a failure even at the end of the file, because the block was
        // sized from the file beforehand. A block of 70000 bytes is read as 32768, 32768 and 4464.
        if (std::fread(block.data() + done, 1, piece, file) != piece) return false;
        done += piece;
    }
    return true;
}

// Takes the appended events out again, so that a failed insert leaves the track as it was.
void DropFrom(Song& song, int track, uint32_t oldCount) {
    Track& t = song.tracks[track];
    // The long data is freed before the slots are cleared, as the handles are found only there.
    // The message that failed is not counted yet, so each slot visited holds a real handle.
    for (uint32_t i = oldCount; i < t.noteCount; ++i) FreeLong(song, track, (*t.notes)[i].value);
    std::fill(t.notes->begin() + oldCount, t.notes->begin() + t.noteCount, Event{});
    t.noteCount = oldCount;
}

}  // namespace

std::optional<SysExMessage> NextSysExMessage(std::span<const uint8_t> data, size_t from) {
    const auto* begin = data.data();
    const auto* end = begin + data.size();
    const auto* start = std::find(begin + std::min(from, data.size()), end, kSysExStart);
    while (start != end) {
        const auto* stop = std::find_if(
            start + 1, end, [](uint8_t b) { return b == kSysExEnd || b == kSysExStart; });
        if (stop == end) return std::nullopt;
        if (*stop == kSysExEnd)
            return SysExMessage{static_cast<size_t>(start - begin),
                                static_cast<size_t>(stop + 1 - begin)};
        // The interrupting F0 becomes the new start, so F0 01 F0 02 F7 gives begin 2 and end 5.
        start = stop;
    }
    return std::nullopt;
}

size_t CountSysExStarts(std::span<const uint8_t> data) {
    return static_cast<size_t>(std::count(data.begin(), data.end(), kSysExStart));
}

bool ReadSysExFile(const std::string& path, std::vector<uint8_t>& block, Report& report) {
    block.clear();
    // A directory opens and claims an endless size; it is no file to read.
    std::error_code error;
    std::FILE* file =
        std::filesystem::is_directory(path, error) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file) {
        report.Add(kMsgSysExFileNotFound, {path});
        return false;
    }
    // Stays -1 when the seek fails, so that one test covers a failed seek and a failed ftell.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        report.Add(kMsgSysExFileReadError);
        return false;
    }
    if (!TryResizeExact(block, static_cast<size_t>(size))) {
        std::fclose(file);
        report.Add(kMsgSysExFileNoMemory);
        return false;
    }
    const bool read = ReadPieces(file, block);
    std::fclose(file);
    if (!read) {
        // The swap also gives the memory back, which clear() would not do.
        std::vector<uint8_t>().swap(block);
        report.Add(kMsgSysExFileReadError);
        return false;
    }
    return true;
}

bool InsertSysEx(Song& song, std::span<const uint8_t> data, uint32_t firstTime, uint32_t interval) {
    const int track = song.currentTrack;
    Track& t = song.tracks[track];
    // A packed track is expanded first, so that the count below is its real one.
    const bool ready = ReserveNotes(song, track, 0) == 0;
    // An upper bound, as dropped messages count too: F0 01 F0 02 F7 reserves two places and fills
    // one. Reserving it here keeps `events` valid through the loop below.
    const uint64_t wanted = uint64_t{t.noteCount} + CountSysExStarts(data);
    if (!ready || wanted > std::numeric_limits<uint32_t>::max() ||
        ReserveNotes(song, track, static_cast<int64_t>(wanted)) != 0) {
        song.messages.Say(kMsgSysExTrackTooBig);
        return false;
    }
    TrackEdit edit(song, track);
    Event* events = edit.notes();
    const uint32_t oldCount = t.noteCount;
    uint32_t time = firstTime;
    size_t from = 0;
    while (const std::optional<SysExMessage> message = NextSysExMessage(data, from)) {
        from = message->end;
        // The event holds what follows the F0, up to and including the F7.
        const size_t length = message->end - message->begin - 1;
        // A length beyond 32 bits is turned into handle 0 and so takes the same way out as a
        // failed allocation.
        const LongHandle handle = length <= std::numeric_limits<uint32_t>::max()
                                      ? edit.NewLong(data.subspan(message->begin + 1, length))
                                      : 0;
        if (handle == 0) {
            DropFrom(song, track, oldCount);
            edit.CloseWithoutCommit();
            song.messages.Say(kMsgSysExTrackTooBig);
            return false;
        }
        // Counted only once its long data exists, because DropFrom frees the handle of each
        // counted event.
        events[t.noteCount++] = Event{time, kTypeSysEx, kSysExStart, 0, 0, handle};
        time = NextTime(time, interval);
    }
    // Data without a complete message is still a success, but then there is nothing to sort or
    // commit.
    if (t.noteCount != oldCount)
        edit.SortOnClose();
    else
        edit.CloseWithoutCommit();
    return true;
}

SysExImportValues& SysExImportSettings() {
    static SysExImportValues values;
    return values;
}

SysExImportValues ProposeSysExImport(const Song& song) {
    SysExImportValues& values = SysExImportSettings();
    // A quarter note holds eight thirty-seconds, so a timebase of 192 gives 24. The value then
    // stays for later songs, even those with another timebase.
    if (values.interval == 0) values.interval = song.ticksPerBeat / 8u;
    return values;
}

bool ImportSysEx(Song& song, const std::string& path, uint32_t firstTime, uint32_t interval) {
    std::vector<uint8_t> block;
    Report report;
    const bool read = ReadSysExFile(path, block, report);
    song.messages.Pass(report);
    if (!read) return false;
    const UndoBracket bracket(song);
    return InsertSysEx(song, block, firstTime, interval);
}

}  // namespace cx
