/*
 * Mixes the registered sources into stereo float buffers and hands them to JACK, to an SDL device,
 * or to nobody when offline rendering is chosen. Opening the output or adding a source starts it
 * if needed, and removing the last source stops it. The public control methods serialise on one
 * mutex, while the rendering path takes no lock: it reads the source slots atomically and marks
 * each pass, so that a removal can wait for passes under way.
 */
#include "engine/devices/audio_output.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/devices/midi_bytes.h"

namespace tb {

namespace {

constexpr int kPreferredRate = 48000;
// At the preferred rate this is 256 / 48000 s, about 5.3 ms a buffer.
constexpr int kBufferFrames = 256;

bool Exists(const char* path) {
    return access(path, F_OK) == 0;
}

// SDL tries its ALSA and OSS drivers even where there is no sound card, and ALSA's library then
// fills stderr with complaints; drivers with nothing to open are skipped instead.
bool WorthTrying(const char* driver) {
    // Neither makes a sound, yet both would open and end the search early. StartSdl turns to the
    // dummy itself once the rest have failed.
    if (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0) return false;
    // sndio reaches the card through ALSA on Linux.
    if (std::strcmp(driver, "alsa") == 0 || std::strcmp(driver, "sndio") == 0) {
        return Exists("/dev/snd");
    }
    if (std::strcmp(driver, "dsp") == 0) return Exists("/dev/dsp");
    return true;
}

}  // namespace

AudioOutput::~AudioOutput() {
    std::lock_guard lock(mutex_);
    Stop();
}

// The output may run without a source after this; CloseIfUnused ends that.
bool AudioOutput::Open() {
    std::lock_guard lock(mutex_);
    return Running() || Start();
}

void AudioOutput::CloseIfUnused() {
    std::lock_guard lock(mutex_);
    if (sourceCount_ == 0 && Running()) Stop();
}

bool AudioOutput::AddSource(AudioSource* source) {
    std::lock_guard lock(mutex_);
    if (!Running() && !Start()) return false;
    for (auto& slot : sources_) {
        AudioSource* expected = nullptr;
        // The exchange claims a slot only if it is empty, and a render pass may pick the source up
        // at once. The output is already started here, so the sample rate is set by then.
        if (slot.compare_exchange_strong(expected, source, std::memory_order_seq_cst)) {
            ++sourceCount_;
            return true;
        }
    }
    if (sourceCount_ == 0) Stop();
    return false;
}

void AudioOutput::RemoveSource(AudioSource* source) {
    std::lock_guard lock(mutex_);
    bool found = false;
    for (auto& slot : sources_) {
        AudioSource* expected = source;
        found |= slot.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst);
    }
    if (!found) return;
    // A pass that loaded the pointer before its slot was cleared may still be mixing from it.
    // Waiting here lets the caller destroy the source once this returns.
    renders_.WaitForPasses();
    if (--sourceCount_ == 0) Stop();
}

bool AudioOutput::UseRender(uint32_t sampleRate, uint32_t blockFrames) {
    std::lock_guard lock(mutex_);
    // The rate and block size are read only by Start, so they cannot change under a running
    // output.
    if (Running()) return false;
    offlineRate_ = sampleRate;
    offlineBlock_ = blockFrames;
    return true;
}

void AudioOutput::UseDevices() {
    std::lock_guard lock(mutex_);
    offlineRate_ = 0;
    offlineBlock_ = 0;
    // With sources still attached the current output carries on; the devices are tried at the next
    // start.
    if (sourceCount_ == 0 && Running()) Stop();
}

// Runs with the mutex held. Offline settings win over JACK, and JACK over SDL; a JACK that
// connects but cannot attach falls through to SDL.
bool AudioOutput::Start() {
    if (offlineRate_ != 0) {
        sampleRate_ = offlineRate_;
        bufferFrames_.store(offlineBlock_, std::memory_order_relaxed);
        driver_ = "offline";
        return true;
    }
    if (jack_ != nullptr && jack_->Connect()) {
        // Set before attaching, because RenderJack divides by it.
        sampleRate_ = jack_->SampleRate();
        if (sampleRate_ > 0 && jack_->AttachAudio(this)) {
            bufferFrames_.store(jack_->BufferSize(), std::memory_order_relaxed);
            driver_ = "jack";
            return true;
        }
    }
    return StartSdl();
}

bool AudioOutput::StartSdl() {
    // With the variable set, SDL picks the driver it names; otherwise the drivers are tried one by
    // one in SDL's order.
    if (std::getenv("SDL_AUDIODRIVER") != nullptr) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            if (OpenSdlDevice()) return true;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    } else {
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
            const char* name = SDL_GetAudioDriver(i);
            if (!WorthTrying(name) || SDL_AudioInit(name) != 0) continue;
            if (OpenSdlDevice()) return true;
            SDL_AudioQuit();
        }
    }
    // No sound device: the dummy driver still consumes buffers in real time. Unless it was asked
    // for, the user hears of it: the synthesizer plays, but nothing sounds.
    if (SDL_AudioInit("dummy") == 0) {
        if (OpenSdlDevice()) {
            // Static, so the message appears once per process however often the output restarts.
            static std::atomic<bool> told{false};
            const bool unasked = std::getenv("SDL_AUDIODRIVER") == nullptr;
            silent_.store(unasked, std::memory_order_relaxed);
            if (unasked && !told.exchange(true)) {
                std::fputs(
                    "TONEBUS: no sound output could be opened, so the built-in "
                    "synthesizer and WAVE sounds play silently.\n",
                    stderr);
            }
            return true;
        }
        SDL_AudioQuit();
    }
    return false;
}

bool AudioOutput::OpenSdlDevice() {
    SDL_AudioSpec want{};
    want.freq = kPreferredRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = [](void* self, Uint8* stream, int bytes) {
        static_cast<AudioOutput*>(self)->SdlCallback(stream, bytes);
    };
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the rate may differ from the request; SDL converts format and channels, so the callback
    // can count on stereo floats.
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) return false;
    sdlDevice_ = device;
    sampleRate_ = static_cast<uint32_t>(have.freq);
    bufferFrames_.store(have.samples, std::memory_order_relaxed);
    nextStart_ = 0;
    const char* name = SDL_GetCurrentAudioDriver();
    driver_ = name != nullptr ? name : "sdl";
    // SDL opens a device paused, so the callback first runs here, after the rate it divides by and
    // its clock estimate are set.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

// Runs with the mutex held, and closing an SDL device waits for its callback, so the callback must
// never take that mutex. Offline there is no device to close and only the state below is reset.
void AudioOutput::Stop() {
    if (driver_ == "jack") {
        jack_->DetachAudio();
    } else if (sdlDevice_ != 0) {
        SDL_CloseAudioDevice(sdlDevice_);
        sdlDevice_ = 0;
        if (std::getenv("SDL_AUDIODRIVER") != nullptr) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        } else {
            SDL_AudioQuit();
        }
        // SDL keeps some of its own state until SDL_Quit; nothing else here uses SDL.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
    driver_.clear();
    silent_.store(false, std::memory_order_relaxed);
    bufferFrames_.store(0, std::memory_order_relaxed);
}

void AudioOutput::Render(float* interleaved, uint32_t frames, Nanos start) noexcept {
    // Must come before the slots are read, or RemoveSource could miss this pass and return while
    // it still uses the source.
    renders_.Enter();
    std::fill(interleaved, interleaved + 2 * size_t{frames}, 0.0f);
    for (auto& slot : sources_) {
        if (AudioSource* source = slot.load(std::memory_order_seq_cst)) {
            source->MixInto(interleaved, frames, start);
        }
    }
    renders_.Exit();
}

void AudioOutput::SdlCallback(uint8_t* stream, int bytes) noexcept {
    // A frame is two floats, 8 bytes: 2048 bytes make 256 frames, or 5,333,333 ns at 48000 Hz.
    const auto frames = static_cast<uint32_t>(bytes / static_cast<int>(2 * sizeof(float)));
    const Nanos bufferNanos = Nanos{frames} * 1'000'000'000 / sampleRate_;
    // The buffer asked for now plays after the one the device is playing. The estimate follows
    // the sample count and is pulled gently towards the clock, so offsets within a buffer stay
    // smooth while the two clocks cannot drift apart.
    const Nanos expected = MonotonicNow() + bufferNanos;
    // The first buffer, or a gap of more than two buffers (about 10.7 ms in that case), jumps
    // straight to the clock. Smaller errors shrink by a 32nd per buffer: 320,000 ns moves the
    // estimate by 10,000.
    if (nextStart_ == 0 || std::llabs(nextStart_ - expected) > 2 * bufferNanos) {
        nextStart_ = expected;
    } else {
        nextStart_ += (expected - nextStart_) / 32;
    }
    Render(reinterpret_cast<float*>(stream), frames, nextStart_);
    nextStart_ += bufferNanos;
}

void AudioOutput::RenderJack(float* left, float* right, uint32_t frames, Nanos start) noexcept {
    const uint32_t chunkFrames = static_cast<uint32_t>(scratch_.size() / 2);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(chunkFrames, frames - done);
        // The offset is computed from the total done, so rounding does not add up over chunks. If
        // the scratch buffer held 1024 frames, 2500 would go as 1024, 1024 and 452, the second
        // starting 21,333,333 ns in at 48000 Hz. It must hold at least one frame for the loop to
        // advance.
        Render(scratch_.data(), n, start + Nanos{done} * 1'000'000'000 / sampleRate_);
        for (uint32_t i = 0; i < n; ++i) {
            left[done + i] = scratch_[2 * i];
            right[done + i] = scratch_[2 * i + 1];
        }
        done += n;
    }
}

}  // namespace tb
