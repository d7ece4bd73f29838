// The engine's input sink and the timer side's handling of what arrives: system messages here,
// channel messages, system exclusive, synchronisation and raw receive in their own files.
#include "engine/src/input.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "engine/src/engine_state.h"
#include "engine/src/lifecycle.h"
#include "engine/src/notify.h"
#include "engine/src/options.h"
#include "engine/src/out_queue.h"
#include "engine/src/record.h"
#include "engine/src/ring.h"
#include "engine/src/timer.h"
#include "tonebus.h"

namespace tb {

namespace {

struct InputItem {
    uint32_t message = 0;    // a short message; 0 for long data
    int8_t buffer = -1;      // long data: the input buffer holding it
    uint32_t length = 0;     // long data: its byte count
    Nanos stamp = 0;
};

// Several seconds of a full-rate MIDI stream, so that even a timer thread held up for a moment
// loses nothing.
Ring<InputItem, 16384> inputRing;

// Free (0), being filled or waiting (1). The producer claims a free one; the timer side frees it
// once handled.
struct InputBuffer {
    std::atomic<int> state{0};
    std::array<uint8_t, kInputBufferBytes> bytes{};
};
std::array<InputBuffer, kLongBufferLimit> inputBuffers;
std::atomic<bool> buffersQueued{false};

// Counts of items pushed and handled, for WaitInputHandled.
std::atomic<uint64_t> pushed{0};
std::atomic<uint64_t> handled{0};

bool Push(const InputItem& item) noexcept {
    if (!inputRing.Push(item)) {
        SetLastError(kErrTooMuchData);
        return false;
    }
    pushed.fetch_add(1, std::memory_order_release);
    WakeTimerThread();
    return true;
}

class EngineInput final : public InputSink {
  public:
    void OnShortMessage(uint32_t message, Nanos stamp) noexcept override {
        if ((message & 0x80) == 0) return;
        Push(InputItem{message, -1, 0, stamp});
    }

    void OnLongMessage(const uint8_t* data, size_t size, Nanos stamp) noexcept override {
        if (!buffersQueued.load(std::memory_order_acquire)) return;
        const Options& o = Opt();
        const size_t count = static_cast<size_t>(std::clamp(o.inputBufferCount, 1, kLongBufferLimit));
        const size_t piece = static_cast<size_t>(std::clamp<int>(o.inputBufferSize, 1,
                                                                 kInputBufferBytes));
        while (size > 0) {
            const size_t n = std::min(size, piece);
            size_t i = 0;
            for (; i < count; ++i) {
                int expected = 0;
                if (inputBuffers[i].state.compare_exchange_strong(expected, 1,
                                                                  std::memory_order_acquire)) {
                    break;
                }
            }
            // Every buffer still waits for the timer side: the device has nowhere to put the
            // rest, as with a device whose queued buffers have all been filled. The client
            // learns of it from the code.
            if (i == count) {
                SetLastError(kErrSysexTooLong);
                return;
            }
            std::memcpy(inputBuffers[i].bytes.data(), data, n);
            if (!Push(InputItem{0, static_cast<int8_t>(i), static_cast<uint32_t>(n), stamp})) {
                inputBuffers[i].state.store(0, std::memory_order_release);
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
    if (item.buffer >= 0) {
        InputBuffer& buffer = inputBuffers[static_cast<size_t>(item.buffer)];
        if (!RawLongInput(buffer.bytes.data(), item.length)) {
            SysexInput(buffer.bytes.data(), item.length, item.stamp);
        }
        buffer.state.store(0, std::memory_order_release);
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
    while (inputRing.Pop(item)) {
        HandleItem(item);
        handled.fetch_add(1, std::memory_order_release);
        any = true;
    }
    if (HandleRecordRequests(now)) any = true;
    // Thru goes out now, not at the next tick.
    if (any) FlushFromTick(now);
}

void QueueInputBuffers(bool on) noexcept {
    buffersQueued.store(on, std::memory_order_release);
}

void WaitInputHandled() {
    const uint64_t target = pushed.load(std::memory_order_acquire);
    // Under the virtual clock the caller is the timer side's thread.
    if (VirtualClock()) {
        AdvanceVirtualClock(0);
        return;
    }
    WaitForTimerWork([&] { return handled.load(std::memory_order_acquire) >= target; }, 500);
}

}  // namespace tb

extern "C" TB_EXPORT void X91(uint32_t message, int64_t stamp) {
    tb::EngineInputSink()->OnShortMessage(message, stamp);
}
