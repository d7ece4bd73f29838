// Small helpers every backend shares for turning packed short messages into bytes and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "engine/devices/device.h"

namespace tb {

// Bytes on the wire for a status byte; 0 for what cannot be sent as a short message (data bytes,
// the system-exclusive brackets, the undefined system statuses).
constexpr size_t ShortMessageLength(uint8_t status) noexcept {
    if (status < 0x80) return 0;
    if (status < 0xC0) return 3;
    if (status < 0xE0) return 2;
    if (status < 0xF0) return 3;
    switch (status) {
        case 0xF1:
        case 0xF3:
            return 2;
        case 0xF2:
            return 3;
        case 0xF6:
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
        case 0xFF:
            return 1;
        default:
            return 0;
    }
}

// Writes the message's bytes into out (3 bytes of room) and returns their count (0 = not sendable).
inline size_t UnpackShortMessage(uint32_t message, uint8_t* out) noexcept {
    const auto status = static_cast<uint8_t>(message & 0xFF);
    const size_t length = ShortMessageLength(status);
    out[0] = status;
    out[1] = static_cast<uint8_t>((message >> 8) & 0x7F);
    out[2] = static_cast<uint8_t>((message >> 16) & 0x7F);
    return length;
}

inline uint32_t PackShortMessage(const uint8_t* bytes, size_t size) noexcept {
    uint32_t message = size > 0 ? bytes[0] : 0;
    if (size > 1) message |= uint32_t{bytes[1]} << 8;
    if (size > 2) message |= uint32_t{bytes[2]} << 16;
    return message;
}

// A message on its way from the tick thread to a device thread.
struct TimedMessage {
    Nanos due = 0;
    uint32_t message = 0;
    uint32_t size = 0;              // long messages only
    const uint8_t* data = nullptr;  // null for a short message
    void (*done)(void*) = nullptr;
    void* ctx = nullptr;
};

// Tells a long message's sender that the bytes are no longer needed.
inline void ReportDone(const TimedMessage& item) noexcept {
    if (item.data != nullptr && item.done != nullptr) item.done(item.ctx);
}

inline Nanos MonotonicNow() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace tb
