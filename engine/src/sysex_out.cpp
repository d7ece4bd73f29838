// System exclusive sent on request (X42, X18, X53, and chasing while a track is prepared). The
// message goes from a copy of the engine's own through the output queue to the device; the call
// returns once the device is done with it. The device reports that by calling the engine
// directly, so the wait needs nothing from the client, but it keeps carrying out the engine's
// internal notifications meanwhile, so that a playing song's MCI commands, mutes and
// replacements are not held up by a long transfer.
#include "engine/src/sysex_out.h"

#include <algorithm>
#include <new>

#include "engine/src/engine_state.h"
#include "engine/src/lifecycle.h"
#include "engine/src/notify.h"
#include "engine/src/options.h"
#include "engine/src/out_queue.h"
#include "engine/src/record.h"
#include "engine/src/timer.h"
#include "engine/src/windows.h"
#include "tonebus.h"

namespace tb {

namespace {

// How long a device may take before the message counts as lost: two seconds, plus four times
// its time at MIDI speed (31250 baud, ten bits a byte).
int DoneTimeoutMs(size_t size) {
    const int64_t fourTimes = static_cast<int64_t>(size) * 4 * 10 * 1000 / 31250;
    return static_cast<int>(std::min<int64_t>(2000 + fourTimes, INT32_MAX));
}

bool WaitUntilDone(const ClientLong& header, TbWindow window) {
    const int timeout = DoneTimeoutMs(header.bytes.size());
    const int64_t started = NowMs();
    for (;;) {
        // What the client would have handed back to X31 meanwhile.
        ProcessWaitingInternals(window);
        if (header.state.load(std::memory_order_acquire) == ClientLong::kDone) return true;
        if (!WaitStep(started, timeout)) {
            return header.state.load(std::memory_order_acquire) == ClientLong::kDone;
        }
    }
}

// Sends `bytes` (F0 first when `f0`, then `size` bytes of `data`) on `port` and waits. With
// `record`, stream -2 takes the message in first.
bool SendAndWait(int port, bool f0, const uint8_t* data, size_t size, bool record) {
    ClientLong* header = AcquireClientLong();
    if (!header) {
        SetLastError(kErrMemory);
        return false;
    }
    try {
        header->bytes.resize(size + (f0 ? 1 : 0));
    } catch (const std::bad_alloc&) {
        FinishClientLong(*header);
        SetLastError(kErrMemory);
        return false;
    }
    if (f0) header->bytes[0] = 0xF0;
    std::copy(data, data + size, header->bytes.begin() + (f0 ? 1 : 0));
    if (record && OwnStreamActive()) RecordOwnSysex(header->bytes.data(), header->bytes.size());
    if (!QueueLongFromClient(port, *header)) {
        FinishClientLong(*header);
        return false;
    }
    const bool done = WaitUntilDone(*header, ClientWindow());
    FinishClientLong(*header);
    if (!done) SetLastError(kErrRetry);
    return done;
}

bool ValidMessage(const void* data, int32_t length) {
    if (length < 0 || (length > 0 && !data)) {
        SetLastError(kErrInvalid);
        return false;
    }
    return true;
}

// The wait hands the client window's internal notifications on; in direct delivery it needs
// the window to find them.
bool WindowForWait() {
    if (!QueuedDelivery() && !WindowExists(ClientWindow())) {
        SetLastError(kErrNotRunning);
        return false;
    }
    return true;
}

// X42 on `port`; `record` for the owner's own messages.
int16_t SendRequested(int port, const void* data, int32_t length, bool record) {
    if (!WindowForWait() || !ValidMessage(data, length)) return 0;
    if (length == 0) return 1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    return SendAndWait(port, false, bytes, static_cast<size_t>(length), record) ? 1 : 0;
}

int16_t SendOnPort(TbWindow window, int16_t port, const void* data, int32_t length) {
    if (ConfiguredPortCount() == 0) {
        SetLastError(kErrNotConfigured);
        return 0;
    }
    if (port < 0 || port >= ConfiguredPortCount()) {
        SetLastError(kErrInvalid);
        return 0;
    }
    const uint16_t owner = EngineOwner();
    if (owner == CurrentTask()) return SendRequested(port, data, length, true);
    // Another program's message goes out through the same queue; the owner's record stream is
    // for what the owner sends.
    if (owner != 0) return SendRequested(port, data, length, false);
    if (EngineOwned()) {
        // The configuration dialog holds the devices.
        SetLastError(kErrDevicesInUse);
        return 0;
    }
    if (!WindowExists(window)) {
        SetLastError(kErrInvalid);
        return 0;
    }
    struct Borrowed {
        explicit Borrowed(TbWindow w) { BorrowEngine(w); }
        ~Borrowed() { ReturnBorrowedEngine(); }
    } borrowed(window);
    return SendRequested(port, data, length, true);
}

}  // namespace

void SendChasedSysex(int port, const uint8_t* data, uint32_t length, bool beganWithF0) {
    struct Suspended {
        Suspended() { SuspendOwnStream(true); }
        ~Suspended() { SuspendOwnStream(false); }
    } suspended;
    // Sent like X42, though without asking for a window: chasing works for every client. A
    // failure leaves its code and the track goes on being prepared.
    try {
        SendAndWait(port, beganWithF0, data, length, true);
    } catch (...) {
        SetLastError(kErrMemory);
    }
}

}  // namespace tb

extern "C" {

TB_EXPORT int16_t X42(const void* data, int32_t length) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (!tb::CheckOwner()) return 0;
        return tb::SendRequested(tb::Opt().sysexPort.load(), data, length, true);
    });
}

TB_EXPORT int16_t X18(const void* data, uint16_t length) {
    return X42(data, length);
}

TB_EXPORT int16_t X53(TbWindow window, int16_t port, const void* data, int32_t length) {
    return tb::Guarded<int16_t>(0, [&] { return tb::SendOnPort(window, port, data, length); });
}

// Devices here call the engine's done function themselves; X92 stands for that call, for a
// device layer that reports through the exported callback instead.
TB_EXPORT void X92(void* header) {
    tb::LongHeaderDone(header);
}

}  // extern "C"
