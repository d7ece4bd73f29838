// The engine's audio stream as the core sees it: the sources that mix into it and the render mode
// that offline rendering pulls. How the stream reaches a sound system (JACK, SDL) stays with the
// device layer's AudioOutput, which implements this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/devices/device.h"

namespace tb {

// The mixing hook. A source renders on the audio thread under the tick's rules: no allocation,
// no lock, no blocking.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Adds `frames` interleaved stereo frames (left, right) into `mix`; the first frame sounds at
    // `start` on the engine's clock, frame n at start + n / SampleRate() seconds.
    virtual void MixInto(float* mix, uint32_t frames, Nanos start) noexcept = 0;
};

class AudioStream {
  public:
    static constexpr size_t kMaxSources = 8;

    // Starts the stream when needed. false when no stream could be opened or all slots are taken.
    virtual bool AddSource(AudioSource* source) = 0;
    // Returns once the audio thread no longer uses the source; the last one stops the stream.
    virtual void RemoveSource(AudioSource* source) = 0;

    virtual uint32_t SampleRate() const = 0;
    // The stream runs, but on a silent driver nobody asked for: what plays into it is not heard.
    virtual bool RunsUnheard() const = 0;

    // Render mode of a stream that is not running: from its next start it opens no device and
    // its owner pulls blocks of `blockFrames` with Render. Its lead is one block, so the engine
    // hands messages over at least a block ahead. false while the stream runs.
    virtual bool UseRender(uint32_t sampleRate, uint32_t blockFrames) = 0;
    // Back to the devices from the next start on; a stream still rendering for its sources
    // keeps doing so until the last of them is removed.
    virtual void UseDevices() = 0;

    // Audio thread: the mix of every source for one buffer.
    virtual void Render(float* interleaved, uint32_t frames, Nanos start) noexcept = 0;

  protected:
    ~AudioStream() = default;
};

}  // namespace tb
