// Recording and thru: the channel map, the thru port and its sounding notes, and the two record
// streams (-1 the input, -2 the engine's own output). The streams are written on the timer side
// only: received messages arrive there through the input ring, and client calls (X28, X42, the
// stop) hand their part over through a mailbox of their own and wait until it is done.
#include "engine/src/record.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/src/engine_state.h"
#include "engine/src/input.h"
#include "engine/src/lifecycle.h"
#include "engine/src/notify.h"
#include "engine/src/options.h"
#include "engine/src/out_queue.h"
#include "engine/src/record_stream.h"
#include "engine/src/scheduler.h"
#include "engine/src/timer.h"
#include "engine/src/track_reader.h"
#include "tonebus.h"

namespace tb {

namespace {

RecordStream inputStream{-1};
RecordStream ownStream{-2};

// What thru turned on while stream -1 records. The timer side keeps it while the stream records;
// client calls clear and silence it while it does not.
SoundingNotes thruNotes;

// Whether recorded events are timed (else each gets `untimedTick`, published at X45).
std::atomic<bool> timed{false};
std::atomic<int64_t> untimedTick{0};
bool ownSuspended = false;  // client side

// One request from a client call to the timer side. Client calls are serialised, and each waits
// for its request, so one slot serves: the client fills it and posts it; the timer side takes it
// and marks it done; a client that gave up waiting withdraws it unless it has been taken.
struct Request {
    enum Kind : uint8_t { OwnShort, OwnSysex, Finish, MapChanged };
    Kind kind = OwnShort;
    uint32_t message = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    Nanos stamp = 0;
};
enum RequestState : int { kEmpty, kPosted, kTaken, kDone };
Request request;
std::atomic<int> requestState{kEmpty};

bool Fail(uint16_t code) {
    SetLastError(code);
    return false;
}

RecordStream* StreamFor(int16_t stream) {
    if (stream == -1) return &inputStream;
    if (stream == -2) return &ownStream;
    return nullptr;
}

bool Recording(const RecordStream& stream) {
    return stream.State() == StreamState::Recording;
}

// Client side.
void Submit(const Request& r) {
    request = r;
    // Release publishes the request (and the bytes it points to) to the timer side.
    requestState.store(kPosted, std::memory_order_release);
    if (VirtualClock()) {
        // The timer side runs on this thread.
        AdvanceVirtualClock(0);
    } else {
        WakeTimerThread();
        WaitForTimerWork([] { return requestState.load(std::memory_order_acquire) == kDone; }, 500);
    }
    int posted = kPosted;
    if (!requestState.compare_exchange_strong(posted, kEmpty, std::memory_order_acq_rel)) {
        // Taken: the timer side is at it and will not be long.
        while (requestState.load(std::memory_order_acquire) != kDone) std::this_thread::yield();
    }
    requestState.store(kEmpty, std::memory_order_relaxed);
}

// The song position of an event stamped `stamp` (timer side), never below 0.
int64_t EventTick(Nanos stamp) noexcept {
    const Scheduler& s = Sched();
    // While the clock is stopped the client calls own the timing.
    if (s.clock.load(std::memory_order_acquire) == ClockState::Stopped) {
        return untimedTick.load(std::memory_order_relaxed);
    }
    const int64_t tick =
        timed.load(std::memory_order_relaxed) ? TickAtStamp(s, stamp) : s.rebaseTick;
    return std::max<int64_t>(tick, 0);
}

intptr_t EchoWord(const RecordStream& stream, uint32_t status, uint32_t data1, uint32_t data2) {
    const uint32_t word = static_cast<uint32_t>(static_cast<uint8_t>(stream.Id())) << 24 |
                          status << 16 | data1 << 8 | data2;
    return static_cast<intptr_t>(word);
}

// Timer side. `message` is a channel message as it is to be recorded.
void RecordShort(RecordStream& stream, uint32_t message, Nanos stamp, bool echo) noexcept {
    const Options& o = Opt();
    if (FilterBlocks(o.recordFilter.load(std::memory_order_relaxed), message)) return;
    if (!stream.WriteShort(message, EventTick(stamp))) return;
    if (!echo || FilterBlocks(o.echoFilter.load(std::memory_order_relaxed), message)) return;
    PostFromTick(0, TbMsgRecordEcho, stream.Events(),
                 EchoWord(stream, message & 0xFF, (message >> 8) & 0x7F, (message >> 16) & 0x7F));
}

// Timer side: one system-exclusive message, or a piece of one (a piece that does not begin with
// F0 is written as F7, length, bytes).
void RecordSysex(RecordStream& stream, const uint8_t* data, size_t size, Nanos stamp) noexcept {
    const Options& o = Opt();
    if (size == 0 || !o.sysexRecording.load(std::memory_order_relaxed)) return;
    if (o.recordFilter.load(std::memory_order_relaxed) & kSysexBit) return;
    uint32_t offset = 0;
    if (!stream.WriteSysex(data, size, EventTick(stamp), offset)) return;
    // Both streams echo system exclusive under the input's echo switch.
    if (!o.echoStream1.load(std::memory_order_relaxed)) return;
    if (o.echoFilter.load(std::memory_order_relaxed) & kSysexBit) return;
    if (o.sysexEchoForm.load(std::memory_order_relaxed)) {
        PostFromTick(0, TbMsgSysexRecorded, static_cast<uint16_t>(stream.Id()), offset);
    } else {
        PostFromTick(0, TbMsgRecordEcho, stream.Events(), EchoWord(stream, 0xF0, 0, 0));
    }
}

uint32_t Normalised(uint32_t message) {
    const uint32_t status = message & 0xFF;
    const uint32_t data1 = (message >> 8) & 0x7F;
    const uint32_t data2 =
        DataBytes(static_cast<uint8_t>(status)) == 2 ? (message >> 16) & 0x7F : 0;
    return status | data1 << 8 | data2 << 16;
}

// Client side: the filled buffer's hand-over, when it is still due.
void HandBack(RecordStream& stream) {
    TbBlock filled{};
    uint32_t bytes = 0;
    if (!stream.TakeFilled(filled, bytes)) return;
    SendFromClient(TbMsgRecordBufferFull, reinterpret_cast<uintptr_t>(filled.data),
                   static_cast<intptr_t>(bytes));
}

// Client side: ends the takes still recording and reports each.
void FinishTakes() {
    const bool input = Recording(inputStream);
    const bool own = Recording(ownStream);
    if (input || own) {
        // Everything received before the stop belongs to the take.
        WaitInputHandled();
        Submit(Request{Request::Finish});
        for (RecordStream* stream : {&inputStream, &ownStream}) {
            if (stream == &inputStream ? !input : !own) continue;
            // The client gets the full buffer before the rest of the take.
            HandBack(*stream);
            SendFromClient(TbMsgRecordEnded, static_cast<uint16_t>(stream->Id()),
                           static_cast<intptr_t>(stream->BytesInBuffer()));
        }
    }
    timed.store(false, std::memory_order_relaxed);
}

int16_t LendBuffer(TbBlock buffer, int16_t id) {
    if (!CheckOwner() || !CheckIdle()) return 0;
    RecordStream* stream = StreamFor(id);
    if (!stream) return Fail(kErrInvalid);
    if (stream->State() != StreamState::Inactive) return Fail(kErrAlreadyRecording);
    if (!CheckNotRaw()) return 0;
    if (id == -1 && !HasInput()) return Fail(kErrNotConfigured);
    if (!buffer.data || buffer.size == 0) return Fail(kErrMemory);
    if (id == -1) thruNotes.Clear();
    stream->Arm(buffer);
    Opt().recording = true;
    return 1;
}

int32_t BytesRecorded(int16_t id) {
    if (!CheckOwner()) return 0;
    if (!RecordBuffersLent()) return RawByteCount();
    const RecordStream* stream = StreamFor(id);
    if (!stream) {
        SetLastError(kErrInvalid);
        return 0;
    }
    // The count would pass for a whole take.
    if (const uint16_t code = stream->LostCode()) {
        SetLastError(code);
        return -1;
    }
    return static_cast<int32_t>(stream->BytesInBuffer());
}

}  // namespace

void ChannelInput(uint32_t message, Nanos stamp) noexcept {
    const Options& o = Opt();
    const uint32_t status = message & 0xFF;
    const uint32_t channel = o.inputMap[status & 0x0F].load(std::memory_order_relaxed);
    const uint32_t mapped = (Normalised(message) & ~0x0Fu) | channel;
    const bool thru = o.thru.load(std::memory_order_relaxed);
    bool placed = false;
    if (thru) placed = QueueThruFromTick(o.thruPort.load(std::memory_order_relaxed), mapped, stamp);
    if (!Recording(inputStream)) return;
    RecordShort(inputStream, mapped, stamp, o.echoStream1.load(std::memory_order_relaxed));
    // A message the full queue dropped never sounded.
    if (placed) thruNotes.Note(mapped);
}

void SysexInput(const uint8_t* data, size_t size, Nanos stamp) noexcept {
    if (Recording(inputStream)) RecordSysex(inputStream, data, size, stamp);
}

void RecordedInputLost(uint16_t code) noexcept {
    if (Recording(inputStream)) inputStream.LoseInput(code);
}

bool HandleRecordRequests(Nanos now) noexcept {
    int posted = kPosted;
    if (requestState.load(std::memory_order_relaxed) != kPosted ||
        !requestState.compare_exchange_strong(posted, kTaken, std::memory_order_acquire)) {
        return false;
    }
    const Options& o = Opt();
    bool queued = false;
    switch (request.kind) {
        case Request::OwnShort:
            if (Recording(ownStream)) {
                RecordShort(ownStream, request.message, request.stamp,
                            o.echoStream2.load(std::memory_order_relaxed));
            }
            break;
        case Request::OwnSysex:
            if (Recording(ownStream))
                RecordSysex(ownStream, request.data, request.size, request.stamp);
            break;
        case Request::Finish:
            for (RecordStream* stream : {&inputStream, &ownStream}) {
                if (Recording(*stream)) stream->Finish();
            }
            break;
        case Request::MapChanged:
            // Notes turned on under the old map would never get their note-off.
            if (Recording(inputStream)) {
                const int port = o.thruPort.load(std::memory_order_relaxed);
                thruNotes.Silence([&](uint32_t message) { QueueThruFromTick(port, message, now); });
                queued = true;
            }
            break;
    }
    // Release: the client sees everything the request changed.
    requestState.store(kDone, std::memory_order_release);
    return queued;
}

bool OwnStreamActive() {
    return !ownSuspended && Recording(ownStream);
}

void RecordOwnShort(uint32_t message) {
    // Only channel messages belong in a track body.
    if (!OwnStreamActive() || (message & 0xFF) < 0x80 || (message & 0xFF) >= 0xF0) return;
    Submit(Request{Request::OwnShort, Normalised(message), nullptr, 0, NowNs()});
}

void RecordOwnSysex(const uint8_t* data, size_t size) {
    if (!OwnStreamActive() || !data || size == 0) return;
    if (!Opt().sysexRecording.load()) return;
    Submit(Request{Request::OwnSysex, 0, data, size, NowNs()});
}

void SuspendOwnStream(bool suspended) {
    ownSuspended = suspended;
}

bool SetSpareBuffer(TbBlock block, int16_t id) {
    if (Sched().idle.load(std::memory_order_acquire)) return Fail(kErrNotRunning);
    RecordStream* stream = StreamFor(id);
    if (!stream) return Fail(kErrInvalid);
    return stream->OfferSpare(block);
}

void HandBackFilledBuffer(intptr_t pointer) {
    for (RecordStream* stream : {&inputStream, &ownStream}) {
        if (reinterpret_cast<intptr_t>(stream) == pointer) HandBack(*stream);
    }
}

bool RecordBuffersLent() {
    return inputStream.State() != StreamState::Inactive ||
           ownStream.State() != StreamState::Inactive;
}

void BeginRecording(int64_t tick) {
    timed.store(false, std::memory_order_relaxed);
    untimedTick.store(std::max<int64_t>(tick, 0), std::memory_order_relaxed);
    inputStream.StartRecording();
    ownStream.StartRecording();
}

void StartRecordTiming() noexcept {
    timed.store(true, std::memory_order_relaxed);
}

void StopRecording() {
    if (!RawReceive()) QueueInputBuffers(false);
    FinishTakes();
}

void ReleaseRecordStreams() {
    // A stop the timer side made by itself (a lost time-code lock) left the takes open.
    FinishTakes();
    if (!RawReceive()) QueueInputBuffers(false);
    const bool inputLent = inputStream.State() != StreamState::Inactive;
    inputStream.Release();
    ownStream.Release();
    const Options& o = Opt();
    if (inputLent && o.thru.load()) {
        const int port = o.thruPort.load();
        thruNotes.Silence([&](uint32_t message) { QueueFromClient(port, message); });
    }
    thruNotes.Clear();
    Opt().recording = false;
}

void InputMapChanged() {
    if (Recording(inputStream) && Opt().thru.load()) Submit(Request{Request::MapChanged});
}

}  // namespace tb

extern "C" {

TB_EXPORT int16_t X19(TbBlock buffer, int16_t stream) {
    return tb::Guarded<int16_t>(0, [&] { return tb::LendBuffer(buffer, stream); });
}

TB_EXPORT int32_t X37(int16_t stream) {
    return tb::Guarded<int32_t>(0, [&] { return tb::BytesRecorded(stream); });
}

}  // extern "C"
