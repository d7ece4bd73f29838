/*
 * Streams converted samples behind a header that is written twice. Create opens the temporary and
 * writes a header for zero frames, Write appends blocks and counts them in frames_, and Commit
 * goes back to rewrite the header from that count before renaming. A failed Write sets failed_,
 * after which Write and Commit refuse until the next Create; the temporary then stays until
 * Discard, run by Create or the destructor, removes it.
 */
#include "audio/wav_file_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/riff.h"

namespace cx {

namespace {

constexpr uint16_t kChannels = 2;
constexpr uint16_t kBytesPerFrame = 4;
// The RIFF size is a 32-bit field that also counts 36 bytes besides the samples: 4 for "WAVE", 24
// for the format chunk and 8 for the data chunk's header.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFu - 36;

// Lowest byte first: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

WavFileWriter::~WavFileWriter() {
    Discard();
}

bool WavFileWriter::Create(const std::string& path, uint32_t sampleRate) {
    Discard();
    target_ = path;
    // Beside the target, so the rename stays within one directory; the process id keeps two
    // processes from sharing a temporary.
    temporary_ = path + ".part-" + std::to_string(getpid());
    rate_ = sampleRate;
    frames_ = 0;
    failed_ = false;
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (file_ == nullptr) return false;
    if (!WriteHeader()) {
        Discard();
        return false;
    }
    return true;
}

bool WavFileWriter::WriteHeader() {
    // Only the size values depend on the frame count, not the header's length, so the second
    // header covers exactly the first.
    const uint64_t dataBytes = frames_ * kBytesPerFrame;
    std::vector<uint8_t> format;
    PutLe(format, 1, 2);  // PCM
    PutLe(format, kChannels, 2);
    PutLe(format, rate_, 4);
    PutLe(format, rate_ * kBytesPerFrame, 4);
    PutLe(format, kBytesPerFrame, 2);
    PutLe(format, 16, 2);
    // The header is built in memory: it is written at the start and again with its sizes.
    std::vector<uint8_t> bytes;
    riff::MemorySink header;
    const bool built =
        header.Begin(bytes) &&
        riff::WriteRiffHeader(
            header, riff::MakeFourCC("WAVE"),
            riff::ChunkSpan(format.size()) + riff::kChunkHeaderSize + dataBytes) &&
        riff::WriteChunk(header, riff::MakeFourCC("fmt "), format) &&
        riff::WriteChunkHeader(header, riff::MakeFourCC("data"), static_cast<uint32_t>(dataBytes));
    header.Finish();
    return built && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool WavFileWriter::Write(const float* interleaved, uint32_t frames) {
    if (file_ == nullptr || failed_) return false;
    // Checked before anything is written, and in 64 bits, so the data size fits the header's
    // 32-bit field.
    if ((frames_ + frames) * kBytesPerFrame > kMaxDataBytes) {
        failed_ = true;
        return false;
    }
    samples_.resize(size_t{frames} * kChannels);
    for (size_t i = 0; i < samples_.size(); ++i) {
        const float clipped = std::clamp(interleaved[i], -1.0f, 1.0f);
        // Full scale maps to 32767 on both sides, so -1.0 gives -32767 and -32768 never occurs.
        samples_[i] = static_cast<int16_t>(std::lrint(clipped * 32767.0f));
    }
    // The file is little-endian, as is every machine this runs on.
    if (std::fwrite(samples_.data(), sizeof(int16_t), samples_.size(), file_) != samples_.size()) {
        failed_ = true;
        return false;
    }
    frames_ += frames;
    return true;
}

bool WavFileWriter::Commit() {
    if (file_ == nullptr || failed_) return false;
    // The order matters: fsync sees only what fflush has handed over, and the data must be on disk
    // before the rename shows it under the target's name.
    const bool written = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 &&
                         WriteHeader() && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    // Closed even when a step above failed, so the handle is not leaked.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        std::remove(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void WavFileWriter::Discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace cx
