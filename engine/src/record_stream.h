#pragma once
// One record stream: recorded events written as a Standard MIDI File track body (delta time,
// event; running status) into the client's lent buffers, the filled ones handed back one by one.
// The timer side writes the stream while it records; client calls arm it, offer spares, take
// filled buffers back and release it, meeting the timer side only through the atomics below.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tonebus.h"

namespace tb {

enum class StreamState : int {
    Inactive,   // no buffer (before X19, after X16)
    Armed,      // X19 lent a buffer; nothing is recorded before X45
    Recording,  // the timer side writes it
    Finished,   // end of track written at the stop; waits for X16
};

class RecordStream {
  public:
    explicit RecordStream(int16_t id) : id_(id) {}
    int16_t Id() const noexcept { return id_; }
    StreamState State() const noexcept { return state_.load(std::memory_order_acquire); }

    // Client side while inactive: locks the buffer and starts an empty take.
    void Arm(TbBlock buffer) noexcept;
    // Client side: an armed stream records from now on.
    void StartRecording() noexcept;
    // Client side (X36): false with the error code set.
    bool OfferSpare(TbBlock spare) noexcept;
    // Client side: the buffer the timer side filled and switched away from, unlocked, if its
    // hand-over is still due; the stream then takes a new spare.
    bool TakeFilled(TbBlock& filled, uint32_t& bytes) noexcept;
    // Client side while not recording: unlocks every buffer and goes inactive.
    void Release() noexcept;
    // Either side: bytes in the current buffer, as X37 and MsgRecordEnded report them.
    uint32_t BytesInBuffer() const noexcept { return writtenSeen_.load(std::memory_order_acquire); }
    // Either side: the code of input the take lost (0 when none).
    uint16_t LostCode() const noexcept { return lostCode_.load(std::memory_order_acquire); }

    // Timer side while recording. `tick` is the event's song position; an event never goes
    // before the one recorded last. false: the event did not fit and the take is truncated.
    bool WriteShort(uint32_t message, int64_t tick) noexcept;
    // `offset` receives where the F0 or F7 went in the buffer that holds it.
    bool WriteSysex(const uint8_t* data, size_t size, int64_t tick, uint32_t& offset) noexcept;
    uint16_t Events() const noexcept { return events_; }
    // Input that belongs to the take was lost: the take ends here, as when its buffers run out,
    // and keeps the code.
    void LoseInput(uint16_t code) noexcept;
    // Timer side: appends the end of track when anything was written and stops recording.
    void Finish() noexcept;

  private:
    enum SpareState : int { kNoSpare, kSpareWaiting, kHandOverDue };

    bool Reserve(size_t bytes) noexcept;
    void Truncate() noexcept;
    void Put(const uint8_t* bytes, size_t size) noexcept;
    void SwitchToSpare() noexcept;

    const int16_t id_;
    std::atomic<StreamState> state_{StreamState::Inactive};

    // Written by the client while the stream is not recording, then by the timer side.
    TbBlock buffer_{};
    uint32_t written_ = 0;
    uint32_t left_ = 0;
    int64_t lastTime_ = 0;
    uint16_t events_ = 0;
    uint8_t runningStatus_ = 0;
    bool wroteAny_ = false;
    bool truncated_ = false;
    std::atomic<uint32_t> writtenSeen_{0};
    std::atomic<uint16_t> lostCode_{0};

    // kNoSpare → (X36) kSpareWaiting → (the timer side switches to it) kHandOverDue → (the
    // client takes `filled_` back) kNoSpare. Each side moves the state only out of its own
    // states, publishing the buffers with it.
    std::atomic<int> spareState_{kNoSpare};
    TbBlock spare_{};
    TbBlock filled_{};
    uint32_t filledBytes_ = 0;
};

}  // namespace tb
