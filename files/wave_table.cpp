/*
 * Reads WAVE data into Wave entries, keeps them in the song's table and writes them back as RIFF.
 * File, clipboard and memory loads all end in LoadFromSource, and saving to memory or file goes
 * through WriteWaveChunks. Loaders and savers return 1 or 0 and add their texts to a Report; the
 * functions that add to the table from a file or the clipboard pass that Report to the song's
 * messages and return the new index or -1. A wave's duration is worked out when it joins the
 * table, not when it is loaded.
 */
#include "files/wave_table.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "files/riff.h"
#include "files/safe_file.h"
#include "files/wave_format.h"
#include "song/clipboard.h"
#include "song/memory.h"
#include "song/message.h"

namespace cx {

namespace {

using riff::ByteSink;
using riff::ByteSource;
using riff::Chunk;
using riff::MakeFourCC;

constexpr riff::FourCC kFormWave = MakeFourCC("WAVE");
constexpr riff::FourCC kChunkFmt = MakeFourCC("fmt ");
constexpr riff::FourCC kChunkFact = MakeFourCC("fact");
constexpr riff::FourCC kChunkData = MakeFourCC("data");

// A WAVE event names its sound by a 16-bit number.
constexpr size_t kMaxWaves = 65536;

// AddWave relies on this: growing the table then moves the waves instead of copying their samples,
// and a push_back that finds no memory changes nothing.
static_assert(std::is_nothrow_move_constructible_v<Wave>);

// Cuts at a character boundary so that a shortened UTF-8 name stays valid.
std::string ShortenedName(std::string name) {
    if (name.size() <= kMaxWaveName) return name;
    // The byte at `cut` is the first one dropped. While it has the form 10xxxxxx it continues a
    // character, so the cut steps back to where that character starts: with a two byte letter at
    // 58 and 59, a cut at 59 becomes 58.
    size_t cut = kMaxWaveName;
    while (cut > 0 && (static_cast<uint8_t>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

// Reads one chunk's bytes; on failure shows the memory text or `invalidText`.
bool ReadWaveChunk(ByteSource& source, const Chunk& chunk, std::vector<uint8_t>& out,
                   const char* invalidText, Report& report) {
    bool memoryShort = false;
    if (riff::ReadChunkData(source, chunk, out, &memoryShort)) return true;
    report.Add(memoryShort ? kMsgWaveNoMemory : invalidText);
    return false;
}

// Checks the form, "fmt ", "fact" and "data" in this order and stops at the first failure with one
// message. The parts gather in `loaded`, so `entry` is changed on success alone.
int LoadFromSource(ByteSource& source, std::string name, Wave& entry, Report& report) {
    Wave loaded;
    const std::optional<Chunk> form = riff::FindRiff(source, kFormWave);
    if (!form) {
        report.Add(kMsgWaveMissingWave);
        return 0;
    }
    // Bounds the searches below, so chunks behind the RIFF form are not taken as part of it.
    const uint64_t end = form->DataEnd();
    const std::optional<Chunk> fmt = riff::FindChunk(source, form->dataPos, end, kChunkFmt);
    if (!fmt) {
        report.Add(kMsgWaveMissingFmt);
        return 0;
    }
    if (!ReadWaveChunk(source, *fmt, loaded.format, kMsgWaveInvalidFmt, report)) return 0;
    // The duration and every player read the rates from the record; a shorter chunk has none.
    if (loaded.format.size() < kWaveFormatRecordSize) {
        report.Add(kMsgWaveInvalidFmt);
        return 0;
    }
    // Both searches start after "fmt ", so a "fact" written after "data" is found too.
    const uint64_t afterFmt = fmt->Next();
    // A missing "fact" is fine, as WaveDuration can use the byte rate; one that is present but
    // cannot be read refuses the wave.
    if (const std::optional<Chunk> fact = riff::FindChunk(source, afterFmt, end, kChunkFact)) {
        if (!ReadWaveChunk(source, *fact, loaded.fact, kMsgWaveInvalidFact, report)) return 0;
    }
    const std::optional<Chunk> data = riff::FindChunk(source, afterFmt, end, kChunkData);
    if (!data) {
        report.Add(kMsgWaveMissingData);
        return 0;
    }
    if (data->size == 0) {
        report.Add(kMsgWaveEmpty);
        return 0;
    }
    if (!ReadWaveChunk(source, *data, loaded.samples, kMsgWaveInvalidData, report)) return 0;
    loaded.name = ShortenedName(std::move(name));
    entry = std::move(loaded);
    return 1;
}

// Needs at least 4 bytes; WaveDuration checks that. The casts come before the shifts, as a byte of
// 0x80 or more shifted by 24 would not fit an int. 44 AC 00 00 gives 44100.
uint32_t LittleEndian32(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t Saturated(uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

bool WriteWaveChunks(ByteSink& sink, const Wave& wave) {
    // The header is written first and needs the total, so the sum must count the same chunks as
    // the writes below, with "fact" under the same condition.
    uint64_t content = riff::ChunkSpan(wave.format.size()) + riff::ChunkSpan(wave.samples.size());
    if (!wave.fact.empty()) content += riff::ChunkSpan(wave.fact.size());
    return riff::WriteRiffHeader(sink, kFormWave, content) &&
           riff::WriteChunk(sink, kChunkFmt, wave.format) &&
           (wave.fact.empty() || riff::WriteChunk(sink, kChunkFact, wave.fact)) &&
           riff::WriteChunk(sink, kChunkData, wave.samples);
}

// Lets the RIFF writers work on a SafeFileWriter. It holds a reference, so the file must outlive
// the sink.
class SafeFileSink final : public ByteSink {
  public:
    explicit SafeFileSink(SafeFileWriter& file) : file_(file) {}
    bool Write(const void* bytes, size_t n) override {
        return file_.Write(static_cast<const uint8_t*>(bytes), n);
    }

  private:
    SafeFileWriter& file_;
};

}  // namespace

int LoadWave(const std::string& path, Wave& entry, Report& report) {
    entry = Wave{};
    riff::FileSource source;
    if (!source.Open(path)) {
        report.Add(kMsgWaveFileUnusable, {path});
        return 0;
    }
    return LoadFromSource(source, std::filesystem::path(path).filename().string(), entry, report);
}

int LoadClipboardWave(Wave& entry, Report& report) {
    entry = Wave{};
    const std::vector<uint8_t>* block = Clipboard().Fetch(kFormatWave);
    if (!block) {
        report.Add(kMsgWaveClipboardLoad);
        return 0;
    }
    return LoadWaveFromMemory(*block, entry, report);
}

// The entry is reset before the block is read, so `block` must not point into the entry's own
// vectors.
int LoadWaveFromMemory(std::span<const uint8_t> block, Wave& entry, Report& report) {
    entry = Wave{};
    riff::MemorySource source(block);
    return LoadFromSource(source, std::string(kClipboardWaveName), entry, report);
}

// Gives hundredths of a second, rounded down. A sample count in "fact" goes first: 44100 samples
// at 22050 per second are 200. Otherwise the data size over the byte rate counts: 300 bytes at 200
// per second are 150. Without a usable rate the result is 0. The products are 64 bits wide, as a
// count above 42949672 times 100 passes 32 bits.
uint32_t WaveDuration(const Wave& entry) {
    const std::optional<WaveFormatFields> format = ParseWaveFormat(entry.format);
    if (!format) return 0;
    if (entry.fact.size() >= 4 && format->samplesPerSecond != 0)
        return Saturated(uint64_t{LittleEndian32(entry.fact)} * 100 / format->samplesPerSecond);
    if (format->averageBytesPerSecond == 0) return 0;
    return Saturated(uint64_t{entry.dataSize()} * 100 / format->averageBytesPerSecond);
}

int AddWave(Song& song, Wave&& entry) {
    if (song.waves.size() >= kMaxWaves) return 0;
    if (song.waves.size() == song.waves.capacity() &&
        !AllocationAllowed((song.waves.size() + 1) * sizeof(Wave)))
        return 0;
    // Must come before the move, which takes the format and samples out of the entry.
    entry.duration = WaveDuration(entry);
    try {
        // Wave moves without throwing, so a failed growth leaves the entry with its data.
        song.waves.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    return 1;
}

int AddWaveFromFile(Song& song, const std::string& path) {
    Wave entry;
    Report report;
    const int loaded = LoadWave(path, entry, report);
    // Passed on before the result is looked at, so that the text of a failed load is shown too.
    song.messages.Pass(report);
    if (!loaded) return -1;
    if (!AddWave(song, std::move(entry))) {
        song.messages.Say(kMsgWaveTableFull);
        return -1;
    }
    return static_cast<int>(song.waves.size() - 1);
}

int AddWaveFromClipboard(Song& song) {
    if (!Clipboard().Holds(kFormatWave)) {
        song.messages.Say(kMsgWaveClipboardNotWave);
        return -1;
    }
    Wave entry;
    Report report;
    const int loaded = LoadClipboardWave(entry, report);
    song.messages.Pass(report);
    if (!loaded) return -1;
    if (!AddWave(song, std::move(entry))) {
        song.messages.Say(kMsgWaveTableFull);
        return -1;
    }
    return static_cast<int>(song.waves.size() - 1);
}

// Each failure leaves `block` empty, so a caller cannot take a half written image for a wave. A
// refused first block and a failed write have different texts.
int SaveWave(const Wave& wave, std::vector<uint8_t>& block, Report& report) {
    riff::MemorySink sink;
    if (!sink.Begin(block)) {
        block.clear();
        report.Add(kMsgWaveSaveNoMemory);
        return 0;
    }
    if (!WriteWaveChunks(sink, wave)) {
        block.clear();
        report.Add(kMsgWaveWriteError);
        return 0;
    }
    sink.Finish();
    return 1;
}

namespace {

// The message, with the system's reason for the file's failure (shown on a line of its own).
void ReportFileFailure(ReportMessage message, const SafeFileWriter& file, Report& report) {
    message.reason = file.ErrorText();
    report.entries.push_back({std::move(message), true});
}

}  // namespace

int SaveWaveFile(const std::string& path, const Wave& wave, Report& report) {
    SafeFileWriter file;
    if (!file.Create(path)) {
        ReportFileFailure(ReportMessage(kMsgWaveCreateError, {path}), file, report);
        return 0;
    }
    SafeFileSink sink(file);
    // Commit is reached only when the chunks were written without an error. Both failures give the
    // same text, and the reason comes from the file object.
    if (!WriteWaveChunks(sink, wave) || file.Commit({}) != SafeFileWriter::Status::Ok) {
        ReportFileFailure(ReportMessage(kMsgWaveWriteError), file, report);
        return 0;
    }
    return 1;
}

void CopyWave(const Song& song, int index) {
    if (index < 0 || static_cast<size_t>(index) >= song.waves.size()) return;
    std::vector<uint8_t> block;
    Report report;
    // The image is made before the clipboard is touched, so a failed save leaves the clipboard's
    // contents as they were.
    const int saved = SaveWave(song.waves[static_cast<size_t>(index)], block, report);
    song.messages.Pass(report);
    if (!saved) return;
    ClipboardSlot& clipboard = Clipboard();
    if (!clipboard.Open()) return;
    clipboard.Empty();
    clipboard.Store(kFormatWave, std::move(block));
    clipboard.Close();
}

// The duration is in hundredths, so 150 splits into 1 and 50 and reads as 1.50 seconds.
std::string WaveInfoText(const Wave& wave) {
    return FormatPrintf(kMsgWaveInfo, {int64_t{wave.duration / 100}, int64_t{wave.duration % 100},
                                       wave.dataSize()});
}

}  // namespace cx
