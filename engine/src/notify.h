#pragma once
// Notification delivery. The tick (and the other timer work) only pushes notifications into a
// ring; the delivery thread, or a client call that gets there first, takes them out and delivers
// them to the client window: posted one by one (direct delivery) or kept in the NotifyQueue with
// one ready notification (queued delivery), which the client drains with X48.

#include <cstdint>

#include "tonebus.h"

namespace tb {

// Timer side. `target` 0 is the client window. false when the ring is full (code 17). Ordinary
// notifications leave part of the ring to the internal ones (MsgEngineInternal), which the timer
// side makes sure of room for with InternalRoomFromTick before it does what posts them.
bool PostFromTick(TbWindow target, uint16_t message, uintptr_t wParam, intptr_t lParam) noexcept;
// Timer side: whether `count` more internal notifications fit now.
bool InternalRoomFromTick(size_t count) noexcept;
// Timer side, at the end of each wake-up (engine nanoseconds): one wake of the delivery thread
// for everything posted, rather than a system call for every notification; for the frequent
// kinds alone, at most one every few milliseconds, by DeliveryWakeDue at the latest.
void WakeDeliveryThread(int64_t now) noexcept;
int64_t DeliveryWakeDue() noexcept;
// Client threads: a posted and a synchronous notification to the client window.
void PostFromClient(uint16_t message, uintptr_t wParam, intptr_t lParam);
void SendFromClient(uint16_t message, uintptr_t wParam, intptr_t lParam);
// Delivers what the timer side has pushed so far, on the calling thread.
void DeliverTickNotifications();

void SetClientWindow(TbWindow window);
TbWindow ClientWindow();

bool QueuedDelivery();
// Empties the queue and switches queued delivery on with this ready notification.
void EnableQueuedDelivery(uint16_t message, uintptr_t wParam, intptr_t lParam);
void DisableQueuedDelivery();
// X40, X54: processes the internal notifications, discards the rest, clears the coalesced values
// and the outstanding flag.
void EmptyNotifyQueue();
// X10's settling.
void SettleNotifications();
// Carries out the internal notifications still waiting for the client and leaves the rest: in
// queued delivery those in the queue, in direct delivery those posted to `window` (X42 while it
// waits for its device).
void ProcessWaitingInternals(TbWindow window);
// X48 after its checks.
int16_t FetchNotification(TbNotification* next);

void StartDeliveryThread();
void StopDeliveryThread();

// What X31 does (internal.cpp); called without any delivery lock held.
void ProcessInternal(uintptr_t kind, intptr_t pointer);

}  // namespace tb
