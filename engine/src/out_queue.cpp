#include "engine/src/out_queue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "engine/src/engine_state.h"
#include "engine/src/options.h"
#include "engine/src/resident.h"
#include "engine/src/ring.h"
#include "engine/src/timer.h"

namespace tb {

namespace {

struct OutMessage {
    uint8_t port = 0;
    ClientLong* block = nullptr;  // a client's system-exclusive message instead of `message`
    uint32_t message = 0;
    Nanos due = 0;
    bool now = false;  // thru: sounds at once, ahead of what the device holds
};

constexpr size_t kQueueSlots = 128;

// The tick's own queue: only the timer side touches it, so it needs no atomics. It holds as
// many messages as the client ring.
LocalRing<OutMessage, kQueueSlots - 1> tickQueue;
Ring<OutMessage, kQueueSlots> clientRing;
// Lets client calls see whether the timer side still holds messages they queued.
std::atomic<bool> tickQueueBusy{false};
// How many messages the tick's queue holds, published by the timer side so that client calls keep
// the two queues together within the tick queue's own limit.
std::atomic<size_t> tickQueued{0};
constexpr size_t kWaitingLimit = kQueueSlots - 1;
// How long a client call waits for a slow device to take what it queued.
constexpr int kDrainWaitMs = 500;

bool ClientRoom() {
    return clientRing.Size() + tickQueued.load(std::memory_order_relaxed) < kWaitingLimit;
}

// Counts the messages the timer side has handed to the devices, so that a client waiting for
// them can tell a slow device from one that takes nothing at all.
std::atomic<uint64_t> handedOver{0};

// Client side: how long the devices have taken nothing while client messages waited for them.
// The time runs on across the calls of a burst, whether they wait for room or for the output to
// drain, so that once the devices have taken nothing for kStallMs the rest of the burst gives up
// at once instead of waiting in turn.
class StallWatch {
  public:
    static constexpr int kStallMs = 2000;

    // Milliseconds a wait may still take before the devices count as stalled; 0 once they do.
    int Left() {
        const uint64_t count = handedOver.load(std::memory_order_acquire);
        const int64_t now = NowMs();
        if (count != count_) {
            count_ = count;
            since_ = now;
        }
        return static_cast<int>(std::max<int64_t>(0, kStallMs - (now - since_)));
    }
    // The devices took everything: the next wait starts afresh.
    void Clear() { count_ = UINT64_MAX; }

  private:
    uint64_t count_ = UINT64_MAX;
    int64_t since_ = 0;
};
StallWatch stall;

// Client side: true once the rings have room for one more message; false, with code 17, when the
// devices took nothing for a while.
bool WaitForRoom() {
    while (!ClientRoom()) {
        const int left = stall.Left();
        if (left == 0) {
            SetLastError(kErrTooMuchData);
            return false;
        }
        const uint64_t before = handedOver.load(std::memory_order_acquire);
        WaitForTimerWork(
            [&] { return ClientRoom() || handedOver.load(std::memory_order_acquire) != before; },
            left);
    }
    return true;
}

bool Drained() {
    return clientRing.Empty() && !tickQueueBusy.load(std::memory_order_acquire);
}

// The tick reads these with seq_cst so that RetractOutputs, which clears them with seq_cst and
// then waits for the timer thread to leave its work, never races with a send in progress.
std::array<std::atomic<OutputDevice*>, kMaxPorts> outputs{};
std::atomic<int> openOutputs{0};
// Timer side: the latest due time handed to each device, and queued for it by the tick.
std::array<Nanos, kMaxPorts> lastDue{};
std::array<Nanos, kMaxPorts> queuedDue{};

struct LongBuffer {
    // 0 free, 1 held by the timer side or the device.
    std::atomic<int> state{0};
    std::vector<uint8_t> bytes;
};
std::array<std::array<LongBuffer, kLongBufferLimit>, kMaxPorts> longBuffers;
int longBufferCount = 0;  // written while idle only, before the tick may read it
int longBufferSize = 0;

void LongDone(void* context) {
    static_cast<LongBuffer*>(context)->state.store(0, std::memory_order_release);
}

// One client call waits at a time (they are serialised); the rest of the pool holds the
// copies of messages whose device has not finished with them yet when their caller gave up.
constexpr size_t kClientLongs = 8;
std::array<ClientLong, kClientLongs> clientLongs;

void ClientLongDone(void* context) {
    static_cast<ClientLong*>(context)->state.store(ClientLong::kDone, std::memory_order_release);
}

// Device due times never go backwards: a message queued later never sounds before one queued
// earlier on the same port, so silencing always follows what it silences.
Nanos MonotonicDue(int port, Nanos wanted) {
    const Nanos due = std::max({wanted, lastDue[port], queuedDue[port]});
    lastDue[port] = due;
    queuedDue[port] = due;
    return due;
}

void FreeBufferOf(const OutMessage& m) {
    if (m.block) m.block->state.store(ClientLong::kDone, std::memory_order_release);
}

// true when it left (or can never leave, or its caller gave up on it, and it was dropped).
bool SendClientLong(OutputDevice* device, const OutMessage& m) noexcept {
    ClientLong& block = *m.block;
    if (!device || block.abandoned.load(std::memory_order_acquire)) {
        block.state.store(ClientLong::kDone, std::memory_order_release);
        return true;
    }
    const Nanos due = std::max(m.due, lastDue[m.port]);
    block.state.store(ClientLong::kHeld, std::memory_order_relaxed);
    if (!device->SendLong(block.bytes.data(), block.bytes.size(), due, ClientLongDone, &block)) {
        block.state.store(ClientLong::kQueued, std::memory_order_relaxed);
        return false;
    }
    lastDue[m.port] = due;
    return true;
}

// true when the message left (or can never leave and was dropped).
bool SendOne(const OutMessage& m) noexcept {
    OutputDevice* device = outputs[m.port].load(std::memory_order_seq_cst);
    if (m.block) return SendClientLong(device, m);
    if (!device) return true;
    if (m.now) return device->SendNow(m.message);
    const Nanos due = std::max(m.due, lastDue[m.port]);
    if (!device->Send(m.message, due)) return false;
    lastDue[m.port] = due;
    return true;
}

void MoveClientMessages() noexcept {
    OutMessage m;
    while (!tickQueue.Full() && clientRing.Pop(m)) tickQueue.Push(m);
}

bool FlushQueue() noexcept {
    MoveClientMessages();
    uint64_t sent = 0;
    while (!tickQueue.Empty()) {
        if (!SendOne(tickQueue.Front())) break;
        tickQueue.Pop();
        ++sent;
        if (tickQueue.Empty()) MoveClientMessages();
    }
    if (sent > 0) handedOver.fetch_add(sent, std::memory_order_release);
    const bool empty = tickQueue.Empty();
    tickQueued.store(tickQueue.Size(), std::memory_order_relaxed);
    // Release: a client that sees the queue idle also sees the ring slots we consumed.
    tickQueueBusy.store(!empty, std::memory_order_release);
    return empty;
}

// The tick's own message into the queue, which the caller has found not full.
void PushFromTick(const OutMessage& m) noexcept {
    tickQueue.Push(m);
    tickQueueBusy.store(true, std::memory_order_relaxed);
    tickQueued.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Nanos QueueFromTick(int port, uint32_t message, Nanos due) noexcept {
    if (tickQueue.Full()) {
        SetLastError(kErrTooMuchData);
        return kNever;
    }
    const Nanos placed = std::max({due, lastDue[port], queuedDue[port]});
    queuedDue[port] = placed;
    PushFromTick(OutMessage{static_cast<uint8_t>(port), nullptr, message, placed});
    return placed;
}

bool QueueThruFromTick(int port, uint32_t message, Nanos stamp) noexcept {
    if (tickQueue.Full()) {
        SetLastError(kErrTooMuchData);
        return false;
    }
    PushFromTick(OutMessage{static_cast<uint8_t>(port), nullptr, message, stamp, true});
    return true;
}

bool FlushFromTick(Nanos) noexcept {
    return FlushQueue();
}

void RetryOutputFromTimer(Nanos) noexcept {
    if (!tickQueue.Empty() || !clientRing.Empty()) FlushQueue();
}

void DropFromTick(Nanos cut) noexcept {
    // Still waiting here means a device refused it; it goes like what the devices drop.
    for (size_t left = tickQueue.Size(); left > 0; --left) {
        const OutMessage m = tickQueue.Front();
        tickQueue.Pop();
        if (m.due >= cut) {
            FreeBufferOf(m);
            continue;
        }
        tickQueue.Push(m);
    }
    tickQueued.store(tickQueue.Size(), std::memory_order_relaxed);
    for (int p = 0; p < kMaxPorts; ++p) {
        if (OutputDevice* device = outputs[p].load(std::memory_order_seq_cst)) {
            device->DropPending(cut);
        }
        lastDue[p] = std::min(lastDue[p], cut);
        queuedDue[p] = std::min(queuedDue[p], cut);
    }
}

bool OutputWaiting() noexcept {
    return !tickQueue.Empty() || !clientRing.Empty();
}

LongResult SendLongFromTick(int port, const uint8_t* data, uint32_t length, bool beganWithF0,
                            Nanos wanted) noexcept {
    const uint32_t total = length + (beganWithF0 ? 1 : 0);
    if (static_cast<int64_t>(length) > static_cast<int64_t>(longBufferSize) - 1) {
        SetLastError(kErrSysexTooLong);
        return LongResult::Sent;
    }
    OutputDevice* device = outputs[port].load(std::memory_order_seq_cst);
    if (!device || longBufferCount == 0) return LongResult::Sent;
    for (int i = 0; i < longBufferCount; ++i) {
        LongBuffer& buffer = longBuffers[port][i];
        int expected = 0;
        if (!buffer.state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) continue;
        // A buffer a device still held when the buffers were last made keeps its old size.
        if (buffer.bytes.size() < total) {
            buffer.state.store(0, std::memory_order_release);
            continue;
        }
        uint8_t* out = buffer.bytes.data();
        if (beganWithF0) *out++ = 0xF0;
        std::memcpy(out, data, length);
        const Nanos due = MonotonicDue(port, wanted);
        if (!device->SendLong(buffer.bytes.data(), total, due, LongDone, &buffer)) {
            buffer.state.store(0, std::memory_order_release);
            return LongResult::Wait;
        }
        return LongResult::Sent;
    }
    return LongResult::Wait;
}

bool QueueFromClient(int port, uint32_t message) {
    if (port < 0 || port >= kMaxPorts) return true;
    if (!WaitForRoom()) return false;
    if (!clientRing.Push(OutMessage{static_cast<uint8_t>(port), nullptr, message, NowNs()})) {
        SetLastError(kErrTooMuchData);
        return false;
    }
    if (VirtualClock() && !PlaybackTimerRunning()) {
        FlushQueue();
    } else {
        WakeTimerThread();
    }
    return true;
}

ClientLong* AcquireClientLong() {
    ClientLong* free = nullptr;
    for (ClientLong& header : clientLongs) {
        const int state = header.state.load(std::memory_order_acquire);
        if (state == ClientLong::kDone && header.abandoned.load(std::memory_order_relaxed)) {
            FinishClientLong(header);
        }
        if (!free && header.state.load(std::memory_order_relaxed) == ClientLong::kFree) {
            free = &header;
        }
    }
    return free;
}

bool QueueLongFromClient(int port, ClientLong& header) {
    if (port < 0 || port >= kMaxPorts) return false;
    header.abandoned.store(false, std::memory_order_relaxed);
    header.state.store(ClientLong::kQueued, std::memory_order_relaxed);
    // The ring's release publishes the bytes to the timer side.
    if (!ClientRoom() ||
        !clientRing.Push(OutMessage{static_cast<uint8_t>(port), &header, 0, NowNs()})) {
        header.state.store(ClientLong::kDone, std::memory_order_relaxed);
        SetLastError(kErrTooMuchData);
        return false;
    }
    if (VirtualClock() && !PlaybackTimerRunning()) {
        FlushQueue();
    } else {
        WakeTimerThread();
    }
    return true;
}

void FinishClientLong(ClientLong& header) {
    const int state = header.state.load(std::memory_order_acquire);
    if (state == ClientLong::kQueued || state == ClientLong::kHeld) {
        header.abandoned.store(true, std::memory_order_release);
        return;
    }
    std::vector<uint8_t>().swap(header.bytes);
    header.abandoned.store(false, std::memory_order_relaxed);
    header.state.store(ClientLong::kFree, std::memory_order_relaxed);
}

void LongHeaderDone(const void* header) noexcept {
    for (ClientLong& block : clientLongs) {
        if (&block != header) continue;
        int expected = ClientLong::kHeld;
        block.state.compare_exchange_strong(expected, ClientLong::kDone, std::memory_order_acq_rel);
        return;
    }
    for (auto& port : longBuffers) {
        for (LongBuffer& buffer : port) {
            if (&buffer != header) continue;
            int expected = 1;
            buffer.state.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
            return;
        }
    }
}

void WaitOutputDrained() {
    // Under the virtual clock the test's own thread does the timer work, after the call.
    const int bound = VirtualClock() ? 0 : kDrainWaitMs;
    const int64_t started = NowMs();
    for (;;) {
        if (Drained()) {
            stall.Clear();
            return;
        }
        if (bound == 0) return;
        const int64_t left = std::min<int64_t>(stall.Left(), bound - (NowMs() - started));
        if (left <= 0) return;
        const uint64_t before = handedOver.load(std::memory_order_acquire);
        WaitForTimerWork(
            [&] { return Drained() || handedOver.load(std::memory_order_acquire) != before; },
            static_cast<int>(left));
    }
}

void AllocateLongBuffers(int count, int size) {
    FreeLongBuffers();
    count = std::clamp(count, 1, kLongBufferLimit);
    for (int p = 0; p < kMaxPorts; ++p) {
        if (!outputs[p].load()) continue;
        for (int i = 0; i < count; ++i) {
            LongBuffer& buffer = longBuffers[p][i];
            // Still held by a device since the last release: its bytes must stay where they are.
            if (buffer.state.load(std::memory_order_acquire) != 0) continue;
            buffer.bytes.assign(static_cast<size_t>(size), 0);
            LockRange(buffer.bytes.data(), buffer.bytes.size());
        }
    }
    longBufferSize = size;
    longBufferCount = count;
}

void FreeLongBuffers() {
    for (auto& port : longBuffers) {
        for (auto& buffer : port) {
            // A buffer the device still holds stays allocated until the device is done with it.
            if (buffer.state.load(std::memory_order_acquire) != 0) continue;
            UnlockRange(buffer.bytes.data(), buffer.bytes.size());
            std::vector<uint8_t>().swap(buffer.bytes);
        }
    }
    longBufferCount = 0;
    longBufferSize = 0;
}

OutputDevice* OutputOf(int port) noexcept {
    return port >= 0 && port < kMaxPorts ? outputs[port].load(std::memory_order_seq_cst) : nullptr;
}

int OpenOutputCount() noexcept {
    return openOutputs.load(std::memory_order_acquire);
}

void ResetDueTimes() noexcept {
    lastDue.fill(0);
    queuedDue.fill(0);
}

// Every per-purpose port designates port 0 whenever the set of open ports changes.
void ResetPurposePorts() {
    Options& o = Opt();
    o.metronomePort = 0;
    o.immediatePort = 0;
    o.clockPort = 0;
    o.thruPort = 0;
    o.sysexPort = 0;
}

void PublishOutputs() {
    int open = 0;
    for (int p = 0; p < kMaxPorts; ++p) {
        OutputDevice* device = Devices().ports[p].device.get();
        outputs[p].store(device, std::memory_order_seq_cst);
        if (device) open = p + 1;
    }
    openOutputs.store(open, std::memory_order_release);
    ResetPurposePorts();
}

void RetractOutputs() {
    openOutputs.store(0, std::memory_order_release);
    for (auto& output : outputs) output.store(nullptr, std::memory_order_seq_cst);
    QuiesceTimerThread();
    ResetPurposePorts();
}

void FlushPendingOutput() {
    WaitOutputDrained();
}

}  // namespace tb
