#pragma once
// Import of a file of raw system-exclusive messages onto the current track, one event per
// message, spaced at a fixed interval.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "song/song.h"

namespace cx {

inline constexpr const char* kMsgSysExFileNotFound = "Cannot find the file %s to load.";
inline constexpr const char* kMsgSysExFileNoMemory =
    "Cannot allocate enough memory to load the system exclusive file.";
inline constexpr const char* kMsgSysExFileReadError =
    "An error occured while reading the system exclusive file.";
inline constexpr const char* kMsgSysExTrackTooBig = "The resulting track would be too big.";

// One complete message in the loaded bytes: the F0 at `begin`, the closing F7 at `end` - 1.
struct SysExMessage {
    size_t begin = 0;
    size_t end = 0;
};

// The next complete message at or after `from`, or nothing. Bytes outside messages are passed
// over; a message that another F0 interrupts before its F7 is incomplete and dropped, as is
// one that the data ends inside.
std::optional<SysExMessage> NextSysExMessage(std::span<const uint8_t> data, size_t from);

// The F0 bytes of the data: as many events as the import can make at most.
size_t CountSysExStarts(std::span<const uint8_t> data);

// Loads the whole file into `block`; false after a message in `report`.
bool ReadSysExFile(const std::string& path, std::vector<uint8_t>& block, Report& report);

// Appends one system-exclusive event per complete message to the current track, the first at
// `firstTime` and each next one `interval` ticks later, and sorts the track. False after a
// message, with the track unchanged.
bool InsertSysEx(Song& song, std::span<const uint8_t> data, uint32_t firstTime, uint32_t interval);

// The dialog's values, kept while the program runs.
struct SysExImportValues {
    uint32_t firstTime = 0;
    uint32_t interval = 0;  // 0 until the command is first used
};
SysExImportValues& SysExImportSettings();
// The values the dialog shows; the first use (while the interval is still 0) sets the interval
// to a thirty-second note of the song.
SysExImportValues ProposeSysExImport(const Song& song);

// The import once the file and the values are chosen: ReadSysExFile, then InsertSysEx within
// an undo bracket. False after a message.
bool ImportSysEx(Song& song, const std::string& path, uint32_t firstTime, uint32_t interval);

}  // namespace cx
