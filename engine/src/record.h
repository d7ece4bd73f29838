#pragma once
// The record streams as the rest of the engine uses them.

#include <cstddef>
#include <cstdint>

namespace tb {

// Client side: whether record stream -2 (what the engine itself sends) is active.
bool OwnStreamActive();
// Client side: records what the engine itself sends into stream -2 while it is active, stamped
// now: a short message (X28) or a system-exclusive message (X42, all its bytes as sent, F0 first
// when it has one). Returns once it has been recorded. Does nothing while stream -2 is inactive
// or suspended.
void RecordOwnShort(uint32_t message);
void RecordOwnSysex(const uint8_t* data, size_t size);
// Chased system exclusive is sent with stream -2 recording suspended.
void SuspendOwnStream(bool suspended);

}  // namespace tb
