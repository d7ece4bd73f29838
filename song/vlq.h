#pragma once
// The variable-length quantities of Standard MIDI Files (delta times and lengths), read and
// written.

#include <cstddef>
#include <cstdint>

namespace cx {

// Reads the quantity at `p`: up to five bytes, kept to 32 bits (a fifth byte with its high bit
// set ends the number all the same, as the track decoder has always read it). On success `p`
// moves past it; when the bytes end inside it, false with `p` and `value` as they were.
inline bool GetVlq(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    const uint8_t* q = p;
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
        if (q >= end) return false;
        const uint8_t b = *q++;
        v = v << 7 | (b & 0x7Fu);
        if ((b & 0x80) == 0) break;
    }
    value = v;
    p = q;
    return true;
}

// Writes `value` into `p` as a variable-length quantity; the number of bytes used (1 to 5).
inline size_t PutVlq(uint8_t* p, uint32_t value) {
    if (value < 0x80) {
        p[0] = static_cast<uint8_t>(value);
        return 1;
    }
    uint8_t reversed[5];
    size_t n = 0;
    do {
        reversed[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(reversed[n - 1 - i] | (i + 1 < n ? 0x80 : 0x00));
    return n;
}

}  // namespace cx
