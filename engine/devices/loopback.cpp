/*
 * Keeps what is sent to two in-memory outputs so that tests can read it back, and lets tests feed
 * one input. The devices hold little themselves: outputs write into the global recordings by
 * index, and the input sets a global sink pointer, so the exported C functions reach the same
 * state without a device handle. Messages flow from Send, SendNow or SendLong into a Recording,
 * and out through TbTestLoopbackRead and TbTestLoopbackLongData. Other exported functions alter
 * how an output answers: refusing, holding long messages, reporting a lead or marking programs
 * uncachable. Records outlive the device, so they stay readable after closing and accumulate
 * across reopening until cleared.
 */
#include "engine/devices/loopback.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/include/tonebus_test.h"

namespace tb {

namespace {

constexpr size_t kOutputs = 2;
constexpr size_t kRecordCapacity = 1 << 16;
constexpr size_t kLongCapacity = 1 << 20;

// A system-exclusive message the output has not yet reported done (while holding them).
struct HeldLong {
    // 0 free, 1 held, 2 being released; the timer side fills a free slot and publishes it.
    std::atomic<int> state{0};
    void (*done)(void*) = nullptr;
    void* context = nullptr;
};
constexpr size_t kHeldLongs = 64;

// One sent message, with due in nanoseconds. A short message has length 0 and its value in
// message; a long one has message 0 and its bytes at longOffset in longBytes.
struct Recorded {
    Nanos due = 0;
    uint32_t message = 0;
    uint32_t length = 0;
    uint32_t longOffset = 0;
    int64_t sentAt = 0;  // engine milliseconds
};

// What one output has been sent. Written on the tick thread, read by tests on theirs: a record
// is complete before the count that covers it is published (release/acquire).
struct Recording {
    std::vector<Recorded> records;
    std::vector<uint8_t> longBytes;
    std::atomic<size_t> count{0};
    // Bytes of longBytes already taken. DropFrom leaves this as it is, so a dropped dump keeps its
    // space until TbTestLoopbackClear rewinds it.
    size_t longUsed = 0;
    std::atomic<bool> refuse{false};
    std::atomic<bool> holdLong{false};
    std::array<HeldLong, kHeldLongs> held;
    std::atomic<bool> open{false};
    std::atomic<Nanos> lead{0};

    // Sizes both buffers on the first open, so that Add and SendLong never allocate while sending.
    // Later opens find them sized and keep the earlier records.
    void Prepare() {
        if (records.empty()) {
            records.resize(kRecordCapacity);
            longBytes.resize(kLongCapacity);
        }
    }
    bool Add(const Recorded& r) noexcept {
        const size_t n = count.load(std::memory_order_relaxed);
        // Returning true makes an overflow look like success to the sender; false is kept for a
        // refusing output.
        if (n >= records.size()) return true;  // full: later messages are not kept
        records[n] = r;
        records[n].sentAt = TbTestNow();
        count.store(n + 1, std::memory_order_release);
        return true;
    }
    // Thru sounds at once among messages placed ahead, so what is due from `from` on need not be
    // the end of the record.
    void DropFrom(Nanos from) noexcept {
        const size_t n = count.load(std::memory_order_relaxed);
        size_t kept = 0;
        // Compacts in place and keeps the order: with dues 10, 30, 15 and from 20, the 15 moves
        // into the second place and the count becomes 2.
        for (size_t i = 0; i < n; ++i) {
            if (records[i].due < from) records[kept++] = records[i];
        }
        count.store(kept, std::memory_order_release);
    }
};

std::array<Recording, kOutputs> recordings;
std::array<std::atomic<uint16_t>, 8> uncachable{};

class LoopbackOutput final : public OutputDevice {
  public:
    explicit LoopbackOutput(size_t index) : index_(index) {
        recordings[index].Prepare();
        recordings[index].open = true;
    }
    ~LoopbackOutput() override { recordings[index_].open = false; }

    bool Send(uint32_t message, Nanos due) noexcept override {
        Recording& r = recordings[index_];
        if (r.refuse.load(std::memory_order_relaxed)) return false;
        return r.Add(Recorded{due, message, 0, 0});
    }

    bool SendNow(uint32_t message) noexcept override {
        Recording& r = recordings[index_];
        if (r.refuse.load(std::memory_order_relaxed)) return false;
        // An immediate message has no due time of its own, so it gets the engine's current
        // millisecond scaled to nanoseconds. DropFrom can then compare it with scheduled ones.
        return r.Add(Recorded{TbTestNow() * 1000000, message, 0, 0});
    }

    bool SendLong(const uint8_t* data, size_t size, Nanos due, void (*done)(void*),
                  void* context) noexcept override {
        Recording& r = recordings[index_];
        if (r.refuse.load(std::memory_order_relaxed)) return false;
        // The bytes are copied before Add publishes the count, so a reader that sees the record
        // also finds its data. A dump that does not fit leaves neither bytes nor record, yet its
        // completion is still reported or held below.
        if (r.longUsed + size <= r.longBytes.size()) {
            std::memcpy(r.longBytes.data() + r.longUsed, data, size);
            r.Add(Recorded{due, 0, static_cast<uint32_t>(size), static_cast<uint32_t>(r.longUsed)});
            r.longUsed += size;
        }
        if (r.holdLong.load(std::memory_order_relaxed) && Hold(r, done, context)) return true;
        done(context);
        return true;
    }

    void DropPending(Nanos from) noexcept override { recordings[index_].DropFrom(from); }
    Nanos Lead() const noexcept override {
        return recordings[index_].lead.load(std::memory_order_relaxed);
    }

    bool CachePatches(uint16_t* programWords, uint16_t*) override {
        if (index_ != 0) return false;
        // There is one bit per program, 16 to a word: program 37 is bit 5 of word 2. A set bit
        // zeroes that program's entry, which tells the caller it was not cached; the other entries
        // stay as they came.
        for (size_t p = 0; p < 128; ++p) {
            if (uncachable[p / 16].load() >> (p % 16) & 1) programWords[p] = 0;
        }
        return true;
    }

  private:
    // false when every slot holds one already: that message is reported done at once.
    static bool Hold(Recording& r, void (*done)(void*), void* context) noexcept {
        for (HeldLong& slot : r.held) {
            // Acquire pairs with the release store of 0 in TbTestLoopbackReleaseLong, so the slot
            // is refilled only after the previous callback has returned.
            if (slot.state.load(std::memory_order_acquire) != 0) continue;
            slot.done = done;
            slot.context = context;
            slot.state.store(1, std::memory_order_release);
            return true;
        }
        return false;
    }

    size_t index_;
};

// Non-null while an input is open, which is also how OpenInput detects that it is in use.
std::atomic<InputSink*> inputSink{nullptr};
std::atomic<bool> inputStarted{false};

class LoopbackInput final : public InputDevice {
  public:
    explicit LoopbackInput(InputSink* sink) { inputSink = sink; }
    ~LoopbackInput() override {
        inputStarted = false;
        inputSink = nullptr;
    }
    void Start() override { inputStarted = true; }
    void Stop() override { inputStarted = false; }
};

class LoopbackBackendImpl final : public Backend {
  public:
    void ListOutputs(std::vector<DeviceDesc>& out) override {
        out.push_back({"Tonebus Loopback A", true});
        out.push_back({"Tonebus Loopback B", false});
    }
    void ListInputs(std::vector<DeviceDesc>& out) override {
        out.push_back({"Tonebus Loopback In", false});
    }
    OpenError OpenOutput(size_t index, std::unique_ptr<OutputDevice>& device) override {
        if (index >= kOutputs) return OpenError::Vanished;
        if (recordings[index].open) return OpenError::InUse;
        device = std::make_unique<LoopbackOutput>(index);
        return OpenError::None;
    }
    OpenError OpenInput(size_t index, InputSink* sink,
                        std::unique_ptr<InputDevice>& device) override {
        if (index != 0) return OpenError::Vanished;
        if (inputSink.load()) return OpenError::InUse;
        device = std::make_unique<LoopbackInput>(sink);
        return OpenError::None;
    }
};

}  // namespace

bool LoopbackEnabled() {
    // The environment is read once, on the first call; changing the variable later has no effect.
    // Only the exact value 1 enables the loopback.
    static const bool enabled = [] {
        const char* value = std::getenv("CX_TONEBUS_LOOPBACK");
        return value && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

Backend& LoopbackBackend() {
    static LoopbackBackendImpl backend;
    return backend;
}

std::atomic<LossListener*> lossListener{nullptr};

void WatchLoopbackLoss(LossListener* listener) {
    lossListener.store(listener, std::memory_order_release);
}

}  // namespace tb

extern "C" {

TB_EXPORT size_t TbTestLoopbackRead(int16_t output, TbSentMessage* out, size_t capacity) {
    if (output < 0 || static_cast<size_t>(output) >= tb::kOutputs) return 0;
    const tb::Recording& r = tb::recordings[output];
    const size_t n = r.count.load(std::memory_order_acquire);
    // A null out asks for the number of records, so a caller can size its array first.
    if (!out) return n;
    const size_t copied = n < capacity ? n : capacity;
    for (size_t i = 0; i < copied; ++i) {
        const tb::Recorded& rec = r.records[i];
        // The first field is due in whole milliseconds, cut off rather than rounded: 1999999 ns
        // gives 1. The exact nanoseconds follow in the same entry.
        out[i] = TbSentMessage{rec.due / 1000000, rec.message, rec.length, rec.due, rec.sentAt};
    }
    return copied;
}

// Uses the same index as TbTestLoopbackRead. The return value is the full length even when less
// was copied: 300 bytes with a capacity of 100 copies 100 and returns 300. A short message returns
// 0.
TB_EXPORT size_t TbTestLoopbackLongData(int16_t output, size_t index, uint8_t* out,
                                        size_t capacity) {
    if (output < 0 || static_cast<size_t>(output) >= tb::kOutputs) return 0;
    const tb::Recording& r = tb::recordings[output];
    if (index >= r.count.load(std::memory_order_acquire)) return 0;
    const tb::Recorded& rec = r.records[index];
    const size_t n = rec.length < capacity ? rec.length : capacity;
    if (out && n) std::memcpy(out, r.longBytes.data() + rec.longOffset, n);
    return rec.length;
}

// Rewinds the counters and keeps the buffers. Held messages and the refuse, hold and lead settings
// are untouched.
TB_EXPORT void TbTestLoopbackClear(void) {
    for (auto& r : tb::recordings) {
        r.count.store(0, std::memory_order_release);
        r.longUsed = 0;
    }
}

TB_EXPORT void TbTestLoopbackRefuse(int16_t output, bool refuse) {
    if (output >= 0 && static_cast<size_t>(output) < tb::kOutputs) {
        tb::recordings[output].refuse = refuse;
    }
}

// Turning this off affects later messages; those already held wait for TbTestLoopbackReleaseLong.
TB_EXPORT void TbTestLoopbackHoldLong(int16_t output, bool hold) {
    if (output >= 0 && static_cast<size_t>(output) < tb::kOutputs) {
        tb::recordings[output].holdLong = hold;
    }
}

TB_EXPORT void TbTestLoopbackReleaseLong(int16_t output) {
    if (output < 0 || static_cast<size_t>(output) >= tb::kOutputs) return;
    for (tb::HeldLong& slot : tb::recordings[output].held) {
        int expected = 1;
        // Moving from 1 to 2 claims the slot, so two callers cannot run the same callback. It
        // becomes free only after done returns, so a long message sent from inside done has to
        // take another slot.
        if (!slot.state.compare_exchange_strong(expected, 2, std::memory_order_acquire)) continue;
        slot.done(slot.context);
        slot.state.store(0, std::memory_order_release);
    }
}

TB_EXPORT void TbTestLoopbackLead(int16_t output, uint32_t milliseconds) {
    if (output >= 0 && static_cast<size_t>(output) < tb::kOutputs) {
        // Widened before multiplying, since 5000 ms is 5000000000 ns, more than 32 bits hold.
        tb::recordings[output].lead = tb::Nanos{milliseconds} * 1000000;
    }
}

// Replaces the whole set; a null pointer makes every program cachable again.
TB_EXPORT void TbTestLoopbackUncachable(const uint16_t programWords[8]) {
    for (size_t i = 0; i < 8; ++i) tb::uncachable[i] = programWords ? programWords[i] : 0;
}

// Passes what on unchanged and closes nothing here. Without a listener it does nothing.
TB_EXPORT void TbTestLoopbackLose(uint16_t what) {
    if (tb::LossListener* listener = tb::lossListener.load(std::memory_order_acquire)) {
        listener->OnDevicesLost(what);
    }
}

TB_EXPORT void TbTestLoopbackFeed(uint32_t message) {
    tb::InputSink* sink = tb::inputSink.load();
    // Input that arrives before Start or after Stop is discarded, not queued.
    if (sink && tb::inputStarted.load()) sink->OnShortMessage(message, TbTestNow() * 1000000);
    // The engine handles it at once, as its timer thread would on being woken.
    TbTestAdvance(0);
}

TB_EXPORT void TbTestLoopbackFeedLong(const uint8_t* data, size_t size) {
    tb::InputSink* sink = tb::inputSink.load();
    if (sink && tb::inputStarted.load() && data) {
        sink->OnLongMessage(data, size, TbTestNow() * 1000000);
    }
    TbTestAdvance(0);
}

}  // extern "C"
