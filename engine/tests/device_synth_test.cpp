// The built-in synthesizer rendered offline: notes start at their sample, what is dropped stays
// silent, dumps are reported done, and without a SoundFont it is not offered.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/devices/audio_output.h"
#include "engine/devices/synth.h"

namespace tb {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 4096;  // a multiple of the synthesizer's 64-sample blocks
constexpr Nanos kStart = 1'000'000'000;

// The engine-clock time of a sample, rounded up so that it maps back onto that very sample.
Nanos TimeOf(uint64_t sample) {
    return kStart + static_cast<Nanos>((sample * 1'000'000'000 + kRate - 1) / kRate);
}

class Synth : public ::testing::Test {
  protected:
    void SetUp() override {
        if (synth_.SoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
        ASSERT_EQ(synth_.OpenOutput(0, device_), OpenError::None);
    }

    // Renders the next buffer and returns the index of its first audible sample (or kFrames).
    uint32_t RenderNext() {
        std::vector<float> buffer(2 * kFrames);
        audio_->Render(buffer.data(), kFrames, TimeOf(rendered_));
        rendered_ += kFrames;
        for (uint32_t i = 0; i < kFrames; ++i) {
            if (std::fabs(buffer[2 * i]) > 1e-6f || std::fabs(buffer[2 * i + 1]) > 1e-6f) return i;
        }
        return kFrames;
    }

    std::unique_ptr<AudioOutput> audio_ = AudioOutput::Offline(kRate);
    SynthBackend synth_{*audio_};
    std::unique_ptr<OutputDevice> device_;
    uint64_t rendered_ = 0;
};

TEST_F(Synth, ANoteSoundsFromItsSampleOnward) {
    EXPECT_EQ(device_->Lead(), 0) << "offline, nothing plays ahead";
    EXPECT_EQ(RenderNext(), kFrames);
    ASSERT_TRUE(device_->Send(0x7F3C90, TimeOf(kFrames + 1000)));
    const uint32_t first = RenderNext();
    // FluidSynth starts voices on its 64-sample block boundaries.
    EXPECT_GE(first, 1000u);
    EXPECT_LT(first, 1000u + 64u);
}

TEST_F(Synth, LateNotesSoundAtOnceAndDroppedOnesNever) {
    ASSERT_TRUE(device_->Send(0x7F3C90, TimeOf(kFrames + 2000)));
    device_->DropPending(TimeOf(kFrames + 2000));  // due exactly at the cut: dropped
    EXPECT_EQ(RenderNext(), kFrames);
    EXPECT_EQ(RenderNext(), kFrames);
    ASSERT_TRUE(device_->Send(0x7F4090, kStart));  // long past
    EXPECT_LT(RenderNext(), 64u);
}

TEST_F(Synth, ADropKeepsWhatIsDueBeforeItsCut) {
    ASSERT_TRUE(device_->Send(0x7F3C90, TimeOf(kFrames + 1000)));
    ASSERT_TRUE(device_->Send(0x7F4090, TimeOf(3 * kFrames)));
    device_->DropPending(TimeOf(2 * kFrames));
    EXPECT_EQ(RenderNext(), kFrames);
    const uint32_t first = RenderNext();
    EXPECT_GE(first, 1000u);
    EXPECT_LT(first, 1000u + 64u);
}

TEST_F(Synth, DumpsAreReportedDoneOnceApplied) {
    static const uint8_t kGmOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    std::atomic<int> done{0};
    auto report = [](void* ctx) { static_cast<std::atomic<int>*>(ctx)->fetch_add(1); };
    ASSERT_TRUE(device_->SendLong(kGmOn, sizeof kGmOn, TimeOf(10), report, &done));
    EXPECT_EQ(done.load(), 0);
    RenderNext();
    EXPECT_EQ(done.load(), 1);

    // Closing still reports what never played.
    ASSERT_TRUE(
        device_->SendLong(kGmOn, sizeof kGmOn, TimeOf(rendered_ + 10 * kFrames), report, &done));
    device_.reset();
    EXPECT_EQ(done.load(), 2);
}

TEST_F(Synth, PortsShareOneSynthesizerAndTheLastCloseStopsTheStream) {
    std::unique_ptr<OutputDevice> second;
    ASSERT_EQ(synth_.OpenOutput(0, second), OpenError::None);
    ASSERT_TRUE(second->Send(0x7F3C91, TimeOf(300)));
    const uint32_t first = RenderNext();
    EXPECT_LT(first, kFrames);
    second.reset();
    EXPECT_TRUE(audio_->Running());
    device_.reset();
    EXPECT_FALSE(audio_->Running());
}

TEST(SynthWithoutSoundFont, IsNotOfferedAndSaysSoOnce) {
    const char* saved = std::getenv("CX_SOUNDFONT");
    const std::optional<std::string> restore =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("CX_SOUNDFONT", "none", 1);
    auto audio = AudioOutput::Offline(kRate);
    SynthBackend synth(*audio);
    ::testing::internal::CaptureStderr();
    std::vector<DeviceDesc> outputs;
    synth.ListOutputs(outputs);
    synth.ListOutputs(outputs);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outputs.empty());
    EXPECT_EQ(said,
              "TONEBUS: no General MIDI SoundFont was found, so \"Cantabrix GM Synth\" is not "
              "offered. Install fluid-soundfont-gm or set CX_SOUNDFONT to an .sf2 file.\n");
    std::unique_ptr<OutputDevice> device;
    EXPECT_EQ(synth.OpenOutput(0, device), OpenError::Vanished);
    if (restore) {
        setenv("CX_SOUNDFONT", restore->c_str(), 1);
    } else {
        unsetenv("CX_SOUNDFONT");
    }
}

// The General MIDI SoundFont names its 128 melodic presets in bank 0; a file that is no
// SoundFont gives none.
TEST_F(Synth, ItsSoundFontsPresetsAreListedInBankAndProgramOrder) {
    std::vector<SynthPresetDesc> presets;
    ASSERT_TRUE(SynthPresetsOf(synth_.SoundFont(), presets));
    size_t melodic = 0;
    for (size_t i = 0; i < presets.size(); ++i) {
        if (presets[i].bank == 0) ++melodic;
        EXPECT_FALSE(presets[i].name.empty()) << i;
        if (i > 0) {
            EXPECT_LT(presets[i - 1].bank << 8 | presets[i - 1].program,
                      presets[i].bank << 8 | presets[i].program);
        }
    }
    EXPECT_EQ(melodic, 128u);
    EXPECT_FALSE(SynthPresetsOf("/proc/self/status", presets));
    EXPECT_TRUE(presets.empty());
    EXPECT_FALSE(SynthPresetsOf("", presets));
}

}  // namespace
}  // namespace tb
