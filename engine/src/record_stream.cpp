/*
 * Turns short messages and system exclusive into track bytes and spreads them over the client's
 * buffers. An event's bytes are built locally, Reserve decides whether the whole event fits, and
 * Put copies it, moving on to the spare when the current buffer is full. `spareState_` tells which
 * side may touch the spare and filled blocks, so they are written before it is stored. A take runs
 * from Arm through StartRecording and the writes to Finish, and Release makes the stream ready for
 * another.
 */
#include "engine/src/record_stream.h"

#include <algorithm>

#include "engine/src/engine_state.h"
#include "engine/src/notify.h"
#include "engine/src/resident.h"
#include "engine/src/track_reader.h"
#include "engine/src/vlq.h"
#include "tonebus.h"

namespace tb {

namespace {

// Room kept free in the last buffer, so that a truncated take still ends with its end of track
// and stays a track body a reader can take apart.
constexpr uint32_t kEndOfTrackBytes = 4;
constexpr uint8_t kEndOfTrack[kEndOfTrackBytes] = {0x00, 0xFF, 0x2F, 0x00};

// A tick before `last` gives 0 and a gap beyond 32 bits gives UINT32_MAX, so the cast cannot wrap.
uint32_t DeltaSince(int64_t last, int64_t tick) noexcept {
    return static_cast<uint32_t>(std::clamp<int64_t>(tick - last, 0, UINT32_MAX));
}

}  // namespace

void RecordStream::Arm(TbBlock buffer) noexcept {
    LockRange(buffer.data, buffer.size);
    buffer_ = buffer;
    written_ = 0;
    left_ = buffer.size;
    lastTime_ = 0;
    events_ = 0;
    runningStatus_ = 0;
    wroteAny_ = false;
    truncated_ = false;
    writtenSeen_.store(0, std::memory_order_relaxed);
    lostCode_.store(0, std::memory_order_relaxed);
    spare_ = {};
    filled_ = {};
    filledBytes_ = 0;
    spareState_.store(kNoSpare, std::memory_order_relaxed);
    // Release: the timer side sees the buffer once it sees the stream record.
    state_.store(StreamState::Armed, std::memory_order_release);
}

void RecordStream::StartRecording() noexcept {
    if (State() == StreamState::Armed) {
        state_.store(StreamState::Recording, std::memory_order_release);
    }
}

// The stream state is checked first, then the previous spare, then the block itself, so a call
// that breaks several rules reports the first.
bool RecordStream::OfferSpare(TbBlock spare) noexcept {
    const StreamState state = State();
    if (state == StreamState::Inactive || state == StreamState::Armed) {
        SetLastError(kErrInvalid);
        return false;
    }
    if (state == StreamState::Finished) {
        SetLastError(kErrNotRunning);
        return false;
    }
    // A spare still waiting, or the last one filled and not yet handed back.
    if (spareState_.load(std::memory_order_acquire) != kNoSpare) {
        SetLastError(kErrAlreadyRecording);
        return false;
    }
    if (!spare.data || spare.size == 0) {
        SetLastError(kErrMemory);
        return false;
    }
    // Locked and stored before the state changes, because from then on the timer side may switch
    // to it in the middle of an event.
    LockRange(spare.data, spare.size);
    spare_ = spare;
    // Release publishes the spare to the timer side together with the state.
    spareState_.store(kSpareWaiting, std::memory_order_release);
    return true;
}

bool RecordStream::TakeFilled(TbBlock& filled, uint32_t& bytes) noexcept {
    if (spareState_.load(std::memory_order_acquire) != kHandOverDue) return false;
    // Copied out before kNoSpare is stored: after that a new spare can be accepted, and the next
    // switch overwrites `filled_`.
    filled = filled_;
    bytes = filledBytes_;
    filled_ = {};
    UnlockRange(filled.data, filled.size);
    spareState_.store(kNoSpare, std::memory_order_release);
    return true;
}

void RecordStream::Release() noexcept {
    UnlockRange(buffer_.data, buffer_.size);
    // The state tells where the second locked block is: a waiting spare sits in `spare_`, but
    // after a switch it has become `buffer_` and the old buffer sits in `filled_`.
    const int spare = spareState_.load(std::memory_order_acquire);
    if (spare == kSpareWaiting) UnlockRange(spare_.data, spare_.size);
    if (spare == kHandOverDue) UnlockRange(filled_.data, filled_.size);
    buffer_ = {};
    spare_ = {};
    filled_ = {};
    written_ = 0;
    left_ = 0;
    writtenSeen_.store(0, std::memory_order_relaxed);
    spareState_.store(kNoSpare, std::memory_order_relaxed);
    state_.store(StreamState::Inactive, std::memory_order_release);
}

// Answers for the whole event before a byte of it is written, counting a waiting spare as room.
// With 10 bytes left and no spare, 6 bytes fit because 6 + 4 is 10, while 7 truncate the take.
// From then on the answer stays false, even if a spare arrives.
bool RecordStream::Reserve(size_t bytes) noexcept {
    if (!truncated_) {
        size_t room = left_;
        if (spareState_.load(std::memory_order_acquire) == kSpareWaiting) room += spare_.size;
        if (bytes + kEndOfTrackBytes <= room) return true;
        Truncate();
    }
    return false;
}

void RecordStream::Truncate() noexcept {
    // The take ends here, with whole events only; what comes later would leave a gap.
    truncated_ = true;
    PostFromTick(0, TbMsgRecordOverflow, static_cast<uint16_t>(id_), 0);
}

void RecordStream::LoseInput(uint16_t code) noexcept {
    // The first code is kept; later losses in the same take do not replace it.
    if (lostCode_.load(std::memory_order_relaxed) == 0) {
        lostCode_.store(code, std::memory_order_release);
    }
    if (!truncated_) Truncate();
}

// Without a waiting spare nothing changes: `left_` stays 0 and Put drops the rest.
void RecordStream::SwitchToSpare() noexcept {
    if (spareState_.load(std::memory_order_acquire) != kSpareWaiting) return;
    filled_ = buffer_;
    filledBytes_ = written_;
    buffer_ = spare_;
    spare_ = {};
    written_ = 0;
    left_ = buffer_.size;
    writtenSeen_.store(0, std::memory_order_release);
    // Release hands `filled_` to the client's X31.
    spareState_.store(kHandOverDue, std::memory_order_release);
    // Posted after the state is set, so that a client reacting at once finds the hand-over due.
    PostFromTick(0, TbMsgEngineInternal, TbInternalRecordBuffer, reinterpret_cast<intptr_t>(this));
}

// Switches as soon as the last byte of a buffer is written, not when the next byte needs room, so
// an event may start in one buffer and end in the next.
void RecordStream::Put(const uint8_t* bytes, size_t size) noexcept {
    auto* out = static_cast<uint8_t*>(buffer_.data);
    for (size_t i = 0; i < size; ++i) {
        if (left_ == 0) return;
        out[written_++] = bytes[i];
        if (--left_ == 0) {
            SwitchToSpare();
            out = static_cast<uint8_t*>(buffer_.data);
        }
    }
}

// With `lastTime_` 0, message 0x643C90 at tick 96 becomes the bytes 60 90 3C 64, and 0x003C90 at
// tick 100 then becomes 04 3C 00. When Reserve refuses, the time and running status stay as they
// were.
bool RecordStream::WriteShort(uint32_t message, int64_t tick) noexcept {
    const auto status = static_cast<uint8_t>(message & 0xFF);
    const auto data1 = static_cast<uint8_t>((message >> 8) & 0x7F);
    const auto data2 = static_cast<uint8_t>((message >> 16) & 0x7F);
    const int64_t time = std::max(tick, lastTime_);
    // Room for the longest case: five bytes of delta time, a status and two data bytes.
    uint8_t bytes[8];
    size_t n = PutVlq(bytes, DeltaSince(lastTime_, time));
    if (status != runningStatus_) bytes[n++] = status;
    bytes[n++] = data1;
    if (DataBytes(status) == 2) bytes[n++] = data2;
    if (!Reserve(n)) return false;
    Put(bytes, n);
    lastTime_ = time;
    runningStatus_ = status;
    wroteAny_ = true;
    const uint8_t type = status & 0xF0;
    // Note-offs, also those sent as velocity 0, are not counted, so a note counts once.
    if (status >= 0xA0 || (type == 0x90 && data2 > 0)) ++events_;
    writtenSeen_.store(written_, std::memory_order_release);
    return true;
}

// Needs at least one byte. A leading F0 goes into the head and is left out of the length: F0 01 02
// F7 is stored as F0 03 01 02 F7, while data without it follows an F7 and its full length.
bool RecordStream::WriteSysex(const uint8_t* data, size_t size, int64_t tick,
                              uint32_t& offset) noexcept {
    const bool f0 = data[0] == 0xF0;
    const uint8_t* payload = f0 ? data + 1 : data;
    const size_t length = f0 ? size - 1 : size;
    const int64_t time = std::max(tick, lastTime_);
    uint8_t delta[5];
    const size_t deltaBytes = PutVlq(delta, DeltaSince(lastTime_, time));
    uint8_t head[6];
    head[0] = f0 ? 0xF0 : 0xF7;
    const size_t headBytes = 1 + PutVlq(head + 1, static_cast<uint32_t>(length));
    if (!Reserve(deltaBytes + headBytes + length)) return false;
    Put(delta, deltaBytes);
    // Taken after the delta time, whose last byte may have switched buffers; the offset then
    // counts from the start of the new one.
    offset = written_;
    Put(head, headBytes);
    Put(payload, length);
    lastTime_ = time;
    // Standard MIDI File readers cancel running status at a system-exclusive event, so the next
    // channel message repeats its status byte.
    runningStatus_ = 0;
    wroteAny_ = true;
    ++events_;
    writtenSeen_.store(written_, std::memory_order_release);
    return true;
}

// A take without events stays empty, without even an end of track.
void RecordStream::Finish() noexcept {
    // The reserve always leaves room for it.
    if (wroteAny_) Put(kEndOfTrack, kEndOfTrackBytes);
    writtenSeen_.store(written_, std::memory_order_release);
    state_.store(StreamState::Finished, std::memory_order_release);
}

}  // namespace tb
