/*
 * Registers a window with the engine and lets a test drive it. Posted internal notifications queue
 * until PumpUntil passes them to X31; the rest are kept for Of to search, and one mutex guards
 * both lists. A record take runs through the same window: ArmTake lends the first buffer,
 * SupplySpare the second, and Send copies each returned one into the take and lends it again. The
 * free functions prepare the configuration and song data the engine needs and decode a finished
 * take.
 */
#include "engine/tests/jack_engine_client.h"

#include <algorithm>
#include <thread>

#include "engine/src/vlq.h"
#include "song/stream_reader.h"

namespace tb::testing {

EngineClient::EngineClient() {
    const TbWindowProcs procs{&Send, &Post, nullptr, &TakeInternal};
    // The callbacks are static, so `this` travels as their context and each casts it back.
    handle_ = TbRegisterWindow(&procs, this);
}

EngineClient::~EngineClient() {
    TbUnregisterWindow(handle_);
}

// Takes the mutex itself, and the mutex is not recursive, so callers must not hold it.
void EngineClient::Keep(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(mutex_);
    kept_.push_back(TbNotification{handle_, message, wParam, lParam});
}

intptr_t EngineClient::Send(void* ctx, TbWindow, uint16_t message, uintptr_t wParam,
                            intptr_t lParam) {
    auto* self = static_cast<EngineClient*>(ctx);
    self->Keep(message, wParam, lParam);
    if (message == TbMsgRecordBufferFull && !self->filling_.empty()) {
        // The oldest lent buffer is the one filled; it goes to the end of the take and back to
        // the engine as the next spare.
        const size_t index = self->filling_.front();
        std::vector<uint8_t>& buffer = self->buffers_[index];
        // wParam carries the buffer's address; a buffer other than the oldest lent one is left out
        // of the take.
        if (reinterpret_cast<void*>(wParam) != buffer.data()) return 0;
        const auto count = std::min(static_cast<size_t>(lParam), buffer.size());
        self->take_.insert(self->take_.end(), buffer.begin(),
                           buffer.begin() + static_cast<long>(count));
        ++self->returned_;
        // Removed before it is lent again and put back only if X36 accepts it, so the queue lists
        // just the buffers the engine holds.
        self->filling_.pop_front();
        if (X36(TbBlock{buffer.data(), static_cast<uint32_t>(buffer.size())}, -1, 0) == 1) {
            self->filling_.push_back(index);
        }
    } else if (message == TbMsgRecordEnded && static_cast<int16_t>(wParam) == -1 &&
               !self->filling_.empty()) {
        // The take's last part sits in a buffer that may be only partly filled; lParam says how
        // many bytes count. With no buffer lent, ended_ stays false.
        const std::vector<uint8_t>& buffer = self->buffers_[self->filling_.front()];
        const auto count = std::min(static_cast<size_t>(lParam), buffer.size());
        self->take_.insert(self->take_.end(), buffer.begin(),
                           buffer.begin() + static_cast<long>(count));
        self->ended_ = true;
    }
    return 0;
}

bool EngineClient::Post(void* ctx, TbWindow, uint16_t message, uintptr_t wParam, intptr_t lParam) {
    auto* self = static_cast<EngineClient*>(ctx);
    if (message != TbMsgEngineInternal) {
        self->Keep(message, wParam, lParam);
        return true;
    }
    std::lock_guard lock(self->mutex_);
    self->internal_.push_back(TbNotification{self->handle_, message, wParam, lParam});
    return true;
}

// On an empty queue the outputs stay untouched. The lock is gone by the time PumpUntil calls X31,
// so a notification posted during that call can be queued without deadlock.
bool EngineClient::TakeInternal(void* ctx, uintptr_t* wParam, intptr_t* lParam) {
    auto* self = static_cast<EngineClient*>(ctx);
    std::lock_guard lock(self->mutex_);
    if (self->internal_.empty()) return false;
    *wParam = self->internal_.front().wParam;
    *lParam = self->internal_.front().lParam;
    self->internal_.pop_front();
    return true;
}

// Drains the queue, then tests `done`, then the clock, so even a zero limit gives one full round.
// `done` runs without the mutex and may call Of.
bool EngineClient::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
        while (TakeInternal(this, &wParam, &lParam)) X31(wParam, lParam);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void EngineClient::PumpFor(std::chrono::milliseconds duration) {
    PumpUntil([] { return false; }, duration);
}

// X16 is itself the condition, so it is tried again after each drain until it returns 1.
bool EngineClient::Release() {
    return PumpUntil([] { return X16() == 1; }, std::chrono::seconds(2));
}

std::vector<TbNotification> EngineClient::Of(uint16_t message) {
    std::lock_guard lock(mutex_);
    std::vector<TbNotification> out;
    for (const TbNotification& n : kept_) {
        if (n.message == message) out.push_back(n);
    }
    return out;
}

// Leaves internal_ alone: what waits there must still reach X31.
void EngineClient::Clear() {
    std::lock_guard lock(mutex_);
    kept_.clear();
}

bool EngineClient::ArmTake(uint32_t bufferSize) {
    // Frees the previous take's buffers, so the engine must no longer hold any of them.
    buffers_.assign(2, std::vector<uint8_t>(bufferSize));
    filling_.clear();
    take_.clear();
    ended_ = false;
    returned_ = 0;
    if (X19(TbBlock{buffers_[0].data(), bufferSize}, -1) != 1) return false;
    filling_.push_back(0);
    return true;
}

// Needs ArmTake first, and only once per take: a second call would lend the same buffer twice.
bool EngineClient::SupplySpare() {
    if (buffers_.size() < 2) return false;
    std::vector<uint8_t>& spare = buffers_[1];
    if (X36(TbBlock{spare.data(), static_cast<uint32_t>(spare.size())}, -1, 0) != 1) return false;
    filling_.push_back(1);
    return true;
}

// Bytes from 0x80 up count as negative whatever the platform's char is, and the sum wraps at 16
// bits: "AB" gives 131, the single byte 0xC3 gives 65536 - 61 = 65475.
uint16_t DeviceChecksum(const std::string& name) {
    uint16_t sum = 0;
    for (const char c : name) sum = static_cast<uint16_t>(sum + static_cast<signed char>(c));
    return sum;
}

std::string JackConfigString(const std::string& input, const std::vector<std::string>& outputs) {
    std::string text = "D" + std::to_string(DeviceChecksum(input));
    for (const std::string& output : outputs) text += "," + std::to_string(DeviceChecksum(output));
    return text;
}

bool ClaimEngine(EngineClient& client, const std::string& input,
                 const std::vector<std::string>& outputs) {
    MIDIVERSION(nullptr, 0);
    if (X04(JackConfigString(input, outputs).c_str()) != 1) return false;
    char name[40] = {};
    // The input must be the one asked for: a configuration from before would be kept as it is.
    if (X39(-1, name, sizeof name) != DeviceChecksum(input)) return false;
    // The switches and options below are set only after the claim succeeds; their results do not
    // affect the return value.
    if (X40(client.Handle()) != 1) return false;
    X49(TbSwExternalStart, 0);
    X22(TbOptClockOutputOff, 0);
    X22(TbOptStartStopOutputOff, 0);
    X49(TbSwSppOutput, 0);
    X49(TbSwThru, 0);
    X22(TbOptSyncInternal, 0);
    return true;
}

std::vector<uint8_t> SilentTrack(uint32_t ticks) {
    // Five bytes hold any 32-bit value at seven bits each; the resize then cuts to the length
    // written. 200000 ticks take three, making a six-byte track.
    std::vector<uint8_t> track(5);
    track.resize(tb::PutVlq(track.data(), ticks));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    return track;
}

bool ReadTake(const std::vector<uint8_t>& body, std::vector<TakeEvent>& events) {
    events.clear();
    cx::StreamWalker walker(body.data(), body.data() + body.size());
    cx::StreamItem item;
    while (walker.Next(item)) {
        switch (item.kind) {
            case cx::ItemKind::Meta:
                // The end-of-track event must also be the last bytes of the body; anything after
                // it makes the take invalid.
                if (item.metaType == 0x2F) return walker.Position() == body.data() + body.size();
                break;
            case cx::ItemKind::SysEx:
                events.push_back(TakeEvent{item.time, 0});
                break;
            case cx::ItemKind::Channel:
                // Status goes in the low byte: 0x90, 60, 100 becomes 0x643C90.
                events.push_back(TakeEvent{item.time, item.status | uint32_t{item.data1} << 8 |
                                                          uint32_t{item.data2} << 16});
                break;
            default:
                return false;
        }
    }
    return false;
}

// The inverse of PlacedAt: with an offset of 2 s, engine time 5 s becomes 3,000,000 JACK
// microseconds. The time must not lie before JACK's zero, as jack_time_t is unsigned.
uint32_t FrameAt(jack_client_t* client, int64_t monotonicNanos, int64_t jackToMonotonic) {
    return jack_time_to_frames(client,
                               static_cast<jack_time_t>((monotonicNanos - jackToMonotonic) / 1000));
}

}  // namespace tb::testing
