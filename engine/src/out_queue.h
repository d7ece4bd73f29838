#pragma once
// The way out to the devices. Every device call happens on the timer side (the timer thread, or
// the test's thread under the virtual clock). The tick queues into the OutQueue, which it alone
// uses; client calls queue into a ring of their own, which the timer side moves into the OutQueue
// as room allows. Each ring holds 127 messages. A message the tick queues into a full queue is
// dropped with code 17; a client call waits for room instead, and gives up with code 17 only when
// the devices have taken nothing for a while.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/devices/device.h"

namespace tb {

constexpr int kLongBufferLimit = 16;

// Timer side. Returns the time the message will be placed at (its due time, or later so that
// a port's messages never go backwards), or kNever when the queue was full.
Nanos QueueFromTick(int port, uint32_t message, Nanos due) noexcept;
// Thru: the message sounds at once, ahead of what the port's device already holds to sound
// later (which stays where it is). false when the queue was full (code 17).
bool QueueThruFromTick(int port, uint32_t message, Nanos stamp) noexcept;
// Sends from the head until the queue is empty (true) or a device refuses (false).
bool FlushFromTick(Nanos now) noexcept;
// X93: flushes while no playback timer runs.
void RetryOutputFromTimer(Nanos now) noexcept;
bool OutputWaiting() noexcept;
// Timer side, at a stop: removes everything due at or after `cut` from the queue and from every
// device; what is due before it still goes out and sounds.
void DropFromTick(Nanos cut) noexcept;

// A system-exclusive message of a playing track. Sent: it went out (or was dropped with code 22
// as too long); Wait: no free buffer or the device is not ready, keep it pending.
enum class LongResult { Sent, Wait };
LongResult SendLongFromTick(int port, const uint8_t* data, uint32_t length, bool beganWithF0,
                            Nanos due) noexcept;

// Client side: waits while the rings are full and the devices keep taking messages. false, with
// code 17, when the message was dropped: the devices took nothing for a while.
bool QueueFromClient(int port, uint32_t message);

// A system-exclusive message a client call sends from a copy of its own (X42, X53, chasing).
// The client fills `bytes` while the header is free and queues it; the copy may go once `state`
// is kDone. The headers live in a fixed pool, so a late done call from a device (or X92) never
// touches freed memory.
struct ClientLong {
    enum State : int { kFree, kQueued, kHeld, kDone };
    std::atomic<int> state{kFree};
    // The caller stopped waiting: the timer side drops the message if it has not gone yet.
    std::atomic<bool> abandoned{false};
    std::vector<uint8_t> bytes;
};
// A free header, after freeing the copies of abandoned ones the devices have finished with;
// nullptr when every header is still in use.
ClientLong* AcquireClientLong();
// Queues the header's bytes for `port`; false with code 17 when the queue is full.
bool QueueLongFromClient(int port, ClientLong& header);
// Frees the header's copy once the device is done with it; a header still queued or held is
// abandoned and freed by a later AcquireClientLong.
void FinishClientLong(ClientLong& header);
// X92 and X31 TbInternalLongDone, any thread: a long-message header handed to a device is done.
// Anything that is not a header a device holds is ignored.
void LongHeaderDone(const void* header) noexcept;
// Waits until everything client calls queued has gone to the devices: half a second at most,
// and not at all once the devices have taken nothing for a while (the same watch as the wait for
// room). What still waits stays queued.
void WaitOutputDrained();

// The long-message buffers of every open port: allocated with the first track, freed by X16.
void AllocateLongBuffers(int count, int size);
void FreeLongBuffers();

// The open outputs as the tick sees them.
OutputDevice* OutputOf(int port) noexcept;
int OpenOutputCount() noexcept;

// Test support: a switch between the real and the virtual clock starts a new timeline, on which
// due times begin afresh. Only while no timer work runs.
void ResetDueTimes() noexcept;

}  // namespace tb
