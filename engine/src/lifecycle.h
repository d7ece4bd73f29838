#pragma once
// Ownership by task and the common first checks of the exports.

#include <cstdint>

#include "tonebus.h"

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

// Raw receive: whether it is on (X44 to X25), switching it, and ending it as X25 does (X10);
// the end is false, with the code, when input was lost while it was on.
bool RawReceive();
void SetRawReceive(bool on);
bool EndRawReceive();

// X53 while nobody owns the engine: the calling task owns it, with `window` as the client
// window, until it is given back.
void BorrowEngine(TbWindow window);
void ReturnBorrowedEngine();

// X10's work for the owner (also run by X34); false with code 11, and the engine still owned,
// when the stop could not complete.
bool ReleaseEngine();

}  // namespace tb
