/*
 * Reduces a format chunk to the few values the mixer needs, or to nullopt as soon as a check
 * fails. An extensible record is first traced back to its plain tag; then the tag with its bit
 * depth, the channels, the rate and the frame size are checked in turn.
 */
#include "audio/pcm_format.h"

#include <algorithm>
#include <array>

#include "files/wave_format.h"

namespace cx {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

// The extensible record: cbSize at 16, valid bits at 18, channel mask at 20, and the sub-format
// GUID at 24, whose first two bytes are the plain format tag and the rest this fixed suffix.
constexpr size_t kExtensibleSize = 40;
constexpr std::array<uint8_t, 14> kGuidSuffix = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Rates the resampler's fixed-point step handles with room to spare.
constexpr uint32_t kMinRate = 1000;
// Shifted left by 32 bits, this rate stays below 2^52.
constexpr uint32_t kMaxRate = 768000;

std::optional<SampleKind> KindOf(uint16_t tag, uint16_t bits) {
    if (tag == kTagPcm) {
        switch (bits) {
            case 8:
                return SampleKind::U8;
            case 16:
                return SampleKind::S16;
            case 24:
                return SampleKind::S24;
            case 32:
                return SampleKind::S32;
            default:
                return std::nullopt;
        }
    }
    if (tag == kTagFloat) {
        if (bits == 32) return SampleKind::F32;
        if (bits == 64) return SampleKind::F64;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PcmFormat> PlayablePcmFormat(std::span<const uint8_t> format) {
    const std::optional<WaveFormatFields> fields = ParseWaveFormat(format);
    if (!fields) return std::nullopt;
    uint16_t tag = fields->formatTag;
    if (tag == kTagExtensible) {
        // The size is tested first, so bytes 16 and 17 exist when they are read. The 18 bytes up
        // to the extension plus its 22 make the 40 required.
        if (format.size() < kExtensibleSize || (format[16] | format[17] << 8) < 22) {
            return std::nullopt;
        }
        if (!std::equal(kGuidSuffix.begin(), kGuidSuffix.end(), format.begin() + 26)) {
            return std::nullopt;
        }
        // A sub-format that is itself the extensible tag gets no kind below and is refused.
        tag = static_cast<uint16_t>(format[24] | format[25] << 8);
    }
    const std::optional<SampleKind> kind = KindOf(tag, fields->bitsPerSample);
    if (!kind || fields->channels < 1 || fields->channels > 2) return std::nullopt;
    if (fields->samplesPerSecond < kMinRate || fields->samplesPerSecond > kMaxRate) {
        return std::nullopt;
    }
    // Two channels of 16 bits make 4 bytes. The mixer steps through the samples by this size, so a
    // record that states another block size is refused.
    const auto frameBytes = static_cast<uint16_t>(fields->channels * fields->bitsPerSample / 8);
    if (fields->blockAlign != frameBytes) return std::nullopt;
    return PcmFormat{*kind, fields->channels, fields->samplesPerSecond, frameBytes};
}

}  // namespace cx
