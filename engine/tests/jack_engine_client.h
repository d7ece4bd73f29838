// The engine's client in the JACK input checks and benchmarks: a window whose notifications the
// owning thread pumps (every MsgEngineInternal goes back to X31, as the sequencer does), a record
// take put together from the buffers the engine hands back, and the conversions between JACK
// frames, engine time and song ticks the comparisons need.
#pragma once

#include <jack/jack.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/tests/jack_player.h"
#include "tonebus.h"

namespace tb::testing {

class EngineClient {
  public:
    EngineClient();
    ~EngineClient();
    EngineClient(const EngineClient&) = delete;
    EngineClient& operator=(const EngineClient&) = delete;

    TbWindow Handle() const { return handle_; }

    // Owner thread: hands every posted MsgEngineInternal to X31 until `done` holds or `limit`
    // has passed; the other notifications are kept. Returns done().
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    void PumpFor(std::chrono::milliseconds duration);
    // X16 once the stop has completed; false when it did not within two seconds.
    bool Release();
    bool StopAndRelease() { return X27() == 1 && Release(); }
    // Every notification kept so far (posted or sent) with this message number.
    std::vector<TbNotification> Of(uint16_t message);
    void Clear();

    // Record stream -1: X19 with the first of two buffers (before X45), X36 with the second
    // (after it). Each buffer the engine returns full is appended to the take and lent again.
    bool ArmTake(uint32_t bufferSize = 8192);
    bool SupplySpare();
    bool TakeEnded() const { return ended_; }
    const std::vector<uint8_t>& Take() const { return take_; }
    size_t BuffersReturned() const { return returned_; }

  private:
    static intptr_t Send(void* ctx, TbWindow, uint16_t message, uintptr_t wParam, intptr_t lParam);
    static bool Post(void* ctx, TbWindow, uint16_t message, uintptr_t wParam, intptr_t lParam);
    static bool TakeInternal(void* ctx, uintptr_t* wParam, intptr_t* lParam);
    void Keep(uint16_t message, uintptr_t wParam, intptr_t lParam);

    TbWindow handle_ = 0;
    std::mutex mutex_;
    std::deque<TbNotification> internal_;  // posted, not yet handed to X31
    std::vector<TbNotification> kept_;

    std::vector<std::vector<uint8_t>> buffers_;
    std::deque<size_t> filling_;  // lent buffers in the order the engine fills them
    std::vector<uint8_t> take_;
    bool ended_ = false;
    size_t returned_ = 0;
};

// The checksum by which a configuration text names a device.
uint16_t DeviceChecksum(const std::string& name);
// "D<input>,<output 1>,..." for JACK port names.
std::string JackConfigString(const std::string& input, const std::vector<std::string>& outputs);

// Configures the engine with these ports and claims it for `client`; false when it would not.
// Leaves it playing on its own clock with no clock, start, stop or song position output, no
// external start, no thru and sync mode internal.
bool ClaimEngine(EngineClient& client, const std::string& input,
                 const std::vector<std::string>& outputs);

// A song of one track with nothing in it but its end, `ticks` after the start.
std::vector<uint8_t> SilentTrack(uint32_t ticks);

struct TakeEvent {
    uint32_t tick = 0;
    uint32_t message = 0;  // channel messages packed as the engine packs them; 0 for others
};
// The events of a record take (a track body with running status), with absolute ticks. false
// when the data is malformed or ends without its end-of-track event.
bool ReadTake(const std::vector<uint8_t>& body, std::vector<TakeEvent>& events);

// Engine (CLOCK_MONOTONIC) nanoseconds of a placed event, given JackToMonotonicNanos().
inline int64_t PlacedAt(const Placement& placement, int64_t jackToMonotonic) {
    return static_cast<int64_t>(placement.micros) * 1000 + jackToMonotonic;
}
// The JACK frame at an engine time.
uint32_t FrameAt(jack_client_t* client, int64_t monotonicNanos, int64_t jackToMonotonic);

}  // namespace tb::testing
