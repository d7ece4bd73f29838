#pragma once
// Writing the variable-length quantities of Standard MIDI Files (delta times and lengths).

#include <cstddef>
#include <cstdint>

namespace cx {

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
