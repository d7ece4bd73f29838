#pragma once
// WAVE sounds mixed into the engine's audio stream (the one the built-in synthesizer plays into),
// so they sound wherever the stream goes and even when the MIDI goes to other ports. The engine
// is reached only through the two exports handed to the constructor, so the transport's run-time
// binding supplies them.
//
// Its output clock is the engine's clock itself, one frame per nanosecond: a marker's due time is
// a start frame as it stands, and the mixer puts the sound's first sample on the sample of the
// stream that the time falls on. Sounds are resampled to the stream's rate with linear
// interpolation. The samples stay the caller's; the audio thread only reads them, without a lock
// or an allocation.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "audio/audio_output.h"
#include "audio/pcm_format.h"
#include "engine/include/tonebus.h"

namespace cx {

class EngineAudioOutput final : public AudioOutput {
  public:
    using AddSourceFn = int16_t (*)(TbAudioMix mix, void* ctx);
    using RemoveSourceFn = void (*)(int16_t source);

    static constexpr size_t kMaxStreams = 16;
    static constexpr uint32_t kClockRate = 1'000'000'000;

    EngineAudioOutput(AddSourceFn addSource, RemoveSourceFn removeSource);
    // Leaves the engine's stream first, so the audio thread is done with every sound.
    ~EngineAudioOutput() override;
    EngineAudioOutput(const EngineAudioOutput&) = delete;
    EngineAudioOutput& operator=(const EngineAudioOutput&) = delete;

    bool CanPlay(std::span<const uint8_t> format) const override;
    AudioStatus Open(std::span<const uint8_t> format, uint32_t userValue,
                     AudioStreamId& stream) override;
    AudioStatus Queue(AudioStreamId stream, std::span<const uint8_t> samples) override;
    AudioStatus Start(AudioStreamId stream, uint64_t startFrame = kStartNow) override;
    AudioStatus Stop(AudioStreamId stream) override;
    void Close(AudioStreamId stream) override;
    // The engine time up to which the stream has been mixed.
    uint64_t ClockFrames() const override;
    uint32_t ClockRate() const override { return kClockRate; }
    uint64_t FrameAt(int64_t engineNanos) const override;
    void SetCompletionHandler(AudioCompletion handler) override;
    void DeliverCompletions() override;
    std::string ErrorText(AudioStatus status) const override;

    // The audio thread's entry (a TbAudioMix): adds every playing sound into `buffer`.
    static void Mix(void* self, float* buffer, uint32_t frames, int64_t start,
                    uint32_t sampleRate) noexcept;

  private:
    enum State : uint8_t {
        kFree,
        kPaused,   // opened; the client may queue and start it
        kPlaying,  // the audio thread mixes it; the client changes nothing but the state
        kEnding,   // the audio thread is recording that it played out
        kEnded,    // played out: the completion waits for delivery
        kStopped,  // stopped by the client: the completion waits for delivery
        kReported  // the completion was delivered; waiting for Close
    };

    struct Slot {
        std::atomic<uint8_t> state{kFree};
        uint32_t generation = 0;  // client side: tells a stale identifier from the current one
        uint32_t userValue = 0;
        PcmFormat format;
        const uint8_t* samples = nullptr;  // set by Queue while paused
        uint64_t frameCount = 0;
        bool queued = false;
        int64_t startNanos = 0;
        std::atomic<uint64_t> finishOrder{0};  // when the completion was recorded
        // Audio thread only while playing (the client resets them before it starts the sound):
        // the read position in source frames, 32.32 fixed point, and whether any frame of the
        // sound has been mixed, after which every buffer continues it from its first frame.
        uint64_t position = 0;
        bool begun = false;
    };

    Slot* Find(AudioStreamId stream);
    void MixInto(float* buffer, uint32_t frames, int64_t start, uint32_t sampleRate) noexcept;
    void MixSlot(Slot& slot, float* buffer, uint32_t first, uint32_t frames,
                 uint32_t sampleRate) noexcept;
    // Client side: returns once no mixing pass that began before the call is still running.
    void WaitForMixPasses() const;

    AddSourceFn addSource_;
    RemoveSourceFn removeSource_;
    int16_t source_ = 0;  // the engine's number for our source; 0 before the first Open
    AudioCompletion handler_;
    std::array<Slot, kMaxStreams> slots_;
    std::atomic<uint64_t> finishCounter_{0};
    std::atomic<int64_t> mixedUntil_{0};
    // Bracket each mixing pass; see WaitForMixPasses.
    std::atomic<uint64_t> passesBegun_{0};
    std::atomic<uint64_t> passesEnded_{0};
};

}  // namespace cx
