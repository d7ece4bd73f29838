// The WAVE mixer on the engine's audio stream, driven the way the engine drives its sources: the
// test stands in for TbAddAudioSource and calls the mix function with known buffer start times.
#include "audio/engine_audio_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <new>
#include <thread>
#include <vector>

namespace {

// Allocations made by this thread while counting; the mixer must make none.
thread_local bool counting = false;
// One counter per thread, so allocations of a test's other threads do not disturb it.
thread_local int allocations = 0;

}  // namespace

namespace {
// Backs the replaced operator new of the whole test program. Zero bytes are requested as one
// because malloc may return null for zero, while operator new must return a pointer or throw.
void* Allocate(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

// The replacements below belong together: memory now comes from malloc, so the plain, array and
// sized forms of delete must all hand it to free.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace cx {
namespace {

constexpr uint32_t kRate = 48000;
// Far enough from 0 that a time one millisecond earlier is still a positive frame and does not
// turn into kStartNow.
constexpr int64_t kBufferStart = 5'000'000'000;

// The engine's side: one source place.
struct FakeEngine {
    // The members are static because the output takes plain function pointers, which cannot carry
    // an object.
    static inline TbAudioMix mix = nullptr;
    static inline void* ctx = nullptr;
    static inline int adds = 0;
    static inline int removes = 0;
    static inline bool refuse = false;
    static int16_t Add(TbAudioMix m, void* c) {
        // 0 stands for a refused source, and the places already recorded stay untouched.
        if (refuse) return 0;
        ++adds;
        mix = m;
        ctx = c;
        // Any number but 0 would do; Remove checks that the same one comes back.
        return 3;
    }
    static void Remove(int16_t source) {
        EXPECT_EQ(source, 3);
        ++removes;
        mix = nullptr;
    }
};

// The engine time of a sample of the stream, rounded up so that it falls on that very sample.
int64_t TimeOf(int64_t start, uint64_t sample, uint32_t rate = kRate) {
    // Rounding up makes up for the mixer's rounding down. Sample 1 at 48000 lies at 20833.3 ns:
    // 20834 maps back to sample 1, while 20833 would map to sample 0.
    return start + static_cast<int64_t>((sample * 1'000'000'000 + rate - 1) / rate);
}

// Builds the plain 16-byte record, low bytes first. The high bytes of the channels, the block size
// and the bits are fixed at 0, so those values must stay below 256.
std::vector<uint8_t> Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    const uint32_t average = rate * align;
    std::vector<uint8_t> f = {
        static_cast<uint8_t>(tag),           static_cast<uint8_t>(tag >> 8),
        static_cast<uint8_t>(channels),      0,
        static_cast<uint8_t>(rate),          static_cast<uint8_t>(rate >> 8),
        static_cast<uint8_t>(rate >> 16),    static_cast<uint8_t>(rate >> 24),
        static_cast<uint8_t>(average),       static_cast<uint8_t>(average >> 8),
        static_cast<uint8_t>(average >> 16), static_cast<uint8_t>(average >> 24),
        static_cast<uint8_t>(align),         0,
        static_cast<uint8_t>(bits),          0};
    return f;
}

std::vector<uint8_t> Pcm16(std::initializer_list<int16_t> values) {
    std::vector<uint8_t> out;
    for (int16_t v : values) {
        out.push_back(static_cast<uint8_t>(v));
        // Going through the unsigned type shifts the bit pattern alone: -8192 is 0xE000 and is
        // stored as 0x00, 0xE0.
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    return out;
}

class MixerTest : public ::testing::Test {
  protected:
    MixerTest() {
        // The fake engine's statics outlive each test's fixture, so what the previous test left in
        // them is cleared here.
        FakeEngine::refuse = false;
        FakeEngine::adds = FakeEngine::removes = 0;
        // Completions are only collected, in the order they are delivered, for the tests to
        // compare.
        output->SetCompletionHandler([this](AudioStreamId stream, uint32_t user) {
            completed.push_back({stream, user});
        });
    }
    // Opens, queues and starts a sound; its identifier.
    AudioStreamId Play(const std::vector<uint8_t>& format, const std::vector<uint8_t>& samples,
                       uint64_t startFrame, uint32_t user = 7) {
        AudioStreamId stream = 0;
        lent.push_back(samples);  // the output reads them until the sound is done
        EXPECT_EQ(output->Open(format, user, stream), AudioStatus::Ok);
        EXPECT_EQ(output->Queue(stream, lent.back()), AudioStatus::Ok);
        EXPECT_EQ(output->Start(stream, startFrame), AudioStatus::Ok);
        return stream;
    }
    // One buffer of the stream, starting at `start`, over what is already in it.
    std::vector<float> Mix(int64_t start, uint32_t frames = 256, float base = 0.0f,
                           uint32_t rate = kRate) {
        // A base other than 0 shows whether the mixer adds to the buffer or overwrites it.
        std::vector<float> buffer(2 * size_t{frames}, base);
        FakeEngine::mix(FakeEngine::ctx, buffer.data(), frames, start, rate);
        return buffer;
    }
    // The index of the first frame with sound on either side. A silent buffer gives its frame
    // count, so 256 means silence in a buffer of the default size.
    static size_t FirstSound(const std::vector<float>& buffer) {
        for (size_t i = 0; i < buffer.size() / 2; ++i) {
            if (buffer[2 * i] != 0.0f || buffer[2 * i + 1] != 0.0f) return i;
        }
        return buffer.size() / 2;
    }

    std::unique_ptr<EngineAudioOutput> output =
        std::make_unique<EngineAudioOutput>(&FakeEngine::Add, &FakeEngine::Remove);
    std::vector<std::pair<AudioStreamId, uint32_t>> completed;
    std::deque<std::vector<uint8_t>> lent;
    const std::vector<uint8_t> mono16 = Format(1, 1, kRate, 16);
    // Each sample is 0x2020, or 8224, so no frame is zero and FirstSound finds the very first one
    // mixed.
    const std::vector<uint8_t> long16 = std::vector<uint8_t>(2 * 4096, 0x20);  // 4096 frames
};

TEST_F(MixerTest, ASoundStartsOnTheSampleItsDueTimeFallsOn) {
    // Covers both edges of the 256-frame buffer: its first frame, the one after it, and its last.
    for (const uint64_t sample : {0u, 1u, 100u, 255u}) {
        SCOPED_TRACE(sample);
        const AudioStreamId stream =
            Play(mono16, long16, output->FrameAt(TimeOf(kBufferStart, sample)));
        const std::vector<float> buffer = Mix(kBufferStart);
        EXPECT_EQ(FirstSound(buffer), sample);
        // The sound is far longer than one buffer and would otherwise still be heard from frame 0
        // in the next round.
        output->Close(stream);
    }
}

TEST_F(MixerTest, ASoundDueInALaterBufferWaitsForItAndThenPlaysOnWithoutAGap) {
    // Buffers of 240 frames last 5 ms exactly; the sound is due at frame 300.
    const int64_t second = kBufferStart + 5'000'000;
    const AudioStreamId stream = Play(mono16, long16, output->FrameAt(TimeOf(kBufferStart, 300)));
    EXPECT_EQ(FirstSound(Mix(kBufferStart, 240)), 240u);
    // Frame 300 of the stream is frame 60 of the second buffer, after the first 240.
    EXPECT_EQ(FirstSound(Mix(second, 240)), 60u);
    // A buffer whose start the device's estimate placed a little early still continues the
    // sound from its first frame.
    const int64_t third = second + 4'000'000;
    EXPECT_EQ(FirstSound(Mix(third, 240)), 0u);
    // The clock is the last buffer's start plus its own 5 ms, not a sum of all buffer lengths, so
    // the 1 ms overlap of the buffers does not add up.
    EXPECT_EQ(output->ClockFrames(), static_cast<uint64_t>(third + 5'000'000));
    output->Close(stream);
}

TEST_F(MixerTest, ASoundWhoseTimeHasPassedStartsAtOnce) {
    Play(mono16, long16, AudioOutput::kStartNow);
    // One millisecond late; the mixer still begins such a sound with its first frame and does not
    // skip the 48 frames missed.
    Play(mono16, long16, output->FrameAt(kBufferStart - 1'000'000), 8);
    const std::vector<float> buffer = Mix(kBufferStart);
    EXPECT_EQ(FirstSound(buffer), 0u);
    EXPECT_FLOAT_EQ(buffer[0], 2 * 0x2020 / 32768.0f) << "both sound, mixed";
}

TEST_F(MixerTest, SoundsAreAddedToWhatTheBufferHolds) {
    Play(Format(1, 2, kRate, 16), Pcm16({16384, -8192, 16384, -8192}), AudioOutput::kStartNow);
    const std::vector<float> buffer = Mix(kBufferStart, 4, 0.25f);
    // 16384 is 0.5 and -8192 is -0.25; added to the base of 0.25 they give 0.75 on the left and 0
    // on the right.
    EXPECT_FLOAT_EQ(buffer[0], 0.75f);
    EXPECT_FLOAT_EQ(buffer[1], 0.0f);
    EXPECT_FLOAT_EQ(buffer[2], 0.75f);
    EXPECT_FLOAT_EQ(buffer[4], 0.25f) << "past the sound's end";
}

// Every sample format the mixer plays: one frame decoded, left and right.
struct Decoded {
    const char* name;
    std::vector<uint8_t> format;
    std::vector<uint8_t> frame;
    float left, right;
};

// Appends 24 bytes to the plain record, for 40 in all: the extension's size, the valid bits, the
// channel mask, and the sub-format tag with its fixed suffix.
std::vector<uint8_t> Extensible(uint16_t subTag, uint16_t channels, uint16_t bits) {
    std::vector<uint8_t> f = Format(0xFFFE, channels, kRate, bits);
    const std::vector<uint8_t> rest = {22,   0,    static_cast<uint8_t>(bits),
                                       0,    3,    0,
                                       0,    0,    static_cast<uint8_t>(subTag),
                                       0,    0,    0,
                                       0,    0,    0x10,
                                       0,    0x80, 0,
                                       0,    0xAA, 0,
                                       0x38, 0x9B, 0x71};
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
}

class MixerFormats : public MixerTest, public ::testing::WithParamInterface<Decoded> {};

TEST_P(MixerFormats, DecodeToTheirValue) {
    const Decoded& d = GetParam();
    ASSERT_TRUE(output->CanPlay(d.format));
    Play(d.format, d.frame, AudioOutput::kStartNow);
    // Two stream frames for a sound of one: the second must stay silent, which shows that the
    // mixer stops at the sound's end.
    const std::vector<float> buffer = Mix(kBufferStart, 2);
    EXPECT_FLOAT_EQ(buffer[0], d.left);
    EXPECT_FLOAT_EQ(buffer[1], d.right);
    EXPECT_FLOAT_EQ(buffer[2], 0.0f);
}

// The values follow from the bytes: unsigned 0xC0 is (192 - 128) / 128 = 0.5, the 24-bit 0xC00000
// is -4194304 / 8388608 = -0.5, and the 32-bit 0xA0000000 is -0.75. The stereo cases use different
// values on each side, so swapped channels would show.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixerFormats,
    ::testing::Values(
        Decoded{"Unsigned8Mono", Format(1, 1, kRate, 8), {0xC0}, 0.5f, 0.5f},
        Decoded{"Signed16Stereo", Format(1, 2, kRate, 16), {0x00, 0x40, 0x00, 0xE0}, 0.5f, -0.25f},
        Decoded{"Signed24Mono", Format(1, 1, kRate, 24), {0x00, 0x00, 0xC0}, -0.5f, -0.5f},
        Decoded{"Signed32Stereo",
                Format(1, 2, kRate, 32),
                {0, 0, 0, 0x40, 0, 0, 0, 0xA0},
                0.5f,
                -0.75f},
        Decoded{"Float32Mono", Format(3, 1, kRate, 32), {0x00, 0x00, 0x40, 0xBF}, -0.75f, -0.75f},
        Decoded{
            "Float64Mono", Format(3, 1, kRate, 64), {0, 0, 0, 0, 0, 0, 0xD0, 0x3F}, 0.25f, 0.25f},
        Decoded{
            "ExtensiblePcm16Stereo", Extensible(1, 2, 16), {0x00, 0x20, 0x00, 0xC0}, 0.25f, -0.5f},
        Decoded{
            "ExtensibleFloat32Mono", Extensible(3, 1, 32), {0x00, 0x00, 0x00, 0x3F}, 0.5f, 0.5f}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(MixerTest, FormatsItCannotPlayAreUnsupported) {
    std::vector<uint8_t> badAlign = Format(1, 2, kRate, 16);
    // Byte 12 is the low byte of the block size, which should be 4 for 16-bit stereo.
    badAlign[12] = 3;
    std::vector<uint8_t> badGuid = Extensible(1, 1, 16);
    // Byte 30 lies within the fixed suffix, which starts at byte 26; the tag before it remains
    // plain PCM.
    badGuid[30] = 0x11;
    const std::vector<std::vector<uint8_t>> formats = {
        Format(2, 1, kRate, 4),   // ADPCM
        Format(1, 3, kRate, 16),  // three channels
        Format(1, 1, kRate, 12),  // 12-bit samples
        Format(3, 1, kRate, 16),  // 16-bit float
        Format(1, 1, 0, 16),      // no rate
        badAlign,
        badGuid,
        std::vector<uint8_t>(mono16.begin(), mono16.end() - 4),  // no bits per sample
    };
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(output->CanPlay(formats[i]));
        // Starts from a value other than 0 to show that a failed Open clears it.
        AudioStreamId stream = 99;
        EXPECT_EQ(output->Open(formats[i], 0, stream), AudioStatus::Unsupported);
        EXPECT_EQ(stream, 0u);
    }
    EXPECT_EQ(output->ErrorText(AudioStatus::Unsupported),
              "None of the installed WAVE devices can play a WAVE file of this type/format.");
}

TEST_F(MixerTest, OtherRatesAreResampledToTheStreamsRate) {
    // 24 kHz into 48 kHz: every source frame lasts two stream frames, the second halfway to
    // the next one.
    Play(Format(1, 1, 24000, 16), Pcm16({0, 8192, 16384, 8192}), AudioOutput::kStartNow);
    const std::vector<float> buffer = Mix(kBufferStart, 10);
    // The sixth value lies halfway between 16384 and 8192: 12288 / 32768 = 0.375. The eighth
    // repeats the seventh because the last source frame has no successor to move towards.
    const float expected[] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.375f, 0.25f, 0.25f, 0.0f, 0.0f};
    for (size_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(buffer[2 * i], expected[i]) << i;
    output->DeliverCompletions();
    EXPECT_EQ(completed.size(), 1u) << "played out in its eight stream frames";
}

TEST_F(MixerTest, CompletionsArriveOnDeliveryInTheOrderTheSoundsEnded) {
    const AudioStreamId longer = Play(mono16, Pcm16({1, 1, 1, 1, 1, 1}), AudioOutput::kStartNow, 1);
    const AudioStreamId shorter = Play(mono16, Pcm16({1, 1}), AudioOutput::kStartNow, 2);
    const AudioStreamId later =
        Play(mono16, Pcm16({1}), output->FrameAt(TimeOf(kBufferStart, 6)), 3);
    // The two-frame sound in the second slot ends in this pass and takes finishing number 1. The
    // next pass ends the other two in slot order, so delivery differs from the order in which they
    // were opened.
    Mix(kBufferStart, 4);
    Mix(TimeOf(kBufferStart, 4), 4);
    EXPECT_TRUE(completed.empty()) << "nothing is delivered from the audio thread";
    output->DeliverCompletions();
    using Done = std::vector<std::pair<AudioStreamId, uint32_t>>;
    EXPECT_EQ(completed, (Done{{shorter, 2}, {longer, 1}, {later, 3}}));
    // The slots are still open but already marked reported, so a second delivery passes over them.
    output->DeliverCompletions();
    EXPECT_EQ(completed.size(), 3u) << "each once";
}

TEST_F(MixerTest, StopSilencesASoundAndItsCompletionIsStillDelivered) {
    const AudioStreamId playing = Play(mono16, long16, AudioOutput::kStartNow, 1);
    AudioStreamId paused = 0;
    ASSERT_EQ(output->Open(mono16, 2, paused), AudioStatus::Ok);
    ASSERT_EQ(output->Queue(paused, long16), AudioStatus::Ok);
    EXPECT_EQ(FirstSound(Mix(kBufferStart)), 0u);
    EXPECT_EQ(output->Stop(playing), AudioStatus::Ok);
    // A stream that was queued but never started gets a completion too.
    EXPECT_EQ(output->Stop(paused), AudioStatus::Ok);
    EXPECT_EQ(FirstSound(Mix(TimeOf(kBufferStart, 256))), 256u);
    output->DeliverCompletions();
    using Done = std::vector<std::pair<AudioStreamId, uint32_t>>;
    EXPECT_EQ(completed, (Done{{playing, 1}, {paused, 2}}));
    // A stopped stream cannot be started again, even with its samples still queued; it has to be
    // closed and a new one opened.
    EXPECT_EQ(output->Start(paused, AudioOutput::kStartNow), AudioStatus::Failed);
}

TEST_F(MixerTest, AClosedStreamIsSilentReportsNothingAndItsIdentifierGoesStale) {
    const AudioStreamId stream = Play(mono16, long16, AudioOutput::kStartNow);
    output->Close(stream);
    EXPECT_EQ(FirstSound(Mix(kBufferStart)), 256u);
    // Closing freed the slot before any delivery, so the sound has nothing left to report.
    output->DeliverCompletions();
    EXPECT_TRUE(completed.empty());
    AudioStreamId again = 0;
    ASSERT_EQ(output->Open(mono16, 0, again), AudioStatus::Ok);
    // Both use the first slot, but the generation goes from 1 to 2, and with it the identifier
    // from 257 to 513.
    EXPECT_NE(again, stream) << "the slot is reused under a new identifier";
    EXPECT_EQ(output->Queue(stream, long16), AudioStatus::Failed);
    EXPECT_EQ(output->Start(stream), AudioStatus::Failed);
    EXPECT_EQ(output->Stop(stream), AudioStatus::Failed);
}

TEST_F(MixerTest, QueueAndStartNeedTheirTurn) {
    AudioStreamId stream = 0;
    ASSERT_EQ(output->Open(mono16, 0, stream), AudioStatus::Ok);
    EXPECT_EQ(output->Start(stream), AudioStatus::Failed) << "nothing queued";
    // The failed Start left the stream paused, so it still accepts its samples.
    ASSERT_EQ(output->Queue(stream, long16), AudioStatus::Ok);
    EXPECT_EQ(output->Queue(stream, long16), AudioStatus::Busy) << "one buffer per sound";
}

TEST_F(MixerTest, TheEngineSourceIsAddedAtTheFirstSoundAndRemovedWithTheOutput) {
    EXPECT_EQ(FakeEngine::adds, 0);
    std::vector<AudioStreamId> streams;
    for (size_t i = 0; i < EngineAudioOutput::kMaxStreams; ++i) {
        AudioStreamId stream = 0;
        ASSERT_EQ(output->Open(mono16, 0, stream), AudioStatus::Ok);
        streams.push_back(stream);
    }
    AudioStreamId extra = 0;
    // All 16 slots are taken, although nothing has been queued or started: an open stream alone
    // occupies its slot.
    EXPECT_EQ(output->Open(mono16, 0, extra), AudioStatus::Busy);
    EXPECT_EQ(FakeEngine::adds, 1);
    // The output goes while its streams are still open, and the source is removed once for all of
    // them.
    output.reset();
    EXPECT_EQ(FakeEngine::removes, 1);
}

TEST_F(MixerTest, WithoutTheEnginesStreamNothingOpens) {
    FakeEngine::refuse = true;
    AudioStreamId stream = 0;
    EXPECT_EQ(output->Open(mono16, 0, stream), AudioStatus::Failed);
    // The refused source left its number at 0, so the destructor has nothing to remove.
    output.reset();
    EXPECT_EQ(FakeEngine::removes, 0);
}

TEST_F(MixerTest, StopAndCloseWaitForTheAudioThreadSoTheSamplesCanGo) {
    // Each sound's samples are freed as soon as Stop (or Close) returns: the sanitizers would
    // see the audio thread read them afterwards.
    AudioStreamId stream = 0;
    ASSERT_EQ(output->Open(mono16, 0, stream), AudioStatus::Ok);  // adds the source
    // The source stays registered after this Close. The fake engine's pointers are therefore set
    // before the audio thread starts reading them and do not change while it runs.
    output->Close(stream);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> buffer(2 * 64);
        // The step is the length of 64 frames at 48000, in whole nanoseconds. The buffer is never
        // cleared, as only the reading of the samples matters here.
        for (int64_t start = kBufferStart; !done.load(); start += 1'333'333) {
            FakeEngine::mix(FakeEngine::ctx, buffer.data(), 64, start, kRate);
        }
    });
    for (int round = 0; round < 300; ++round) {
        // 512 frames last eight of the thread's buffers, so a sound can still be playing when it
        // is stopped or closed.
        auto samples = std::make_unique<std::vector<uint8_t>>(2 * 512, static_cast<uint8_t>(round));
        EXPECT_EQ(output->Open(mono16, static_cast<uint32_t>(round), stream), AudioStatus::Ok);
        EXPECT_EQ(output->Queue(stream, *samples), AudioStatus::Ok);
        EXPECT_EQ(output->Start(stream), AudioStatus::Ok);
        // Even rounds stop the sound before closing it, and odd rounds close it directly, so the
        // wait in each of the two calls is exercised.
        if (round % 2 == 0) {
            EXPECT_EQ(output->Stop(stream), AudioStatus::Ok);
        }
        output->Close(stream);
        samples.reset();
    }
    // The thread must be joined before the fixture destroys the output it mixes from.
    done = true;
    audio.join();
    output->DeliverCompletions();
    EXPECT_TRUE(completed.empty()) << "closed streams report nothing";
}

TEST_F(MixerTest, MixingDoesNotAllocate) {
    // The first sound needs resampling and the second starts partway into the buffer, so both
    // paths run while allocations are counted. Its 2000 frames at 22050 last about 4353 stream
    // frames, longer than the two passes.
    Play(Format(1, 2, 22050, 16), std::vector<uint8_t>(4 * 2000, 0x10), AudioOutput::kStartNow);
    Play(mono16, long16, output->FrameAt(TimeOf(kBufferStart, 100)));
    std::vector<float> buffer(2 * 512);
    // Counting covers the mix calls alone, since setting up the sounds and the buffer allocates.
    counting = true;
    FakeEngine::mix(FakeEngine::ctx, buffer.data(), 512, kBufferStart, kRate);
    FakeEngine::mix(FakeEngine::ctx, buffer.data(), 512, TimeOf(kBufferStart, 512), kRate);
    counting = false;
    EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace cx
