// Offline rendering: the engine's virtual clock and the audio stream's render mode, moved
// together one block at a time by the caller.
#include <cstring>

#include "engine/devices/device_registry.h"
#include "engine/src/engine_state.h"
#include "engine/src/timer.h"
#include "tonebus.h"

namespace tb {

namespace {

struct Render {
    bool on = false;
    uint32_t rate = 0;
    uint32_t block = 0;
    Nanos origin = 0;     // engine time of the first frame
    uint64_t pulled = 0;  // frames rendered so far
};

// Client side, under the client lock.
Render render;

// Frame n sounds at origin + n / rate seconds, counted from the frame number so that rounding
// never accumulates.
Nanos TimeOfFrame(uint64_t frame) {
    const uint64_t rate = render.rate;
    return render.origin +
           static_cast<Nanos>(frame / rate * 1'000'000'000 + frame % rate * 1'000'000'000 / rate);
}

}  // namespace

}  // namespace tb

extern "C" {

TB_EXPORT int16_t TbRenderBegin(uint32_t sampleRate, uint32_t blockFrames) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (tb::render.on || !tb::SharedAudioStream().UseRender(sampleRate, blockFrames)) {
            tb::SetLastError(tb::kErrBusy);
            return 0;
        }
        if (sampleRate < 8000 || sampleRate > 192000 || blockFrames < 64 || blockFrames > 8192) {
            tb::SharedAudioStream().UseDevices();
            tb::SetLastError(tb::kErrInvalid);
            return 0;
        }
        tb::UseVirtualClock(tb::NowMs());
        tb::render = tb::Render{true, sampleRate, blockFrames, tb::NowNs(), 0};
        return 1;
    });
}

TB_EXPORT int64_t TbRenderPull(float* buffer) {
    return tb::Guarded<int64_t>(-1, [&]() -> int64_t {
        if (!tb::render.on || buffer == nullptr || !tb::VirtualClock()) return -1;
        const tb::Nanos start = tb::TimeOfFrame(tb::render.pulled);
        // The engine runs a block ahead of the mix: what the client does with the notifications
        // of the next block (a WAVE sound to start) is in place before that block is mixed,
        // whatever the outputs' own lead. The clock stands at a whole millisecond, rounded up.
        const tb::Nanos ahead = tb::TimeOfFrame(tb::render.pulled + 2 * tb::render.block);
        const int64_t endMs = (ahead + 999'999) / 1'000'000;
        const int64_t now = tb::NowMs();
        if (endMs > now) tb::AdvanceVirtualClock(static_cast<uint32_t>(endMs - now));
        tb::SharedAudioStream().Render(buffer, tb::render.block, start);
        tb::render.pulled += tb::render.block;
        return start;
    });
}

TB_EXPORT void TbSetRenderCores(uint16_t cores) {
    tb::Guarded<int>(0, [&] {
        tb::SetSynthRenderCores(cores);
        return 0;
    });
}

TB_EXPORT void TbRenderEnd(void) {
    tb::Guarded<int>(0, [] {
        if (!tb::render.on) return 0;
        tb::render = tb::Render{};
        tb::SharedAudioStream().UseDevices();
        tb::UseRealClock();
        return 0;
    });
}

}  // extern "C"
