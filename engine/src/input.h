#pragma once
// Received MIDI. The input device's thread (ALSA's poll loop, JACK's process callback, X91, the
// test loopback) hands every message to the engine's input sink, which only copies it into a ring
// and wakes the timer thread. The timer side then handles what arrived, in arrival order, in the
// same thread as the tick: thru, recording, synchronisation and raw receive share the tick's data
// without a lock. Each handler below runs there, under the tick's rules (no allocation, no lock,
// no blocking, no client call).

#include <cstddef>
#include <cstdint>

#include "engine/devices/device.h"

namespace tb {

// Received system exclusive is handled in pieces of the input-buffer size (TbOptInputBufferSize,
// at most this): a longer message arrives as several pieces, each handled like a message of its
// own. Every piece of a message is kept until the timer side has handled it; only where the
// memory set aside for what waits runs out is input lost, and then the streams taking it fail
// (RawInputLost, RecordedInputLost).
constexpr size_t kInputBufferBytes = 65535;

// Timer side: handles everything received so far. Runs at every wake-up of the timer thread,
// before the tick.
void ProcessInputFromTimer(Nanos now) noexcept;

// Client side: whether received system exclusive is taken at all (the input buffers are queued to
// the device). While off, long input data is dropped where it arrives. PrepareInputStore comes
// first: the memory what arrives waits in; false, with code 13, when that cannot be had.
bool PrepareInputStore() noexcept;
void QueueInputBuffers(bool on) noexcept;
// Client side: returns once the timer side has handled everything received before the call.
void WaitInputHandled();

// The handlers (timer side). `stamp` is the arrival time in engine nanoseconds.
// A channel message (0x80..0xEF) as received: channel map, thru, recording (record.cpp).
void ChannelInput(uint32_t message, Nanos stamp) noexcept;
// One piece of received system exclusive for recording (record.cpp); called only when no raw
// receive is on.
void SysexInput(const uint8_t* data, size_t size, Nanos stamp) noexcept;
// 0xF1, 0xF2, 0xF8, 0xFA and 0xFB after thru and reporting (sync.cpp).
void SyncInput(uint32_t message, Nanos stamp) noexcept;
// Raw receive (raw_receive.cpp): false when it is off, else the bytes went to the raw buffer.
bool RawShortInput(uint32_t message) noexcept;
bool RawLongInput(const uint8_t* data, size_t size) noexcept;
// Client side: the bytes raw receive has stored so far (X37 while no record stream is active).
int32_t RawByteCount() noexcept;
// Timer side: input was lost at this point of what arrived (`code` 17 or 22). Raw receive, when
// on, fails at X25 with the code (raw_receive.cpp); a take of stream -1 ends here as when its
// buffers run out, and X37 fails for it with the code (record.cpp).
void RawInputLost(uint16_t code) noexcept;
void RecordedInputLost(uint16_t code) noexcept;
// A new owner starts with a raw byte count of 0 (X40).
void ForgetRawCount() noexcept;
// Client side (X45): the clocks received so far give no tempo to the new play (sync.cpp).
void ForgetReceivedClocks() noexcept;
// Whether what synchronisation received wants a tick now rather than at the next period
// (sync.cpp).
bool InputWantsTick() noexcept;
// Client side: starts listening to the JACK transport; false while no JACK server is connected.
bool FollowJackTransport() noexcept;
// Timer side: a start, stop or locate of the JACK transport since the last call moves the song
// while the sync mode follows it.
void FollowTransportFromTimer() noexcept;

}  // namespace tb
