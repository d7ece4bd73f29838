// The engine's one audio stream. Sources mix into it: the built-in synthesizer now, the song's
// WAVE sounds later. It plays through JACK's audio ports while a JACK server runs, else through
// SDL (PipeWire, PulseAudio or ALSA), else through SDL's silent dummy driver so timing still runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/devices/audio_stream.h"
#include "engine/devices/device.h"
#include "engine/devices/jack.h"
#include "engine/devices/use_gate.h"

namespace tb {

class AudioOutput final : public AudioStream, private JackAudioRenderer {
  public:
    // Starts the stream when it is not running yet (a source needs the rate before it is made).
    // false when no stream could be opened.
    bool Open();
    // Stops the stream when no source uses it.
    void CloseIfUnused();
    bool AddSource(AudioSource* source) override;
    void RemoveSource(AudioSource* source) override;

    uint32_t SampleRate() const override { return sampleRate_; }
    // How far ahead a source needs what it is to play: a buffer, and a little for wake-ups.
    Nanos Lead() const noexcept {
        const uint32_t frames = bufferFrames_.load(std::memory_order_relaxed);
        return frames == 0 ? 0 : Nanos{frames} * 1'000'000'000 / sampleRate_ + 1'000'000;
    }
    // "jack", "offline" or SDL's driver name; empty while stopped.
    const std::string& Driver() const { return driver_; }
    bool Running() const { return !driver_.empty(); }
    // The stream runs on SDL's silent driver because no sound device could be opened, and
    // nobody asked for silence (SDL_AUDIODRIVER): what plays into it is not heard.
    bool Silent() const { return silent_.load(std::memory_order_relaxed); }
    bool RunsUnheard() const override { return Running() && Silent(); }

    void Render(float* interleaved, uint32_t frames, Nanos start) noexcept override;

    // Its JACK side goes through `jack`; the engine's own stream is SharedAudioStream().
    explicit AudioOutput(JackBackend* jack) : jack_(jack) {}
    // Offline: no device; whoever owns the output calls Render (rendering to a file, tests).
    static std::unique_ptr<AudioOutput> Offline(uint32_t sampleRate) {
        auto output = std::make_unique<AudioOutput>(nullptr);
        output->offlineRate_ = sampleRate;
        return output;
    }
    bool UseRender(uint32_t sampleRate, uint32_t blockFrames) override;
    void UseDevices() override;
    ~AudioOutput() override;

  private:
    bool Start();
    void Stop();
    bool StartSdl();
    bool OpenSdlDevice();
    void RenderJack(float* left, float* right, uint32_t frames, Nanos start) noexcept override;
    void SdlCallback(uint8_t* stream, int bytes) noexcept;

    JackBackend* jack_;
    uint32_t offlineRate_ = 0;
    uint32_t offlineBlock_ = 0;  // frames a render pull takes; 0 for Offline()
    std::mutex mutex_;           // client threads only
    std::string driver_;
    std::atomic<bool> silent_{false};
    uint32_t sampleRate_ = 48000;
    std::atomic<uint32_t> bufferFrames_{0};
    uint32_t sdlDevice_ = 0;
    size_t sourceCount_ = 0;
    std::array<std::atomic<AudioSource*>, kMaxSources> sources_{};
    UseGate renders_;
    // Audio thread only.
    std::vector<float> scratch_ = std::vector<float>(2 * 8192);
    Nanos nextStart_ = 0;
};

}  // namespace tb
