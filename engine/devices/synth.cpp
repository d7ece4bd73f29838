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
#include "engine/devices/render_crew.h"
#include "engine/devices/spsc_ring.h"
#include "engine/devices/synth_split.h"
#include "engine/devices/use_gate.h"

namespace tb {

namespace {

constexpr size_t kMaxOutputs = 16;
constexpr uint32_t kScratchFrames = 4096;
constexpr size_t kMidiChannels = 16;
// Instances rendering a file side by side when the program asks for no number. Each runs its own
// reverb and chorus, whatever its share of the notes, so past eight the extra cores buy little.
constexpr unsigned kDefaultRenderCores = 8;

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

// One FluidSynth instance with what it renders into.
struct SynthPart {
    SynthPart() = default;
    SynthPart(const SynthPart&) = delete;
    SynthPart& operator=(const SynthPart&) = delete;
    ~SynthPart() {
        if (synth != nullptr) delete_fluid_synth(synth);
        if (settings != nullptr) delete_fluid_settings(settings);
    }

    struct Due {
        uint32_t offset;  // frame of the buffer it is played at
        TimedMessage item;
    };

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // Split rendering only: what this part plays in the current buffer, and where it renders.
    std::vector<Due> due;
    std::vector<float> out;
};

// A FluidSynth instance with the SoundFont loaded; null when it cannot be made. It renders on the
// thread that calls it: FluidSynth's own threads meet every 64 frames, which costs a light song
// more than they share out, and rendering to a file spreads the notes over instances instead.
std::unique_ptr<SynthPart> MakeSynthPart(const std::string& soundFont, double rate) {
    auto part = std::make_unique<SynthPart>();
    part->settings = new_fluid_settings();
    if (part->settings == nullptr) return nullptr;
    fluid_settings_setnum(part->settings, "synth.sample-rate", rate);
    fluid_settings_setnum(part->settings, "synth.gain", 0.5);
    // Every call after set-up comes from the audio thread, so FluidSynth's lock is not needed.
    fluid_settings_setint(part->settings, "synth.threadsafe-api", 0);
    part->synth = new_fluid_synth(part->settings);
    // Checking the header first keeps FluidSynth's loaders from complaining about a file that is
    // no SoundFont at all; the user hears of it through the open-failure message.
    if (part->synth == nullptr || !fluid_is_soundfont(soundFont.c_str()) ||
        fluid_synth_sfload(part->synth, soundFont.c_str(), 1) == FLUID_FAILED) {
        return nullptr;
    }
    return part;
}

// Plays a message on one instance. Long messages are reported done by the caller, once every
// instance that plays them has.
void ApplyMessage(fluid_synth_t* synth, const TimedMessage& item) noexcept {
    if (item.data != nullptr) {
        // FluidSynth takes the body without the F0 and F7 brackets (GM/GS/XG resets, tuning).
        if (item.size >= 2 && item.data[0] == 0xF0) {
            const size_t end = item.data[item.size - 1] == 0xF7 ? item.size - 1 : item.size;
            fluid_synth_sysex(synth, reinterpret_cast<const char*>(item.data + 1),
                              static_cast<int>(end - 1), nullptr, nullptr, nullptr, 0);
        }
        return;
    }
    const auto status = static_cast<uint8_t>(item.message & 0xFF);
    const int channel = status & 0x0F;
    const int data1 = static_cast<int>((item.message >> 8) & 0x7F);
    const int data2 = static_cast<int>((item.message >> 16) & 0x7F);
    switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth, channel, data1);
            break;
        case 0x90:
            fluid_synth_noteon(synth, channel, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth, channel, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth, channel, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth, channel, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth, channel, data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth, channel, (data2 << 7) | data1);
            break;
        default:
            if (status == 0xFF) fluid_synth_system_reset(synth);
            break;
    }
}

// The synthesizer of the ports it is open on: each port hands it messages through its own ring,
// and it plays them, merged by due time, at their sample offsets. Rendering to a file it shares
// the notes out among several FluidSynth instances rendered side by side (NoteSplit says which
// plays what): reverb and chorus are linear, so the instances' sum is what one instance would
// have rendered, and each has the full polyphony, so none takes a voice another would have kept.
class SynthEngine final : public AudioSource {
  public:
    SynthEngine(std::vector<std::unique_ptr<SynthPart>> parts, uint32_t rate)
        : parts_(std::move(parts)), rate_(rate), split_(parts_.size()) {
        if (parts_.size() > 1) {
            for (auto& part : parts_) {
                part->due.reserve(kReservedDue);
                part->out.resize(2 * size_t{kScratchFrames});
            }
            crew_ = std::make_unique<RenderCrew>(parts_.size(),
                                                 [this](size_t part) { RenderPart(part); });
        }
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
    // Messages of a buffer past this many make a part's list grow, which only rendering to a
    // file does.
    static constexpr size_t kReservedDue = 4096;

    void MixPart(float* mix, uint32_t frames, Nanos start) noexcept;
    void Render(float* mix, uint32_t from, uint32_t to) noexcept;
    void Play(const TimedMessage& item, uint32_t offset) noexcept;
    void RenderPart(size_t part) noexcept;

    std::vector<std::unique_ptr<SynthPart>> parts_;
    uint32_t rate_;
    NoteSplit split_;
    std::unique_ptr<RenderCrew> crew_;
    std::vector<TimedMessage> longs_;  // long messages of the current buffer, split rendering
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

    DropRing<TimedMessage, 4096> ring;     // tick thread to audio thread
    Ring<TimedMessage, 256, 256> nowRing;  // thru, played at the start of the next buffer

  private:
    SynthBackend& backend_;
    SynthEngine& engine_;
    bool orphan_ = false;
};

void SynthEngine::MixInto(float* mix, uint32_t frames, Nanos start) noexcept {
    // The parts render into buffers of their own, of the scratch size.
    const uint32_t step = crew_ ? kScratchFrames : frames;
    mixes_.Enter();
    for (uint32_t done = 0; done < frames; done += step) {
        const uint32_t n = std::min(step, frames - done);
        MixPart(mix + 2 * size_t{done}, n, start + Nanos{done} * 1'000'000'000 / rate_);
    }
    mixes_.Exit();
}

void SynthEngine::MixPart(float* mix, uint32_t frames, Nanos start) noexcept {
    // The crew is idle between buffers, so the instances may be asked here.
    if (crew_) {
        for (size_t i = 0; i < parts_.size(); ++i) {
            const int voices = fluid_synth_get_active_voice_count(parts_[i]->synth);
            split_.SetLoad(i, static_cast<unsigned>(std::max(voices, 0)));
        }
    }
    std::array<SynthOutput*, kMaxOutputs> live{};
    size_t count = 0;
    for (auto& slot : outputs_) {
        if (SynthOutput* output = slot.load(std::memory_order_seq_cst)) {
            output->ring.ServeDrop(ReportDone);
            while (const TimedMessage* item = output->nowRing.Front()) {
                Play(*item, 0);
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
        if (!crew_) Render(mix, position, offset);
        position = offset;
        Play(*next, offset);
        source->ring.Pop();
    }
    if (!crew_) {
        Render(mix, position, frames);
        return;
    }
    for (auto& part : parts_) part->out.resize(2 * size_t{frames});
    crew_->Run();
    for (auto& part : parts_) {
        const float* out = part->out.data();
        for (size_t i = 0; i < 2 * size_t{frames}; ++i) mix[i] += out[i];
    }
    for (const TimedMessage& item : longs_) ReportDone(item);
    longs_.clear();
}

void SynthEngine::Render(float* mix, uint32_t from, uint32_t to) noexcept {
    fluid_synth_t* synth = parts_.front()->synth;
    while (from < to) {
        const uint32_t n = std::min(to - from, kScratchFrames);
        fluid_synth_write_float(synth, static_cast<int>(n), scratch_.data(), 0, 2, scratch_.data(),
                                1, 2);
        float* out = mix + 2 * size_t{from};
        for (uint32_t i = 0; i < 2 * n; ++i) out[i] += scratch_[i];
        from += n;
    }
}

void SynthEngine::Play(const TimedMessage& item, uint32_t offset) noexcept {
    if (!crew_) {
        ApplyMessage(parts_.front()->synth, item);
        ReportDone(item);
        return;
    }
    int owner = NoteSplit::kEveryPart;
    if (item.data != nullptr) {
        split_.SystemExclusive(item.data, item.size);
        longs_.push_back(item);
    } else {
        owner = split_.PartFor(item.message);
    }
    for (size_t i = 0; i < parts_.size(); ++i) {
        if (owner != NoteSplit::kEveryPart && static_cast<size_t>(owner) != i) continue;
        parts_[i]->due.push_back(SynthPart::Due{offset, item});
    }
}

// On the crew's threads: the part plays its messages of this buffer at their frames.
void SynthEngine::RenderPart(size_t index) noexcept {
    SynthPart& part = *parts_[index];
    const auto frames = static_cast<uint32_t>(part.out.size() / 2);
    uint32_t position = 0;
    // Every part renders every frame, even before its first note: FluidSynth's effects and
    // the events it has queued move on only as it renders.
    const auto renderTo = [&](uint32_t to) {
        if (to > position) {
            float* out = part.out.data();
            fluid_synth_write_float(part.synth, static_cast<int>(to - position), out,
                                    static_cast<int>(2 * position), 2, out,
                                    static_cast<int>(2 * position + 1), 2);
        }
        position = std::max(position, to);
    };
    for (const SynthPart::Due& due : part.due) {
        renderTo(due.offset);
        ApplyMessage(part.synth, due.item);
    }
    renderTo(frames);
    part.due.clear();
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
        // Rendering to a file has nothing to keep up with but the machine: the notes are shared
        // out among instances rendered side by side. Playing keeps to one instance on one
        // thread, which holds its deadlines best.
        size_t parts = 1;
        if (audio_.Driver() == "offline") {
            const unsigned cores = renderCores_ != 0 ? renderCores_
                                                     : std::min(std::thread::hardware_concurrency(),
                                                                kDefaultRenderCores);
            parts = std::clamp<size_t>(cores, 1, kMidiChannels);
        }
        std::vector<std::unique_ptr<SynthPart>> made(parts);
        // The first instance sets up what FluidSynth keeps for all; the others then read the
        // SoundFont each for itself, all at once.
        made[0] = MakeSynthPart(soundFont, audio_.SampleRate());
        if (made[0]) {
            std::vector<std::thread> loaders;
            for (size_t i = 1; i < parts; ++i) {
                loaders.emplace_back(
                    [&, i] { made[i] = MakeSynthPart(soundFont, audio_.SampleRate()); });
            }
            for (std::thread& loader : loaders) loader.join();
        }
        if (std::any_of(made.begin(), made.end(), [](const auto& part) { return !part; })) {
            made.clear();
            audio_.CloseIfUnused();
            return OpenError::SynthSetup;
        }
        auto engine = std::make_unique<SynthEngine>(std::move(made), audio_.SampleRate());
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
