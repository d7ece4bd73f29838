#pragma once
// The wave format record of a WAVE file's "fmt " chunk, as the wave table checks it and the
// players read it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace cx {

// The fields of a "fmt " chunk's wave format record (14 bytes, and 16 with the bits per sample
// of PCM formats). Little-endian in the chunk.
struct WaveFormatFields {
    uint16_t formatTag = 0;  // 1 PCM
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;  // 0 when the chunk is shorter than 16 bytes
};

inline constexpr size_t kWaveFormatRecordSize = 14;

// The fields of a format chunk; nothing when it is shorter than the record.
inline std::optional<WaveFormatFields> ParseWaveFormat(std::span<const uint8_t> format) {
    if (format.size() < kWaveFormatRecordSize) return std::nullopt;
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(format[at] | format[at + 1] << 8); };
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(u16(at) | uint32_t{u16(at + 2)} << 16);
    };
    WaveFormatFields f;
    f.formatTag = u16(0);
    f.channels = u16(2);
    f.samplesPerSecond = u32(4);
    f.averageBytesPerSecond = u32(8);
    f.blockAlign = u16(12);
    if (format.size() >= 16) f.bitsPerSample = u16(14);
    return f;
}

}  // namespace cx
