#pragma once
// System-exclusive messages sent on request: one at a time, each waiting until its device has
// finished with it.

#include <cstdint>

namespace tb {

// Client side, while preparing a track: a chased system-exclusive event on the track's port,
// with F0 in front when the event began with one. The engine's own record stream does not take
// it in.
void SendChasedSysex(int port, const uint8_t* data, uint32_t length, bool beganWithF0);

}  // namespace tb
