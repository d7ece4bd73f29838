#pragma once
// The sample formats the WAVE mixer plays: PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or
// 64 bits, mono or stereo, at any rate, in the plain or the extensible format record.

#include <bit>
#include <cstdint>
#include <optional>
#include <span>

namespace cx {

enum class SampleKind : uint8_t { U8, S16, S24, S32, F32, F64 };

struct PcmFormat {
    SampleKind kind = SampleKind::S16;
    uint16_t channels = 0;    // 1 or 2
    uint32_t rate = 0;        // frames per second
    uint16_t frameBytes = 0;  // bytes of one frame of all channels
};

// The format a "fmt " chunk describes, when the mixer can play it.
std::optional<PcmFormat> PlayablePcmFormat(std::span<const uint8_t> format);

// One sample as a value in [-1, 1).
inline float DecodeSample(const uint8_t* p, SampleKind kind) noexcept {
    switch (kind) {
        case SampleKind::U8:
            return static_cast<float>(static_cast<int>(p[0]) - 128) * (1.0f / 128);
        case SampleKind::S16:
            return static_cast<float>(static_cast<int16_t>(p[0] | p[1] << 8)) * (1.0f / 32768);
        case SampleKind::S24: {
            const auto u = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) << 8;
            return static_cast<float>(static_cast<int32_t>(u)) * (1.0f / 2147483648.0f);
        }
        case SampleKind::S32: {
            const uint32_t u = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
            return static_cast<float>(static_cast<int32_t>(u)) * (1.0f / 2147483648.0f);
        }
        case SampleKind::F32: {
            const uint32_t u = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
            return std::bit_cast<float>(u);
        }
        case SampleKind::F64: {
            uint64_t u = 0;
            for (int i = 7; i >= 0; --i) u = u << 8 | p[i];
            return static_cast<float>(std::bit_cast<double>(u));
        }
    }
    return 0.0f;
}

}  // namespace cx
