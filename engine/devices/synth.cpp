#include "engine/devices/synth.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/devices/audio_output.h"
#include "engine/devices/midi_bytes.h"
#include "engine/devices/spsc_ring.h"
#include "engine/devices/use_gate.h"

namespace tb {

namespace {

constexpr size_t kMaxOutputs = 16;
constexpr uint32_t kScratchFrames = 4096;

void QuietFluidLogs() {
    // FluidSynth's notices are for its own command line; what matters to the user (a SoundFont
    // that will not load) reaches them as the engine's own open-failure message.
    static const bool done = [] {
        fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        return true;
    }();
    (void)done;
}

}  // namespace

class SynthOutput;

// One FluidSynth instance; the ports it is open on each hand it messages through their own ring,
// and it plays them, merged by due time, at their sample offsets.
class SynthEngine final : public AudioSource {
  public:
    SynthEngine(fluid_settings_t* settings, fluid_synth_t* synth, uint32_t rate)
        : settings_(settings), synth_(synth), rate_(rate) {}
    ~SynthEngine() override {
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }

    bool Attach(SynthOutput* output) {
        for (auto& slot : outputs_) {
            SynthOutput* expected = nullptr;
            if (slot.compare_exchange_strong(expected, output, std::memory_order_seq_cst)) {
                return true;
            }
        }
        return false;
    }

    void Detach(SynthOutput* output) noexcept {
        for (auto& slot : outputs_) {
            SynthOutput* expected = output;
            slot.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst);
        }
        mixes_.WaitForPasses();
    }

    void MixInto(float* mix, uint32_t frames, Nanos start) noexcept override;

  private:
    void Render(float* mix, uint32_t from, uint32_t to) noexcept;
    void Apply(const TimedMessage& item) noexcept;

    fluid_settings_t* settings_;
    fluid_synth_t* synth_;
    uint32_t rate_;
    std::array<std::atomic<SynthOutput*>, kMaxOutputs> outputs_{};
    UseGate mixes_;
    std::array<float, 2 * kScratchFrames> scratch_{};  // audio thread only
};

class SynthOutput final : public OutputDevice {
  public:
    SynthOutput(SynthBackend& backend, SynthEngine& engine) : backend_(backend), engine_(engine) {}
    ~SynthOutput() override {
        if (orphan_) return;
        engine_.Detach(this);
        while (const TimedMessage* item = ring.Front()) {
            ReportDone(*item);
            ring.Pop();
        }
        while (nowRing.Front() != nullptr) nowRing.Pop();
        backend_.Release(&engine_);
    }

    // For an output that never got a slot: nothing to detach or hand back.
    void Orphan() { orphan_ = true; }

    bool Send(uint32_t message, Nanos due) noexcept override {
        return ring.Push(TimedMessage{due, message, 0, nullptr, nullptr, nullptr});
    }
    bool SendNow(uint32_t message) noexcept override {
        return nowRing.Push(TimedMessage{0, message, 0, nullptr, nullptr, nullptr});
    }
    bool SendLong(const uint8_t* data, size_t size, Nanos due, void (*done)(void*),
                  void* ctx) noexcept override {
        return ring.Push(TimedMessage{due, 0, static_cast<uint32_t>(size), data, done, ctx});
    }
    void DropPending(Nanos from) noexcept override { ring.RequestDrop(from); }
    Nanos Lead() const noexcept override { return backend_.AudioLead(); }

    DropRing<TimedMessage, 4096> ring;  // tick thread to audio thread
    Ring<TimedMessage, 256, 256> nowRing;  // thru, played at the start of the next buffer

  private:
    SynthBackend& backend_;
    SynthEngine& engine_;
    bool orphan_ = false;
};

void SynthEngine::MixInto(float* mix, uint32_t frames, Nanos start) noexcept {
    mixes_.Enter();
    std::array<SynthOutput*, kMaxOutputs> live{};
    size_t count = 0;
    for (auto& slot : outputs_) {
        if (SynthOutput* output = slot.load(std::memory_order_seq_cst)) {
            output->ring.ServeDrop(ReportDone);
            while (const TimedMessage* item = output->nowRing.Front()) {
                Apply(*item);
                output->nowRing.Pop();
            }
            live[count++] = output;
        }
    }
    // The ports' rings are each in due order; take the earliest front until the rest is due
    // after this buffer.
    uint32_t position = 0;
    for (;;) {
        SynthOutput* source = nullptr;
        const TimedMessage* next = nullptr;
        for (size_t i = 0; i < count; ++i) {
            const TimedMessage* front = live[i]->ring.Front();
            if (front != nullptr && (next == nullptr || front->due < next->due)) {
                next = front;
                source = live[i];
            }
        }
        if (next == nullptr) break;
        const Nanos ahead = next->due - start;
        if (ahead >= Nanos{frames} * 1'000'000'000 / rate_) break;
        const auto offset = static_cast<uint32_t>(
            std::clamp<Nanos>(ahead * rate_ / 1'000'000'000, position, frames));
        Render(mix, position, offset);
        position = offset;
        Apply(*next);
        source->ring.Pop();
    }
    Render(mix, position, frames);
    mixes_.Exit();
}

void SynthEngine::Render(float* mix, uint32_t from, uint32_t to) noexcept {
    while (from < to) {
        const uint32_t n = std::min(to - from, kScratchFrames);
        fluid_synth_write_float(synth_, static_cast<int>(n), scratch_.data(), 0, 2, scratch_.data(),
                                1, 2);
        float* out = mix + 2 * size_t{from};
        for (uint32_t i = 0; i < 2 * n; ++i) out[i] += scratch_[i];
        from += n;
    }
}

void SynthEngine::Apply(const TimedMessage& item) noexcept {
    if (item.data != nullptr) {
        // FluidSynth takes the body without the F0 and F7 brackets (GM/GS/XG resets, tuning).
        if (item.size >= 2 && item.data[0] == 0xF0) {
            const size_t end = item.data[item.size - 1] == 0xF7 ? item.size - 1 : item.size;
            fluid_synth_sysex(synth_, reinterpret_cast<const char*>(item.data + 1),
                              static_cast<int>(end - 1), nullptr, nullptr, nullptr, 0);
        }
        ReportDone(item);
        return;
    }
    const auto status = static_cast<uint8_t>(item.message & 0xFF);
    const int channel = status & 0x0F;
    const int data1 = static_cast<int>((item.message >> 8) & 0x7F);
    const int data2 = static_cast<int>((item.message >> 16) & 0x7F);
    switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, channel, data1);
            break;
        case 0x90:
            fluid_synth_noteon(synth_, channel, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, channel, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, channel, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, channel, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, channel, data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth_, channel, (data2 << 7) | data1);
            break;
        default:
            if (status == 0xFF) fluid_synth_system_reset(synth_);
            break;
    }
}

SynthBackend::SynthBackend(AudioOutput& audio) : audio_(audio) {}

SynthBackend::~SynthBackend() = default;

Nanos SynthBackend::AudioLead() const noexcept {
    return audio_.Lead();
}

void SynthBackend::SetRenderCores(unsigned cores) {
    std::lock_guard lock(mutex_);
    renderCores_ = cores;
}

void SynthBackend::SetSoundFont(const std::string& path) {
    std::lock_guard lock(mutex_);
    chosen_ = path;
    toldMissing_ = false;
}

std::string SynthBackend::SoundFont() {
    std::lock_guard lock(mutex_);
    return FindSoundFont(SoundFontCandidates(chosen_));
}

void SynthBackend::ListOutputs(std::vector<DeviceDesc>& out) {
    std::lock_guard lock(mutex_);
    if (engine_ != nullptr || !FindSoundFont(SoundFontCandidates(chosen_)).empty()) {
        out.push_back(DeviceDesc{kSynthName, false});
        return;
    }
    if (!toldMissing_) {
        toldMissing_ = true;
        std::fputs(
            "TONEBUS: no General MIDI SoundFont was found, so \"Cantabrix GM Synth\" is not "
            "offered. Install fluid-soundfont-gm or set CX_SOUNDFONT to an .sf2 file.\n",
            stderr);
    }
}

OpenError SynthBackend::OpenOutput(size_t index, std::unique_ptr<OutputDevice>& device) {
    std::lock_guard lock(mutex_);
    if (index != 0) return OpenError::Vanished;
    if (engine_ == nullptr) {
        const std::string soundFont = FindSoundFont(SoundFontCandidates(chosen_));
        if (soundFont.empty()) return OpenError::Vanished;
        if (!audio_.Open()) return OpenError::Other;
        QuietFluidLogs();
        fluid_settings_t* settings = new_fluid_settings();
        if (settings == nullptr) {
            audio_.CloseIfUnused();
            return OpenError::Other;
        }
        fluid_settings_setnum(settings, "synth.sample-rate", audio_.SampleRate());
        fluid_settings_setnum(settings, "synth.gain", 0.5);
        // Every call after set-up comes from the audio thread, so FluidSynth's lock is not needed.
        fluid_settings_setint(settings, "synth.threadsafe-api", 0);
        // Rendering to a file has nothing to keep up with but the machine: FluidSynth renders the
        // voices on several cores and mixes them in order, so every event keeps its sample.
        // Its workers meet every 64 frames, and past four of them the meetings cost more than
        // they share out (a light song then renders slower than on one core). Playing keeps to
        // one thread, which holds its deadlines best.
        if (audio_.Driver() == "offline") {
            const unsigned cores = renderCores_ != 0
                                       ? renderCores_
                                       : std::min(std::thread::hardware_concurrency(), 4u);
            fluid_settings_setint(settings, "synth.cpu-cores",
                                  static_cast<int>(std::clamp(cores, 1u, 256u)));
        }
        fluid_synth_t* synth = new_fluid_synth(settings);
        // Checking the header first keeps FluidSynth's loaders from complaining about a file
        // that is no SoundFont at all; the user hears of it through the open-failure message.
        if (synth == nullptr || !fluid_is_soundfont(soundFont.c_str()) ||
            fluid_synth_sfload(synth, soundFont.c_str(), 1) == FLUID_FAILED) {
            if (synth != nullptr) delete_fluid_synth(synth);
            delete_fluid_settings(settings);
            audio_.CloseIfUnused();
            return OpenError::SynthSetup;
        }
        auto engine = std::make_unique<SynthEngine>(settings, synth, audio_.SampleRate());
        if (!audio_.AddSource(engine.get())) {
            audio_.CloseIfUnused();
            return OpenError::Other;
        }
        engine_ = std::move(engine);
    }
    auto output = std::make_unique<SynthOutput>(*this, *engine_);
    if (!engine_->Attach(output.get())) {
        output->Orphan();
        return OpenError::InUse;
    }
    ++users_;
    device = std::move(output);
    return OpenError::None;
}

void SynthBackend::Release(SynthEngine* engine) {
    std::lock_guard lock(mutex_);
    if (engine != engine_.get() || --users_ > 0) return;
    audio_.RemoveSource(engine_.get());
    engine_.reset();
}

}  // namespace tb
