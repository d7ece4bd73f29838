#pragma once
// MIDI time code in SMPTE sync: the lock on the received quarter frames. The timer side follows
// the lock as each quarter frame arrives; X50 reads it on a client thread and may declare the
// signal gone. The two meet only in atomics.

#include <cstdint>

#include "engine/devices/device.h"

namespace tb {

// Timer side: one received quarter frame (the data byte of 0xF1), arrived at `stamp`.
void TimeCodeInput(uint8_t data, Nanos stamp) noexcept;

// Client side (X45 in SMPTE sync): the lock is searched afresh and its time taken again.
void ResetTimeCode() noexcept;

// Client side: X50 TbQuerySmpteTime, TbQueryDrift, TbQueryLockTime and TbQueryLockSmpte.
int32_t TimeCodeQuery(int16_t query);

}  // namespace tb
