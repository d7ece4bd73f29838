#pragma once
// Ownership by task and the common first checks of the exports.

#include <cstdint>

namespace tb {

// The calling thread's task identifier (never 0).
uint16_t CurrentTask();
uint16_t EngineOwner();

// Owner-only exports: false with code 4 (nobody owns the engine) or 5 (another task does).
bool CheckOwner();
// false with code 6 while raw receive is on.
bool CheckNotRaw();
// false with code 11 unless idle.
bool CheckIdle();

// Raw receive (its exports come with system-exclusive input).
bool RawReceive();

// X10's work for the owner (also run by X34).
void ReleaseEngine();

}  // namespace tb
