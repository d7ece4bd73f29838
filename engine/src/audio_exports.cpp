// Client sources mixed into the engine's audio stream (the song's WAVE sounds).
#include <array>
#include <memory>

#include "engine/devices/audio_stream.h"
#include "engine/devices/device_registry.h"
#include "engine/src/engine_state.h"
#include "tonebus.h"

namespace tb {

namespace {

// Adapts a client's C callback to the AudioSource interface. The output is held by reference, so
// each mix passes the sample rate the stream has at that moment, not the one at registration.
class ClientAudioSource final : public AudioSource {
  public:
    ClientAudioSource(TbAudioMix mix, void* ctx, const AudioStream& output)
        : mix_(mix), ctx_(ctx), output_(output) {}
    void MixInto(float* mix, uint32_t frames, Nanos start) noexcept override {
        mix_(ctx_, mix, frames, start, output_.SampleRate());
    }

  private:
    TbAudioMix mix_;
    void* ctx_;
    const AudioStream& output_;
};

// Numbered 1..8 for the client; client calls only, under the client lock.
std::array<std::unique_ptr<ClientAudioSource>, AudioStream::kMaxSources>& Sources() {
    static std::array<std::unique_ptr<ClientAudioSource>, AudioStream::kMaxSources> sources;
    return sources;
}

}  // namespace

}  // namespace tb

extern "C" {

int16_t TbAddAudioSource(TbAudioMix mix, void* ctx) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (mix == nullptr) return 0;
        auto& sources = tb::Sources();
        // Takes the first free slot, so a number given back by a removal is handed out again. Slot
        // 0 becomes number 1, which leaves 0 to mean failure.
        for (size_t i = 0; i < sources.size(); ++i) {
            if (sources[i] != nullptr) continue;
            tb::AudioStream& output = tb::SharedAudioStream();
            auto source = std::make_unique<tb::ClientAudioSource>(mix, ctx, output);
            // The stream gets a plain pointer while ownership stays here. If it refuses the
            // source, the local unique_ptr destroys it and the slot stays free.
            if (!output.AddSource(source.get())) return 0;
            sources[i] = std::move(source);
            return static_cast<int16_t>(i + 1);
        }
        return 0;
    });
}

bool TbAudioSilent(void) {
    return tb::Guarded<bool>(false, [] { return tb::SharedAudioStream().RunsUnheard(); });
}

void TbRemoveAudioSource(int16_t source) {
    tb::Guarded<int>(0, [&] {
        auto& sources = tb::Sources();
        if (source < 1 || source > static_cast<int16_t>(sources.size())) return 0;
        auto& slot = sources[static_cast<size_t>(source - 1)];
        if (slot != nullptr) {
            // The stream must drop its pointer before the slot destroys the source it points to.
            tb::SharedAudioStream().RemoveSource(slot.get());
            slot.reset();
        }
        return 0;
    });
}

}  // extern "C"
