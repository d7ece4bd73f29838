#pragma once
// The test loopback pair: outputs that record every message with its due time, and an input that
// tests feed by hand. Listed only when the environment sets CX_TONEBUS_LOOPBACK=1.

#include "engine/devices/device.h"

namespace tb {

// Reads the environment variable once.
bool LoopbackEnabled();

// The loopback's outputs are "Tonebus Loopback A" (caches patches) and "Tonebus Loopback B";
// its input is "Tonebus Loopback In".
Backend& LoopbackBackend();

// Where TbTestLoopbackLose reports.
void WatchLoopbackLoss(LossListener* listener);

}  // namespace tb
