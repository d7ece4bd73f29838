// What went wrong when the configured devices were opened, and the message the user sees.
#pragma once

#include <cstdint>
#include <string>

#include "engine/devices/device.h"

namespace tb {

struct OpenFailure {
    OpenError error = OpenError::None;
    bool input = false;  // the input failed (every output had opened)
    bool synth = false;  // the failing device is the built-in synthesizer
    std::string name;    // the failing device's listed name
};

inline constexpr const char* kOpenFailureCaption = "TONEBUS";

// The message box text for a failure (the "\n" are line breaks).
std::string OpenFailureText(const OpenFailure& failure);

// The engine's error code for a failure: in use 3, the synthesizer's set-up 19, else 2.
uint16_t OpenFailureCode(const OpenFailure& failure);

}  // namespace tb
