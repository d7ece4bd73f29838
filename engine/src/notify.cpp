#include "engine/src/notify.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <thread>

#include "engine/devices/device_registry.h"
#include "engine/src/engine_state.h"
#include "engine/src/options.h"
#include "engine/src/ring.h"
#include "engine/src/scheduler.h"
#include "engine/src/wakeup.h"
#include "engine/src/windows.h"

namespace tb {

namespace {

// A `target` of 0 stands for the client window, which is looked up at delivery and not when the
// entry is made.
struct Entry {
    TbWindow target = 0;
    uint16_t message = 0;  // 0 = consumed
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// PostFromTick fills it, and it is emptied only under deliveryMutex, so there is one reader at a
// time although several threads may take that part.
Ring<Entry, 1024> tickRing;
// Ordinary notifications leave this many entries of the ring free, so that ordinary traffic the
// delivery thread has not caught up with never crowds out an internal one.
constexpr size_t kInternalReserve = 64;
// Timer side: what was pushed since the delivery thread was last woken, and when that was.
bool tickPosted = false;
// Set once anything outside the Frequent kinds is posted, and kept until the next wake, so a later
// beat cannot put off an urgent entry.
bool tickPostedUrgent = false;
int64_t lastDeliveryWake = 0;
// The playing song's own notifications come in hundreds a second and only keep a display up to
// date: for them the delivery thread is woken at most this often. The rest go at once.
constexpr int64_t kDeliveryInterval = 15000000;
Wakeup deliveryWake;
std::atomic<bool> deliveryQuit{false};
std::thread deliveryThread;

// Devices gone for good, one bit per TbLost... code: a backend reports it on any thread and the
// next drain tells the client.
std::atomic<uint32_t> lostDevices{0};

class LossToClient final : public LossListener {
  public:
    void OnDevicesLost(uint16_t what) noexcept override {
        if (what >= 32) return;
        lostDevices.fetch_or(uint32_t{1} << what, std::memory_order_release);
        deliveryWake.Notify();
    }
};
LossToClient lossToClient;

std::atomic<TbWindow> clientWindow{0};
std::atomic<bool> queued{false};

// Everything below is under deliveryMutex, which client calls and the delivery thread take and
// the tick never does.
std::mutex deliveryMutex;

// A circular buffer in which one slot stays free to tell full from empty, so it holds 127 entries.
// With the tail at 127, Next gives 0.
struct NotifyQueue {
    static constexpr size_t kSlots = 128;
    std::array<Entry, kSlots> slots;
    size_t head = 0;
    size_t tail = 0;
    bool Empty() const { return head == tail; }
    bool Full() const { return (tail + 1) % kSlots == head; }
    size_t Next(size_t i) const { return (i + 1) % kSlots; }
};
NotifyQueue queue;
// What the client window receives when the queue has something to fetch. EnableQueuedDelivery
// replaces it with the client's own choice.
Entry ready{0, TbMsgQueueReady, 0, 0};
// True while a ready notification has gone out and the client has not yet drained the queue. It
// holds back further ones, so a burst of entries causes a single message.
bool outstanding = false;
// The newest beat not yet fetched, or -1 for none. With coalescing on, beats 4, 5 and 6 arriving
// before a fetch leave only 6.
int64_t keptBeat = -1;
bool followFlag = false;

// A synchronous send decided under the lock but carried out by Perform after it is released. With
// `needed` false there is nothing to send.
struct SendAction {
    bool needed = false;
    TbWindow window = 0;
    uint16_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

bool Frequent(uint16_t message) {
    return message == TbMsgBeat || message == TbMsgPlayEvent || message == TbMsgTempo ||
           message == TbMsgFollowEvent || message == TbMsgMarker;
}

bool IsInternal(const Entry& e) {
    return e.message == TbMsgEngineInternal;
}

// When the queue is full an ordinary entry is dropped and the older ones stay. The error is set in
// either case, even if an internal entry then finds a place.
void Append(const Entry& e) {
    if (!queue.Full()) {
        queue.slots[queue.tail] = e;
        queue.tail = queue.Next(queue.tail);
        return;
    }
    SetLastError(kErrTooMuchData);
    if (!IsInternal(e)) return;
    // An internal notification must not be lost: it takes a consumed slot, or else the place of
    // the oldest ordinary message.
    for (size_t i = queue.head; i != queue.tail; i = queue.Next(i)) {
        if (queue.slots[i].message == 0) {
            queue.slots[i] = e;
            return;
        }
    }
    for (size_t i = queue.head; i != queue.tail; i = queue.Next(i)) {
        if (!IsInternal(queue.slots[i])) {
            queue.slots[i] = e;
            return;
        }
    }
}

// The caller holds deliveryMutex and must pass the returned action to Perform after releasing it.
// The action is empty unless `synchronous` is set.
SendAction DeliverLocked(const Entry& e, bool synchronous) {
    // An entry with its own target is posted directly, even in queued delivery, since the queue
    // serves the client window only.
    if (e.target != 0) {
        const PostResult result = PostToWindow(e.target, e.message, e.wParam, e.lParam);
        if (result == PostResult::Gone) SetLastError(kErrNoWindow);
        if (result == PostResult::Failed) SetLastError(kErrPostFailed);
        return {};
    }
    const TbWindow window = clientWindow.load(std::memory_order_acquire);
    if (!queued.load(std::memory_order_relaxed)) {
        if (synchronous) {
            if (!WindowExists(window)) {
                SetLastError(kErrNoWindow);
                return {};
            }
            return {true, window, e.message, e.wParam, e.lParam};
        }
        const PostResult result = PostToWindow(window, e.message, e.wParam, e.lParam);
        if (result == PostResult::Gone) SetLastError(kErrNoWindow);
        if (result == PostResult::Failed) SetLastError(kErrPostFailed);
        return {};
    }
    if (e.message == TbMsgBeat && Opt().coalesceBeats.load(std::memory_order_relaxed)) {
        keptBeat = e.lParam;
    } else if (e.message == TbMsgFollowEvent) {
        followFlag = true;
    } else {
        Append(e);
    }
    if (outstanding || !WindowExists(window)) return {};
    if (synchronous) {
        // Set before the send, which happens after the lock is released: the client may fetch
        // during that send and clear the flag, and setting it afterwards would undo that.
        outstanding = true;
        return {true, window, ready.message, ready.wParam, ready.lParam};
    }
    const PostResult result = PostToWindow(window, ready.message, ready.wParam, ready.lParam);
    // Only a successful post counts as outstanding. After a failed one the next entry kept for the
    // client tries the ready notification again.
    if (result == PostResult::Posted) outstanding = true;
    if (result == PostResult::Failed) SetLastError(kErrPostFailed);
    return {};
}

void DrainTickLocked() {
    Entry e;
    while (tickRing.Pop(e)) DeliverLocked(e, false);
    // With nobody owning the engine the news waits for the next owner.
    if (clientWindow.load(std::memory_order_acquire) == 0) return;
    for (uint32_t lost = lostDevices.exchange(0, std::memory_order_acquire); lost != 0;
         lost &= lost - 1) {
        const auto what = static_cast<uintptr_t>(std::countr_zero(lost));
        DeliverLocked(Entry{0, TbMsgDeviceLost, what, 0}, false);
    }
}

void Perform(const SendAction& action) {
    if (action.needed) SendToWindow(action.window, action.message, action.wParam, action.lParam);
}

// Processes every internal entry of the queue in place, one at a time with the lock released
// around X31's work (which may send to the client), and drops consumed entries from the head.
void ProcessQueuedInternals(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        bool found = false;
        Entry e;
        // The search restarts at the head for each internal entry, because other threads may have
        // moved or filled the queue while the lock was released.
        for (size_t i = queue.head; i != queue.tail; i = queue.Next(i)) {
            if (IsInternal(queue.slots[i])) {
                e = queue.slots[i];
                // The slot is marked consumed before the lock is released, so no other thread
                // finds the same work and does it twice. The copy in `e` stays valid whatever
                // happens to the slot.
                queue.slots[i].message = 0;
                found = true;
                break;
            }
        }
        if (!found) break;
        lock.unlock();
        ProcessInternal(e.wParam, e.lParam);
        lock.lock();
    }
    while (!queue.Empty() && queue.slots[queue.head].message == 0) {
        queue.head = queue.Next(queue.head);
    }
}

void DeliveryThreadMain() {
    while (!deliveryQuit.load(std::memory_order_acquire)) {
        // Read before the ring is emptied, so a wake that comes between the drain and the wait
        // shows as a changed generation and is not slept through.
        const uint32_t generation = deliveryWake.Generation();
        {
            std::lock_guard<std::mutex> lock(deliveryMutex);
            DrainTickLocked();
        }
        deliveryWake.WaitUntil(generation, -1);
    }
}

}  // namespace

bool PostFromTick(TbWindow target, uint16_t message, uintptr_t wParam, intptr_t lParam) noexcept {
    const bool internal = message == TbMsgEngineInternal;
    // Ordinary messages are refused once no more than 64 places are left, while internal ones may
    // use those too. A refused message is not kept for later.
    if ((!internal && tickRing.Size() + kInternalReserve >= tickRing.Capacity()) ||
        !tickRing.Push(Entry{target, message, wParam, lParam})) {
        SetLastError(kErrTooMuchData);
        return false;
    }
    tickPosted = true;
    tickPostedUrgent = tickPostedUrgent || !Frequent(message);
    return true;
}

bool InternalRoomFromTick(size_t count) noexcept {
    return tickRing.Size() + count <= tickRing.Capacity();
}

// For example, with the last wake at 100 ms, a beat posted at 104 ms waits, and DeliveryWakeDue
// names 115 ms as the time to call again. An urgent entry at 106 ms wakes the thread at once and
// takes the beat along. A ring at least half full also ends the waiting.
void WakeDeliveryThread(int64_t now) noexcept {
    if (!tickPosted) return;
    // (Engine time goes back when a test switches from the virtual clock to the real one.)
    const bool recently = now >= lastDeliveryWake && now < lastDeliveryWake + kDeliveryInterval;
    if (!tickPostedUrgent && recently && tickRing.Size() < tickRing.Capacity() / 2) return;
    tickPosted = false;
    tickPostedUrgent = false;
    lastDeliveryWake = now;
    deliveryWake.Notify();
}

int64_t DeliveryWakeDue() noexcept {
    // INT64_MAX means that nothing is waiting, so the caller needs no wake-up for deliveries.
    return tickPosted ? lastDeliveryWake + kDeliveryInterval : INT64_MAX;
}

void PostFromClient(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lock(deliveryMutex);
    DrainTickLocked();
    DeliverLocked(Entry{0, message, wParam, lParam}, false);
}

void SendFromClient(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    SendAction action;
    {
        std::lock_guard<std::mutex> lock(deliveryMutex);
        // Whatever the timer side pushed earlier is delivered first, so this notification does not
        // overtake it.
        DrainTickLocked();
        action = DeliverLocked(Entry{0, message, wParam, lParam}, true);
    }
    // Outside the lock, because the receiving window may call back into functions that take
    // deliveryMutex.
    Perform(action);
}

void DeliverTickNotifications() {
    std::lock_guard<std::mutex> lock(deliveryMutex);
    DrainTickLocked();
}

void SetClientWindow(TbWindow window) {
    clientWindow.store(window, std::memory_order_release);
    // A loss that waited for an owner goes out now.
    if (window != 0 && lostDevices.load(std::memory_order_relaxed) != 0) deliveryWake.Notify();
}
TbWindow ClientWindow() {
    return clientWindow.load(std::memory_order_acquire);
}

bool QueuedDelivery() {
    return queued.load(std::memory_order_acquire);
}

void EmptyNotifyQueue() {
    std::unique_lock<std::mutex> lock(deliveryMutex);
    DrainTickLocked();
    ProcessQueuedInternals(lock);
    // A loss is news for whoever owns the engine next, not something to settle.
    for (size_t i = queue.head; i != queue.tail; i = queue.Next(i)) {
        const Entry& e = queue.slots[i];
        if (e.message == TbMsgDeviceLost && e.wParam < 32)
            lostDevices.fetch_or(uint32_t{1} << e.wParam, std::memory_order_relaxed);
    }
    queue.head = queue.tail = 0;
    keptBeat = -1;
    followFlag = false;
    outstanding = false;
}

void EnableQueuedDelivery(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard<std::mutex> lock(deliveryMutex);
        DrainTickLocked();
    }
    EmptyNotifyQueue();
    std::lock_guard<std::mutex> lock(deliveryMutex);
    // The ready notification is in place before `queued` is switched on, both under the lock, so
    // no delivery can announce the queue with the old message.
    ready = Entry{0, message, wParam, lParam};
    queued.store(true, std::memory_order_release);
}

void DisableQueuedDelivery() {
    EmptyNotifyQueue();
    std::lock_guard<std::mutex> lock(deliveryMutex);
    queued.store(false, std::memory_order_release);
    ready = Entry{0, TbMsgQueueReady, 0, 0};
}

// In direct delivery there is no queue to empty, so only the internal notifications already posted
// to the client window are taken back and carried out.
void SettleNotifications() {
    if (QueuedDelivery()) {
        EmptyNotifyQueue();
        return;
    }
    ProcessWaitingInternals(ClientWindow());
}

void ProcessWaitingInternals(TbWindow window) {
    if (QueuedDelivery()) {
        std::unique_lock<std::mutex> lock(deliveryMutex);
        DrainTickLocked();
        ProcessQueuedInternals(lock);
        return;
    }
    // Moves the ring's contents to the window first, so internal entries that were still in the
    // ring are found by the loop below as well.
    DeliverTickNotifications();
    uintptr_t kind = 0;
    intptr_t pointer = 0;
    while (TakeEngineInternal(window, kind, pointer)) ProcessInternal(kind, pointer);
}

// Returns 1 with `next` filled in, or 0 with it untouched. Queue entries come first, then the
// follow event, then the kept beat, one for each call.
int16_t FetchNotification(TbNotification* next) {
    std::unique_lock<std::mutex> lock(deliveryMutex);
    DrainTickLocked();
    for (;;) {
        ProcessQueuedInternals(lock);
        const TbWindow window = clientWindow.load(std::memory_order_acquire);
        if (queue.Empty()) {
            // The client has seen the queue empty, so the next entry kept for it must announce
            // itself again.
            outstanding = false;
            lock.unlock();
            const bool waiting = WindowHasWaitingMessage(window);
            lock.lock();
            // The coalesced values wait until the client window has no other messages. The lock is
            // released while the window is asked.
            if (waiting) return 0;
            Entry e;
            if (followFlag) {
                followFlag = false;
                // The event index is read at the time of the fetch, so several follow events merge
                // into one that carries the current position.
                e = Entry{0, TbMsgFollowEvent, FollowParam(FollowedEventIndex()), 0};
            } else if (keptBeat >= 0) {
                e = Entry{0, TbMsgBeat, 0, static_cast<intptr_t>(keptBeat)};
                keptBeat = -1;
            } else {
                return 0;
            }
            *next = TbNotification{window, e.message, e.wParam, e.lParam};
            return 1;
        }
        const Entry& head = queue.slots[queue.head];
        if (IsInternal(head)) continue;
        *next = TbNotification{window, head.message, head.wParam, head.lParam};
        queue.head = queue.Next(queue.head);
        return 1;
    }
}

void StartDeliveryThread() {
    WatchDeviceLoss(&lossToClient);
    try {
        deliveryThread = std::thread(DeliveryThreadMain);
        pthread_setname_np(deliveryThread.native_handle(), "tonebus-notify");
    } catch (...) {
        // Without the thread, notifications still reach the client whenever a client call or
        // X48 drains the ring.
    }
}

// The flag is set before the wake so that the woken thread sees it and leaves its loop. The thread
// is not joinable if it could not be started.
void StopDeliveryThread() {
    deliveryQuit.store(true, std::memory_order_release);
    deliveryWake.Notify();
    if (deliveryThread.joinable()) deliveryThread.join();
}

}  // namespace tb
