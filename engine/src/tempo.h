#pragma once
// The engine keeps tempo in microseconds per quarter note and reports it in whole beats per
// minute; one conversion for both ways.

#include <cstdint>

namespace tb {

inline constexpr int64_t kMicrosecondsPerMinute = 60000000;

// `microsecondsPerQuarter` > 0.
constexpr int64_t BeatsPerMinute(int64_t microsecondsPerQuarter) noexcept {
    return kMicrosecondsPerMinute / microsecondsPerQuarter;
}

// `beatsPerMinute` > 0.
constexpr int32_t MicrosecondsPerQuarter(int32_t beatsPerMinute) noexcept {
    return static_cast<int32_t>(kMicrosecondsPerMinute / beatsPerMinute);
}

}  // namespace tb
