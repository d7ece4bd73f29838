#pragma once
// The audio output that WAVE sounds are played through. A device (a stream mixed into the
// program's audio output, or a file or dummy driver when there is no sound system) implements
// it; the wave table's playing side talks only to this interface.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace cx {

using AudioStreamId = uint32_t;  // 0 is no stream

enum class AudioStatus : uint8_t {
    Ok,
    Unsupported,  // no device can play this format
    Busy,         // the device cannot take another stream now
    NoMemory,
    Failed,  // anything else; ErrorText says what
};

// What a device reports when a queued sound has ended, played out or cancelled by Stop: the
// stream and the user value given to Open (the wave index).
using AudioCompletion = std::function<void(AudioStreamId stream, uint32_t userValue)>;

class AudioOutput {
  public:
    static constexpr uint64_t kStartNow = 0;

    virtual ~AudioOutput() = default;

    // Whether any device can play sounds of this format chunk.
    virtual bool CanPlay(std::span<const uint8_t> format) const = 0;

    // Opens a stream for the format, paused, so that queued samples do not sound yet.
    // Unsupported when no device can play the format, Busy when the device is in use.
    virtual AudioStatus Open(std::span<const uint8_t> format, uint32_t userValue,
                             AudioStreamId& stream) = 0;

    // Queues the samples on the paused stream. The bytes stay the caller's; they must not be
    // changed, moved or freed until the completion is delivered or the stream is closed.
    virtual AudioStatus Queue(AudioStreamId stream, std::span<const uint8_t> samples) = 0;

    // Lets a paused stream sound from the given frame of the output clock on, or at once when
    // that frame has passed (kStartNow always has).
    virtual AudioStatus Start(AudioStreamId stream, uint64_t startFrame = kStartNow) = 0;

    // Silences the stream and drops what is queued; the completion is still delivered.
    virtual AudioStatus Stop(AudioStreamId stream) = 0;

    // Releases the stream. Nothing is delivered for it afterwards.
    virtual void Close(AudioStreamId stream) = 0;

    // The output clock: frames played since the device started, and frames per second.
    virtual uint64_t ClockFrames() const = 0;
    virtual uint32_t ClockRate() const = 0;
    // The frame of the output clock on which a moment of the engine's clock (nanoseconds)
    // sounds, for Start; kStartNow when the device cannot tell.
    virtual uint64_t FrameAt(int64_t engineNanos) const {
        (void)engineNanos;
        return kStartNow;
    }

    // Where completions go. The device's own threads only record them: they are delivered on
    // the client thread, by DeliverCompletions.
    virtual void SetCompletionHandler(AudioCompletion handler) = 0;
    // Runs the handler for every completion recorded since the last call, on the calling
    // thread, in the order the sounds ended.
    virtual void DeliverCompletions() = 0;

    // The text shown in the status line for a failed call.
    virtual std::string ErrorText(AudioStatus status) const = 0;
};

}  // namespace cx
