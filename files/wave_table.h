#pragma once
// The song's wave table: loading WAVE sounds from RIFF WAVE files and from the clipboard,
// adding them to the table, saving and copying them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "song/song.h"
#include "song/wave.h"

namespace cx {

inline constexpr const char* kMsgWaveFileUnusable =
    "The wave file %s doesn't exist or is unusable.";
inline constexpr const char* kMsgWaveClipboardLoad =
    "An error occured trying to load the wave file from the clipboard.";
inline constexpr const char* kMsgWaveMissingWave =
    "The file is not a valid wave file: missing WAVE chunk.";
inline constexpr const char* kMsgWaveMissingFmt =
    "The file is not a valid wave file: missing fmt chunk.";
inline constexpr const char* kMsgWaveInvalidFmt =
    "The file is not a valid wave file: invalid fmt chunk.";
inline constexpr const char* kMsgWaveInvalidFact =
    "The file is not a valid wave file: invalid fact chunk.";
inline constexpr const char* kMsgWaveMissingData =
    "The file is not a valid wave file: missing data chunk.";
inline constexpr const char* kMsgWaveInvalidData =
    "The file is not a valid wave file: invalid data chunk.";
inline constexpr const char* kMsgWaveEmpty = "This wave file is empty!";
inline constexpr const char* kMsgWaveNoMemory = "Not enough memory to load this wave file.";
inline constexpr const char* kMsgWaveTableFull = "Sorry, but there's no more room for wave files.";
inline constexpr const char* kMsgWaveClipboardNotWave =
    "The data in the clipboard is not a wave file.";
inline constexpr const char* kMsgWaveSaveNoMemory =
    "Not enough memory free to save this wave in the clipboard.";
inline constexpr const char* kMsgWaveWriteError = "An error occured writing to the wave file.";
inline constexpr const char* kMsgWaveCreateError = "Couldn't create the wave file %s";
inline constexpr const char* kMsgWaveInfo = "%ld.%02ld seconds, %lu bytes";

inline constexpr std::string_view kClipboardWaveName = "Clipboard WAVE";
inline constexpr size_t kMaxWaveName = 59;  // bytes of a name; the wave track stores 60 with a zero

// Fills `entry` from a RIFF WAVE file: 1 on success (format, fact, samples and name filled
// in), 0 after a message in `report`, with `entry` left empty.
int LoadWave(const std::string& path, Wave& entry, Report& report);
// The same from the clipboard slot's wave block; the name becomes "Clipboard WAVE".
int LoadClipboardWave(Wave& entry, Report& report);
// The same from a memory block of RIFF WAVE data.
int LoadWaveFromMemory(std::span<const uint8_t> block, Wave& entry, Report& report);

// The sound's length in hundredths of a second: from the fact chunk's sample count and the
// samples per second when there is a fact chunk, otherwise (and when the format gives no
// sample rate) from the data size and the average bytes per second; 0 when the format gives
// neither rate.
uint32_t WaveDuration(const Wave& entry);

// Appends a filled entry to the song's wave table, working out its duration; 1 on success,
// 0 when the table cannot grow (the entry keeps its data).
int AddWave(Song& song, Wave&& entry);
// LoadWave and AddWave for the edit dialog: the new wave's index, or -1 after a message.
int AddWaveFromFile(Song& song, const std::string& path);
int AddWaveFromClipboard(Song& song);

// Writes the wave as RIFF WAVE data into `block`; 1 on success, 0 after a message in `report`.
int SaveWave(const Wave& wave, std::vector<uint8_t>& block, Report& report);
// Writes the wave into a new file at `path`; a file of that name is replaced only once the new
// one is completely on disk. 1 on success, 0 after a message in `report`.
int SaveWaveFile(const std::string& path, const Wave& wave, Report& report);

// Stores wave i in the clipboard slot under the wave format; nothing for an index outside the
// table.
void CopyWave(const Song& song, int index);

// "%ld.%02ld seconds, %lu bytes" for the edit dialog.
std::string WaveInfoText(const Wave& wave);

}  // namespace cx
