// The engine's input sink and the timer side's handling of what arrives: system messages here,
// channel messages, system exclusive, synchronisation and raw receive in their own files.
#include "engine/src/input.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "engine/src/engine_state.h"
#include "engine/src/lifecycle.h"
#include "engine/src/notify.h"
#include "engine/src/options.h"
#include "engine/src/out_queue.h"
#include "engine/src/record.h"
#include "engine/src/resident.h"
#include "engine/src/ring.h"
#include "engine/src/timer.h"
#include "tonebus.h"

namespace tb {

namespace {

struct InputItem {
    uint32_t message = 0;  // a short message; 0 for a piece of long data
    uint32_t length = 0;   // long data: its byte count
    uint64_t offset = 0;   // long data: where it lies in the store
    uint64_t end = 0;      // long data: the store's position to give back once it is handled
    Nanos stamp = 0;
};

// Several seconds of a full-rate MIDI stream, so that even a timer thread held up for a moment
// loses nothing.
Ring<InputItem, 16384> inputRing;

// Received system exclusive waits here from the input's thread until the timer side has handled
// it: a byte ring prepared on a client thread before long input is taken, room for far more than
// the biggest bulk dump a device hands over at once. The input's thread takes room for each piece
// (whole, never wrapping round the end) and publishes it through the input ring; the timer side,
// taking the pieces in order, gives the room back.
constexpr size_t kInputStoreBytes = size_t{1} << 20;

class InputStore {
  public:
    // Client side, before long input is taken; the memory stays for the library's lifetime.
    bool Prepare() noexcept {
        if (!bytes_.empty()) return true;
        try {
            bytes_.assign(kInputStoreBytes, 0);
        } catch (...) {
            return false;
        }
        LockRange(bytes_.data(), bytes_.size());
        return true;
    }

    // Input side: room for `size` bytes, or nullptr when the timer side has not given back
    // enough yet. `offset` receives where it lies, `end` the position to give back after it.
    uint8_t* Reserve(size_t size, uint64_t& offset, uint64_t& end) noexcept {
        const size_t capacity = bytes_.size();
        if (size == 0 || size > capacity) return nullptr;
        const uint64_t head = head_.load(std::memory_order_relaxed);
        const size_t at = head % capacity;
        const uint64_t start = at + size > capacity ? head + (capacity - at) : head;
        // Acquire pairs with the timer side's release: it has read what it gave back.
        if (start + size - tail_.load(std::memory_order_acquire) > capacity) return nullptr;
        head_.store(start + size, std::memory_order_relaxed);
        offset = start % capacity;
        end = start + size;
        return bytes_.data() + offset;
    }
    // Input side: the room taken since `head` goes unused after all.
    void Unreserve(uint64_t head) noexcept { head_.store(head, std::memory_order_relaxed); }
    uint64_t Head() const noexcept { return head_.load(std::memory_order_relaxed); }

    // Timer side.
    const uint8_t* At(uint64_t offset) const noexcept { return bytes_.data() + offset; }
    void GiveBack(uint64_t end) noexcept { tail_.store(end, std::memory_order_release); }

  private:
    std::vector<uint8_t> bytes_;
    std::atomic<uint64_t> head_{0};
    std::atomic<uint64_t> tail_{0};
};
InputStore store;
std::atomic<bool> buffersQueued{false};

// Counts of items pushed and handled, for WaitInputHandled.
std::atomic<uint64_t> pushed{0};
std::atomic<uint64_t> handled{0};

// Input that could not be kept: the count of items pushed before it in bits 63..8, its code in
// 7..0; kNoLoss when none waits to be reported. The input side sets it when none waits; the timer
// side, having handled every item before it, makes the streams that take input fail and clears
// it.
constexpr uint64_t kNoLoss = UINT64_MAX;
std::atomic<uint64_t> loss{kNoLoss};

void NoteLoss(uint16_t code) noexcept {
    SetLastError(code);
    uint64_t none = kNoLoss;
    const uint64_t word = pushed.load(std::memory_order_acquire) << 8 | (code & 0xFF);
    loss.compare_exchange_strong(none, word, std::memory_order_release);
    WakeTimerThread();
}

// Timer side, with `count` items handled so far.
void ReportLossFromTimer(uint64_t count) noexcept {
    const uint64_t word = loss.load(std::memory_order_acquire);
    if (word == kNoLoss || (word >> 8) > count) return;
    const auto code = static_cast<uint16_t>(word & 0xFF);
    RawInputLost(code);
    RecordedInputLost(code);
    loss.store(kNoLoss, std::memory_order_release);
}

bool Push(const InputItem& item) noexcept {
    if (!inputRing.Push(item)) return false;
    pushed.fetch_add(1, std::memory_order_release);
    WakeTimerThread();
    return true;
}

class EngineInput final : public InputSink {
  public:
    void OnShortMessage(uint32_t message, Nanos stamp) noexcept override {
        if ((message & 0x80) == 0) return;
        if (!Push(InputItem{message, 0, 0, 0, stamp})) NoteLoss(kErrTooMuchData);
    }

    void OnLongMessage(const uint8_t* data, size_t size, Nanos stamp) noexcept override {
        if (!buffersQueued.load(std::memory_order_acquire)) return;
        // Each piece of the input-buffer size is handled as a message of its own.
        const size_t piece =
            static_cast<size_t>(std::clamp<int>(Opt().inputBufferSize, 1, kInputBufferBytes));
        while (size > 0) {
            const size_t n = std::min(size, piece);
            const uint64_t head = store.Head();
            uint64_t offset = 0;
            uint64_t end = 0;
            uint8_t* room = store.Reserve(n, offset, end);
            if (!room) {
                NoteLoss(kErrSysexTooLong);
                return;
            }
            std::memcpy(room, data, n);
            if (!Push(InputItem{0, static_cast<uint32_t>(n), offset, end, stamp})) {
                store.Unreserve(head);
                NoteLoss(kErrTooMuchData);
                return;
            }
            data += n;
            size -= n;
        }
    }
};
EngineInput engineInput;

void SystemInput(uint32_t message, Nanos stamp) noexcept {
    const Options& o = Opt();
    const uint32_t status = message & 0xFF;
    if (status >= 0xFA && o.thru.load(std::memory_order_relaxed)) {
        QueueThruFromTick(o.thruPort.load(std::memory_order_relaxed), status, stamp);
    }
    if ((o.reportMask.load(std::memory_order_relaxed) >> (status & 0x0F) & 1) == 0) {
        PostFromTick(0, TbMsgSystemMessage, 0, static_cast<intptr_t>(message));
    }
    switch (status) {
        case 0xF1:
        case 0xF2:
        case 0xF8:
        case 0xFA:
        case 0xFB:
            SyncInput(message, stamp);
            break;
        default:
            break;
    }
}

void HandleItem(const InputItem& item) noexcept {
    if (item.message == 0) {
        const uint8_t* bytes = store.At(item.offset);
        if (!RawLongInput(bytes, item.length)) SysexInput(bytes, item.length, item.stamp);
        store.GiveBack(item.end);
        return;
    }
    if (RawShortInput(item.message)) return;
    if ((item.message & 0xFF) < 0xF0) {
        ChannelInput(item.message, item.stamp);
    } else {
        SystemInput(item.message, item.stamp);
    }
}

}  // namespace

InputSink* EngineInputSink() {
    return &engineInput;
}

void ProcessInputFromTimer(Nanos now) noexcept {
    InputItem item;
    bool any = false;
    uint64_t count = handled.load(std::memory_order_relaxed);
    while (inputRing.Pop(item)) {
        ReportLossFromTimer(count);
        HandleItem(item);
        handled.store(++count, std::memory_order_release);
        any = true;
    }
    ReportLossFromTimer(count);
    if (HandleRecordRequests(now)) any = true;
    // Thru goes out now, not at the next tick.
    if (any) FlushFromTick(now);
}

bool PrepareInputStore() noexcept {
    if (store.Prepare()) return true;
    SetLastError(kErrMemory);
    return false;
}

void QueueInputBuffers(bool on) noexcept {
    // Release publishes the prepared store to the input's thread.
    buffersQueued.store(on, std::memory_order_release);
}

void WaitInputHandled() {
    const uint64_t target = pushed.load(std::memory_order_acquire);
    // Under the virtual clock the caller is the timer side's thread.
    if (VirtualClock()) {
        AdvanceVirtualClock(0);
        return;
    }
    // Input lost among what arrived is part of it: the streams have failed by the time we return.
    WaitForTimerWork(
        [&] {
            if (handled.load(std::memory_order_acquire) < target) return false;
            const uint64_t word = loss.load(std::memory_order_acquire);
            return word == kNoLoss || (word >> 8) > target;
        },
        500);
}

}  // namespace tb

extern "C" TB_EXPORT void X91(uint32_t message, int64_t stamp) {
    tb::EngineInputSink()->OnShortMessage(message, stamp);
}
