#pragma once
// The record streams as the rest of the engine uses them.

#include <cstddef>
#include <cstdint>

#include "engine/devices/device.h"
#include "tonebus.h"

namespace tb {

// Client side: whether what the engine itself sends is recorded into stream -2 now.
bool OwnStreamActive();
// Client side: records what the engine itself sends into stream -2 while it is active, stamped
// now: a short message (X28) or a system-exclusive message (X42, all its bytes as sent, F0 first
// when it has one). Returns once it has been recorded. Does nothing while stream -2 is inactive
// or suspended.
void RecordOwnShort(uint32_t message);
void RecordOwnSysex(const uint8_t* data, size_t size);
// Chased system exclusive is sent with stream -2 recording suspended.
void SuspendOwnStream(bool suspended);

// X36 kinds -1 and -2 after the owner check: the stream's spare buffer. false with the code set.
bool SetSpareBuffer(TbBlock block, int16_t stream);
// X31 TbInternalRecordBuffer: hands the filled buffer of the stream at `pointer` back
// (MsgRecordBufferFull). Does nothing when that was done already.
void HandBackFilledBuffer(intptr_t pointer);
// Whether a record buffer has been lent (X19) and not yet released (X16).
bool RecordBuffersLent();

// X45: the armed streams record from now on; until their events are timed, each gets
// `untimedTick` (the start position less the count-in).
void BeginRecording(int64_t untimedTick);
// Recorded events are timed from now on (the clock starts). Either side.
void StartRecordTiming() noexcept;
// X27, before the stop is requested: takes no more input buffers, records what arrived, ends
// each take with its end of track and reports it (MsgRecordEnded).
void StopRecording();
// X16: unlocks the record buffers, and silences what thru turned on while recording.
void ReleaseRecordStreams();
// X51: the input channel map changed.
void InputMapChanged();

// Timer side, after the received messages: carries out what client calls handed over (their
// own messages for stream -2, the end of the takes). Returns whether it queued any output.
bool HandleRecordRequests(Nanos now) noexcept;

}  // namespace tb
