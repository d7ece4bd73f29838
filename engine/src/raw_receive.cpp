// Raw receive ("UART mode"): every byte the input delivers goes into one client buffer, and
// nothing else happens with what arrives (no thru, recording, synchronisation or reports). The
// timer side writes the buffer; the client reads it only after X25, which returns once the timer
// side has stored everything received before the call and has let go of the buffer.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/src/engine_state.h"
#include "engine/src/input.h"
#include "engine/src/lifecycle.h"
#include "engine/src/notify.h"
#include "engine/src/resident.h"
#include "engine/src/scheduler.h"
#include "engine/src/timer.h"
#include "engine/src/track_reader.h"
#include "engine/src/windows.h"
#include "tonebus.h"

namespace tb {

namespace {

// Set by client calls while the timer side does not store (`active` off), read by the timer side
// once it sees `active` on.
TbBlock rawBlock{};
// seq_cst, so that X25, having switched it off, can tell from the timer thread's busy flag when
// no handler that still saw it on is running.
std::atomic<bool> active{false};
// The stored bytes, which are also the write position. Written by the timer side while active,
// reset by X44 before it switches on.
std::atomic<int32_t> rawCount{0};
// The code of input lost while active (0 when none): X25 then fails with it, since the client
// could not tell from the count that bytes are missing. Set by the timer side, reset by X44.
std::atomic<uint16_t> lostCode{0};

// Bytes a short message takes: the status byte and its data bytes.
size_t ShortLength(uint32_t status) noexcept {
    if (status >= 0xF0) {
        if (status == 0xF2) return 3;
        return status == 0xF1 || status == 0xF3 ? 2 : 1;
    }
    return 1 + static_cast<size_t>(DataBytes(static_cast<uint8_t>(status)));
}

// What does not fit before the end of the buffer is dropped; the client learns of it by
// comparing the count with its buffer's size.
void Store(const uint8_t* data, size_t size) noexcept {
    const auto at = static_cast<size_t>(rawCount.load(std::memory_order_relaxed));
    const size_t room = rawBlock.size > at ? rawBlock.size - at : 0;
    const size_t n = std::min(size, room);
    if (n == 0) return;
    std::memcpy(static_cast<uint8_t*>(rawBlock.data) + at, data, n);
    rawCount.store(static_cast<int32_t>(at + n), std::memory_order_release);
}

int16_t StartRawReceive(TbBlock buffer) {
    if (!CheckOwner() || !CheckNotRaw()) return 0;
    if (!Sched().idle.load(std::memory_order_acquire)) {
        SetLastError(kErrUartMode);
        return 0;
    }
    if (!QueuedDelivery() && !WindowExists(ClientWindow())) {
        SetLastError(kErrInvalid);
        return 0;
    }
    if (!buffer.data) {
        // No buffer: the input is only kept from everything else.
        rawBlock = {};
    } else {
        if (!HasInput()) {
            SetLastError(kErrNeedsInput);
            return 0;
        }
        if (!PrepareInputStore()) return 0;
        rawCount.store(0, std::memory_order_relaxed);
        lostCode.store(0, std::memory_order_relaxed);
        LockRange(buffer.data, buffer.size);
        rawBlock = buffer;
    }
    SetRawReceive(true);
    active.store(true, std::memory_order_seq_cst);
    if (buffer.data) QueueInputBuffers(true);
    return 1;
}

}  // namespace

bool RawShortInput(uint32_t message) noexcept {
    if (!active.load(std::memory_order_seq_cst)) return false;
    const uint32_t status = message & 0xFF;
    if (status < 0x80) return true;
    const uint8_t bytes[3] = {static_cast<uint8_t>(status), static_cast<uint8_t>(message >> 8),
                              static_cast<uint8_t>(message >> 16)};
    Store(bytes, ShortLength(status));
    return true;
}

bool RawLongInput(const uint8_t* data, size_t size) noexcept {
    if (!active.load(std::memory_order_seq_cst)) return false;
    Store(data, size);
    return true;
}

void RawInputLost(uint16_t code) noexcept {
    if (active.load(std::memory_order_seq_cst) && lostCode.load(std::memory_order_relaxed) == 0) {
        lostCode.store(code, std::memory_order_release);
    }
}

void ForgetRawCount() noexcept {
    if (!active.load(std::memory_order_seq_cst)) rawCount.store(0, std::memory_order_relaxed);
}

int32_t RawByteCount() noexcept {
    return rawCount.load(std::memory_order_acquire);
}

// false, with the code, when input was lost while it was on.
bool EndRawReceive() {
    if (!RawReceive()) return true;
    // Everything received before the call belongs in the buffer.
    WaitInputHandled();
    active.store(false, std::memory_order_seq_cst);
    QuiesceTimerThread();
    QueueInputBuffers(false);
    if (rawBlock.data) UnlockRange(rawBlock.data, rawBlock.size);
    rawBlock = {};
    SetRawReceive(false);
    const uint16_t code = lostCode.load(std::memory_order_acquire);
    if (code == 0) return true;
    SetLastError(code);
    return false;
}

}  // namespace tb

extern "C" {

TB_EXPORT int16_t X44(TbBlock buffer) {
    return tb::Guarded<int16_t>(0, [&] { return tb::StartRawReceive(buffer); });
}

TB_EXPORT int16_t X24(TbWindow window, TbBlock buffer) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (tb::CheckOwner() && tb::ClientWindow() == 0) tb::SetClientWindow(window);
        return tb::StartRawReceive(buffer);
    });
}

TB_EXPORT int16_t X25(void) {
    return tb::Guarded<int16_t>(0, []() -> int16_t {
        if (!tb::CheckOwner()) return 0;
        if (!tb::RawReceive()) {
            tb::SetLastError(tb::kErrNotRunning);
            return 0;
        }
        return tb::EndRawReceive() ? 1 : 0;
    });
}

}  // extern "C"
