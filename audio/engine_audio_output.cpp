/*
 * Plays PCM sounds from a fixed table of slots by adding them into the buffers that the engine
 * hands to a callback. The client claims a slot with Open, lends it samples with Queue and arms it
 * with Start; the callback then advances it until its frames run out. An atomic state in each slot
 * decides which thread may touch the rest of it. DeliverCompletions reports an ended or stopped
 * sound, and its slot stays taken until Close. Stop and Close wait, for a bounded time, for mixing
 * passes in progress, since these may still be reading the caller's samples.
 */
#include "audio/engine_audio_output.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace cx {

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr uint32_t kGenerationBits = 24;

// The low byte is the slot index plus one, so no identifier is 0, and the upper 24 bits are the
// slot's generation: index 2 in generation 5 gives 5 * 256 + 3 = 1283.
AudioStreamId MakeId(size_t index, uint32_t generation) {
    return (generation & ((1u << kGenerationBits) - 1)) << 8 | static_cast<uint32_t>(index + 1);
}

}  // namespace

EngineAudioOutput::EngineAudioOutput(AddSourceFn addSource, RemoveSourceFn removeSource)
    : addSource_(addSource), removeSource_(removeSource) {}

EngineAudioOutput::~EngineAudioOutput() {
    if (source_ != 0) removeSource_(source_);
}

bool EngineAudioOutput::CanPlay(std::span<const uint8_t> format) const {
    return PlayablePcmFormat(format).has_value();
}

EngineAudioOutput::Slot* EngineAudioOutput::Find(AudioStreamId stream) {
    // A low byte of 0 wraps to a huge index here; the next line refuses it, as it does bytes above
    // 16.
    const size_t index = (stream & 0xFF) - 1;
    if ((stream & 0xFF) == 0 || index >= kMaxStreams) return nullptr;
    Slot& slot = slots_[index];
    // Close leaves the generation as it is, so until the slot is opened again only the free state
    // tells that the old identifier is stale.
    if (slot.state.load(std::memory_order_acquire) == kFree ||
        MakeId(index, slot.generation) != stream) {
        return nullptr;
    }
    return &slot;
}

AudioStatus EngineAudioOutput::Open(std::span<const uint8_t> format, uint32_t userValue,
                                    AudioStreamId& stream) {
    stream = 0;
    const std::optional<PcmFormat> pcm = PlayablePcmFormat(format);
    if (!pcm) return AudioStatus::Unsupported;
    // The source stays in the engine's stream from the first sound on: leaving it after every
    // sound could close and reopen the sound device each time.
    if (source_ == 0) {
        source_ = addSource_(&EngineAudioOutput::Mix, this);
        // The source number stays 0, so the next Open asks the engine again.
        if (source_ == 0) return AudioStatus::Failed;
    }
    for (size_t i = 0; i < kMaxStreams; ++i) {
        Slot& slot = slots_[i];
        if (slot.state.load(std::memory_order_acquire) != kFree) continue;
        // Counting up before the identifier is made retires the ones given out earlier for this
        // slot. The first Open of slot 0 has generation 1 and returns 257.
        ++slot.generation;
        slot.userValue = userValue;
        slot.format = *pcm;
        slot.samples = nullptr;
        slot.frameCount = 0;
        slot.queued = false;
        slot.startNanos = 0;
        slot.state.store(kPaused, std::memory_order_release);
        stream = MakeId(i, slot.generation);
        return AudioStatus::Ok;
    }
    return AudioStatus::Busy;
}

AudioStatus EngineAudioOutput::Queue(AudioStreamId stream, std::span<const uint8_t> samples) {
    Slot* slot = Find(stream);
    if (slot == nullptr || slot->state.load(std::memory_order_acquire) != kPaused) {
        return AudioStatus::Failed;
    }
    // One buffer per sound: a WAVE sound is queued whole.
    if (slot->queued) return AudioStatus::Busy;
    slot->samples = samples.data();
    // The division drops an incomplete last frame: 7 bytes of 16-bit stereo are one frame. With no
    // frame at all the sound can still be started, and the first pass that reaches it ends it.
    slot->frameCount = samples.size() / slot->format.frameBytes;
    slot->queued = true;
    return AudioStatus::Ok;
}

AudioStatus EngineAudioOutput::Start(AudioStreamId stream, uint64_t startFrame) {
    Slot* slot = Find(stream);
    if (slot == nullptr) return AudioStatus::Failed;
    const uint8_t state = slot->state.load(std::memory_order_acquire);
    // Starting a playing sound again succeeds without rewinding it.
    if (state == kPlaying) return AudioStatus::Ok;
    if (state != kPaused || !slot->queued) return AudioStatus::Failed;
    // The smallest time is never later than a buffer's start, so the mixer does not delay the
    // sound. Frames beyond the signed range are capped, as the cast would otherwise make them
    // negative and the sound would start at once.
    slot->startNanos = startFrame == kStartNow
                           ? std::numeric_limits<int64_t>::min()
                           : static_cast<int64_t>(std::min<uint64_t>(
                                 startFrame, std::numeric_limits<int64_t>::max()));
    slot->position = 0;
    slot->begun = false;
    // Release: the audio thread sees the filled slot once it sees it playing.
    slot->state.store(kPlaying, std::memory_order_release);
    return AudioStatus::Ok;
}

AudioStatus EngineAudioOutput::Stop(AudioStreamId stream) {
    Slot* slot = Find(stream);
    if (slot == nullptr) return AudioStatus::Failed;
    uint8_t state = slot->state.load(std::memory_order_acquire);
    for (;;) {
        if (state == kPlaying || state == kPaused) {
            // A failed exchange reloads the state and the loop decides again: the audio thread may
            // have moved the sound from playing to ending in the meantime.
            if (!slot->state.compare_exchange_weak(state, kStopped, std::memory_order_seq_cst)) {
                continue;
            }
            // Stopped sounds draw from the same counter as those that play out, so delivery can
            // sort both kinds into one order.
            slot->finishOrder.store(finishCounter_.fetch_add(1) + 1, std::memory_order_relaxed);
            // The mixer skips paused slots, so only a sound that was playing can still be in use
            // by a pass.
            if (state == kPlaying) WaitForMixPasses();
            return AudioStatus::Ok;
        }
        // The audio thread is recording that the sound played out; that is its completion.
        if (state == kEnding) WaitForMixPasses();
        return AudioStatus::Ok;
    }
}

void EngineAudioOutput::Close(AudioStreamId stream) {
    Slot* slot = Find(stream);
    if (slot == nullptr) return;
    // The slot is marked stopped, not free, during the wait. A pass that is just ending the sound
    // then fails its own exchange and cannot overwrite the state set here.
    const uint8_t state = slot->state.exchange(kStopped, std::memory_order_seq_cst);
    if (state == kPlaying || state == kEnding) WaitForMixPasses();
    slot->samples = nullptr;
    slot->queued = false;
    slot->state.store(kFree, std::memory_order_release);
}

uint64_t EngineAudioOutput::ClockFrames() const {
    return static_cast<uint64_t>(std::max<int64_t>(0, mixedUntil_.load(std::memory_order_relaxed)));
}

uint64_t EngineAudioOutput::FrameAt(int64_t engineNanos) const {
    // One frame is one nanosecond, so the time passes through unchanged. A negative time would
    // turn into a huge frame if it were cast.
    return engineNanos <= 0 ? kStartNow : static_cast<uint64_t>(engineNanos);
}

void EngineAudioOutput::SetCompletionHandler(AudioCompletion handler) {
    handler_ = std::move(handler);
}

// Takes a snapshot of the finished slots, sorts it by finishing number and only then calls the
// handler, which may itself open or close streams. A sound that ends after the snapshot waits for
// the next call.
void EngineAudioOutput::DeliverCompletions() {
    struct Done {
        uint64_t order;
        size_t index;
        AudioStreamId stream;
    };
    std::array<Done, kMaxStreams> done{};
    size_t count = 0;
    for (size_t i = 0; i < kMaxStreams; ++i) {
        const uint8_t state = slots_[i].state.load(std::memory_order_acquire);
        if (state == kEnded || state == kStopped) {
            done[count++] = {slots_[i].finishOrder.load(std::memory_order_relaxed), i,
                             MakeId(i, slots_[i].generation)};
        }
    }
    std::sort(done.begin(), done.begin() + count,
              [](const Done& a, const Done& b) { return a.order < b.order; });
    for (size_t n = 0; n < count; ++n) {
        Slot& slot = slots_[done[n].index];
        // A handler called before may have closed or reopened this stream.
        if (MakeId(done[n].index, slot.generation) != done[n].stream) continue;
        // A stream closed by an earlier handler still matches its identifier, so its state is read
        // again. It becomes reported before the handler runs, which keeps a nested delivery from
        // reporting it twice.
        uint8_t state = slot.state.load(std::memory_order_acquire);
        if ((state != kEnded && state != kStopped) ||
            !slot.state.compare_exchange_strong(state, kReported, std::memory_order_acq_rel)) {
            continue;
        }
        if (handler_) handler_(done[n].stream, slot.userValue);
    }
}

std::string EngineAudioOutput::ErrorText(AudioStatus status) const {
    switch (status) {
        case AudioStatus::Ok:
            return {};
        case AudioStatus::Unsupported:
            return "None of the installed WAVE devices can play a WAVE file of this type/format.";
        case AudioStatus::Busy:
            return "All the sound channels of the audio output are in use.";
        case AudioStatus::NoMemory:
            return "Not enough memory free to play WAVE";
        case AudioStatus::Failed:
            break;
    }
    return "The audio output could not play the sound.";
}

void EngineAudioOutput::WaitForMixPasses() const {
    // Passes run one at a time, so once as many have ended as had begun, none that could have
    // seen the old state is still running. An audio thread stuck in a pass is waited for a
    // second at most.
    const uint64_t begun = passesBegun_.load(std::memory_order_seq_cst);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (passesEnded_.load(std::memory_order_seq_cst) < begun &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void EngineAudioOutput::Mix(void* self, float* buffer, uint32_t frames, int64_t start,
                            uint32_t sampleRate) noexcept {
    static_cast<EngineAudioOutput*>(self)->MixInto(buffer, frames, start, sampleRate);
}

void EngineAudioOutput::MixInto(float* buffer, uint32_t frames, int64_t start,
                                uint32_t sampleRate) noexcept {
    // Sequentially consistent, pairing with the client's state change and its load of the
    // counters in WaitForMixPasses: a pass it does not wait for sees the new state.
    passesBegun_.fetch_add(1, std::memory_order_seq_cst);
    // An empty buffer or a zero rate mixes nothing, but the pass is still counted at both ends, so
    // a waiting client is not held up.
    if (sampleRate > 0 && frames > 0) {
        for (Slot& slot : slots_) {
            if (slot.state.load(std::memory_order_seq_cst) != kPlaying) continue;
            uint32_t first = 0;
            if (!slot.begun && slot.startNanos > start) {
                // The sound starts on the sample its time falls on, the way the synthesizer
                // places its notes.
                const int64_t ahead = slot.startNanos - start;
                // Comparing whole seconds first keeps the multiplication below from overflowing
                // for a distant start. With 256 frames at 48000 the right side is 0, so a sound
                // one second or more ahead is skipped here.
                if (ahead / kNanosPerSecond > frames / sampleRate) continue;
                // Rounds down to a frame: 2,083,334 ns ahead at 48000 gives 100.
                const int64_t offset = ahead * sampleRate / kNanosPerSecond;
                // The sound is not marked begun, so the next pass computes its offset afresh.
                if (offset >= frames) continue;
                first = static_cast<uint32_t>(offset);
            }
            MixSlot(slot, buffer, first, frames, sampleRate);
        }
        mixedUntil_.store(start + int64_t{frames} * kNanosPerSecond / sampleRate,
                          std::memory_order_relaxed);
    }
    passesEnded_.fetch_add(1, std::memory_order_seq_cst);
}

void EngineAudioOutput::MixSlot(Slot& slot, float* buffer, uint32_t first, uint32_t frames,
                                uint32_t sampleRate) noexcept {
    slot.begun = true;
    const PcmFormat& format = slot.format;
    // Source frames per stream frame in 32.32 fixed point: 24000 into 48000 gives 0x80000000, half
    // a frame.
    const uint64_t step = (uint64_t{format.rate} << 32) / sampleRate;
    const uint64_t total = slot.frameCount;
    const size_t sampleBytes = format.frameBytes / format.channels;
    const bool stereo = format.channels == 2;
    uint64_t position = slot.position;
    for (uint32_t k = first; k < frames; ++k) {
        const uint64_t index = position >> 32;
        if (index >= total) break;
        const float fraction = static_cast<float>(position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        const uint8_t* here = slot.samples + index * format.frameBytes;
        // The last frame has no successor and is interpolated with itself, which keeps the read
        // inside the caller's samples.
        const uint8_t* next = index + 1 < total ? here + format.frameBytes : here;
        const float l0 = DecodeSample(here, format.kind);
        const float left = l0 + (DecodeSample(next, format.kind) - l0) * fraction;
        float right = left;
        if (stereo) {
            const float r0 = DecodeSample(here + sampleBytes, format.kind);
            right = r0 + (DecodeSample(next + sampleBytes, format.kind) - r0) * fraction;
        }
        buffer[2 * size_t{k}] += left;
        buffer[2 * size_t{k} + 1] += right;
        position += step;
    }
    slot.position = position;
    // A sound whose last frame fills the end of this buffer finishes in this pass, not in the
    // next.
    if ((position >> 32) < total) return;
    uint8_t expected = kPlaying;
    // Failure means the client has stopped or closed the sound, and its state must stand. The
    // ending state in between lets the finishing number be written before the sound shows as
    // ended.
    if (!slot.state.compare_exchange_strong(expected, kEnding, std::memory_order_acq_rel)) return;
    slot.finishOrder.store(finishCounter_.fetch_add(1) + 1, std::memory_order_relaxed);
    expected = kEnding;
    // Release: the client reads the order once it sees the sound ended.
    slot.state.compare_exchange_strong(expected, kEnded, std::memory_order_release,
                                       std::memory_order_relaxed);
}

}  // namespace cx
