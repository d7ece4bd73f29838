#pragma once
// The variable-length numbers of a track body (delta times and lengths), as the engine writes
// them into a record take.

#include <cstddef>
#include <cstdint>

namespace tb {

inline constexpr size_t kMaxVlqBytes = 5;

// Writes `value` into `out`, the most significant seven bits first and bit 7 set on every byte
// but the last; returns the number of bytes used (1 to kMaxVlqBytes).
inline size_t PutVlq(uint8_t* out, uint32_t value) noexcept {
    size_t n = 1;
    while (n < kMaxVlqBytes && (value >> (7 * n)) != 0) ++n;
    for (size_t i = 0; i < n; ++i) {
        const auto group = static_cast<uint8_t>((value >> (7 * (n - 1 - i))) & 0x7F);
        out[i] = static_cast<uint8_t>(group | (i + 1 < n ? 0x80 : 0x00));
    }
    return n;
}

}  // namespace tb
