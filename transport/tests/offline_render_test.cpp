// Offline rendering through the real engine and its built-in synthesizer: the demo song comes
// out with its length and its last drum hit where its tick falls, a WAVE sound starts on its
// event's sample, and the WAVE file holds what was rendered.
#include "transport/offline_render.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "files/riff.h"
#include "files/smf_reader.h"
#include "options/settings.h"
#include "song/codec.h"
#include "song/song.h"
#include "song/testing/test_host.h"
#include "song/tests/codec_test_support.h"
#include "song/vlq.h"
#include "transport/engine_binding.h"

namespace cx {
namespace {

// Frames per second of each render made through the fixture, so a time in seconds times kRate is a
// frame number. The audio vectors are interleaved stereo: frame i lies at 2 * i and 2 * i + 1, and
// a vector holds twice as many floats as frames.
constexpr uint32_t kRate = 44100;
// Also the tolerance for the demo song's last hit: 1024 / 44100 is about 23 ms.
constexpr uint32_t kBlock = 1024;

using testing_codec::Hex;

// Seconds from the song's start to `tick`, through the tempo events of track 0 (beats per
// minute in hundredths; 120 until the first).
double SecondsAt(Song& song, uint32_t tick) {
    double seconds = 0;
    uint32_t at = 0;
    double tempo = 120.0;
    const Event* events = LockNotes(song, 0, false);
    // Relies on the events being in time order. A tempo event on `tick` itself is left out, since
    // it cannot change the time before it.
    for (uint32_t i = 0; i < song.tracks[0].noteCount && events[i].time < tick; ++i) {
        // Events of other types do not move `at`, so the stretch since the last tempo change stays
        // whole.
        if (events[i].Type() != 0x00) continue;
        // Closes the stretch at the old tempo, before `tempo` is replaced. At 120 beats per minute
        // and 120 ticks a beat, 240 ticks add 240 * 60 / (120 * 120) = 1 second.
        seconds += (events[i].time - at) * 60.0 / (tempo * song.ticksPerBeat);
        at = events[i].time;
        tempo = events[i].value / 100.0;
    }
    UnlockNotes(song, 0, false);
    // The stretch after the last tempo change, which the loop never adds. Without tempo events it
    // is the whole result.
    return seconds + (tick - at) * 60.0 / (tempo * song.ticksPerBeat);
}

// Takes the louder of the two channels, so a sound panned to one side still counts.
float Level(const std::vector<float>& audio, size_t frame) {
    return std::max(std::fabs(audio[2 * frame]), std::fabs(audio[2 * frame + 1]));
}

// The first frame from `from` on louder than `threshold`; audio.size() / 2 when none is.
size_t Onset(const std::vector<float>& audio, size_t from, float threshold) {
    for (size_t i = from; i < audio.size() / 2; ++i) {
        if (Level(audio, i) > threshold) return i;
    }
    return audio.size() / 2;
}

// Binds the engine and fills in the options before each test; a test may change `options` until it
// calls Render.
class OfflineRender : public ::testing::Test {
  protected:
    void SetUp() override {
        engine = BindEngine(CX_TONEBUS_PATH);
        // A refused binding explains itself in a message box on the test host, so the last box is
        // the reason shown here.
        ASSERT_NE(engine, nullptr) << (host.boxes.empty() ? "" : host.boxes.back().text);
        const char* soundFonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2",
                                    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                    "/usr/share/sounds/sf2/default-GM.sf2"};
        for (const char* path : soundFonts) {
            // The first path that exists wins; once soundFont is set, the others are passed over.
            if (options.soundFont.empty() && std::filesystem::exists(path))
                options.soundFont = path;
        }
        // Skipping in SetUp also keeps the test body from running, so no test renders without a
        // SoundFont.
        if (options.soundFont.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
        options.sampleRate = kRate;
        options.blockFrames = kBlock;
        options.tailSeconds = 1.0;
    }

    std::vector<float> Render(Song& song) {
        std::vector<float> audio;
        const std::string error =
            RenderSong(song, settings, *engine, options, [&](const float* block, uint32_t frames) {
                // A block holds `frames` stereo pairs, hence twice as many floats.
                audio.insert(audio.end(), block, block + 2 * size_t{frames});
                return true;
            });
        // An ASSERT cannot be used in a function that returns a value, so after an error the test
        // goes on with whatever was rendered.
        EXPECT_EQ(error, "");
        return audio;
    }

    TestHost host;
    Settings settings;
    RenderOptions options;
    // Declared last and so destroyed first, while the host, settings and options still exist.
    std::unique_ptr<EngineBinding> engine;
};

TEST_F(OfflineRender, TheDemoSongSoundsForItsLengthWithItsLastHitOnItsTick) {
    Song song;
    ASSERT_EQ(OpenSong(song, CX_DEMO_SONG), 0);
    std::vector<double> progress;
    options.progress = [&](double fraction) { progress.push_back(fraction); };
    const std::vector<float> audio = Render(song);
    const size_t frames = audio.size() / 2;

    double energy = 0;
    // Summed in double, as a float total would lose the small squares once it has grown large.
    for (float s : audio) energy += double{s} * s;
    EXPECT_GT(std::sqrt(energy / static_cast<double>(audio.size())), 0.02) << "not silent";

    const double length = SecondsAt(song, SongLength(song));
    EXPECT_GE(frames, length * kRate);
    // Song, one second of tail and 0.2 s of slack for rounding up.
    EXPECT_LE(frames, (length + options.tailSeconds + 0.2) * kRate);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);

    // The song opens on a chord and a kick at tick 0 and closes on a lone crash and kick at the
    // first beat of bar 21, after most of a bar of rest.
    const size_t first = Onset(audio, 0, 1e-4f);
    // Counted from the first sound and not from frame 0, so a delay that both hits share cancels
    // out. Bar 21 starts after 20 bars of 480 ticks, at tick 9600.
    const auto last =
        first + static_cast<size_t>((SecondsAt(song, 9600) - SecondsAt(song, 0)) * kRate);
    // Keeps the frames read below inside the audio.
    ASSERT_LT(last + kBlock, frames);
    float before = 0;
    // The loudest level in the quarter second before the hit, stopping two blocks short so that a
    // hit that comes early is not taken for background.
    for (size_t i = last - kRate / 4; i < last - 2 * kBlock; ++i)
        before = std::max(before, Level(audio, i));
    // The hit must be four times louder than what still rings, and at least 0.02, so a decaying
    // tail is not mistaken for it.
    const size_t hit = Onset(audio, last - 2 * kBlock, std::max(4 * before, 0.02f));
    // Compared as signed numbers because the hit may come before its tick, where an unsigned
    // difference would wrap.
    EXPECT_LE(std::llabs(static_cast<long long>(hit) - static_cast<long long>(last)), kBlock)
        << "the hit at " << hit << ", its tick at " << last;
}

// A sound at half scale, 16-bit mono at 22050 Hz: of 0.1 s unless told.
Wave Click(int samples = 2205) {
    Wave wave;
    wave.name = "click.wav";
    wave.format = Hex("01 00 01 00 22 56 00 00 44 AC 00 00 02 00 10 00");
    for (int i = 0; i < samples; ++i) {
        wave.samples.push_back(0x00);
        wave.samples.push_back(0x40);
    }
    return wave;
}

// Each second's RMS level, left and right.
std::vector<double> RmsPerSecond(const std::vector<float>& audio) {
    std::vector<double> levels;
    for (size_t from = 0; from < audio.size(); from += 2 * kRate) {
        const size_t to = std::min(audio.size(), from + 2 * kRate);
        double sum[2] = {0, 0};
        for (size_t i = from; i < to; ++i) sum[i % 2] += double{audio[i]} * audio[i];
        for (const double s : sum)
            levels.push_back(std::sqrt(s / static_cast<double>((to - from) / 2)));
    }
    return levels;
}

// A track body from events at ticks, in any order; events at one tick keep their order.
class TrackBody {
  public:
    void At(uint32_t tick, std::initializer_list<uint8_t> bytes) {
        events_.push_back({tick, bytes});
    }
    std::vector<uint8_t> Bytes() {
        std::stable_sort(events_.begin(), events_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<uint8_t> body;
        uint32_t last = 0;
        for (const auto& [tick, bytes] : events_) {
            uint8_t delta[5];
            body.insert(body.end(), delta, delta + PutVlq(delta, tick - last));
            body.insert(body.end(), bytes.begin(), bytes.end());
            last = tick;
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        return body;
    }

  private:
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> events_;
};

void Load(Song& song, TrackBody& body) {
    song.tracks[0].packed = body.Bytes();
    song.trackCount = 1;
    ScanTrack(song, 0);
}

constexpr uint32_t kBeats = 24;  // twelve seconds

// Eight melodic channels with their own programs, reverb and chorus sends, after a General MIDI
// reset, and a pitch-wheel sweep.
void LoadChannels(Song& song) {
    TrackBody t;
    t.At(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    const uint8_t programs[8] = {0, 24, 48, 4, 73, 33, 80, 11};
    for (uint8_t c = 0; c < 8; ++c) {
        t.At(0, {static_cast<uint8_t>(0xC0 | c), programs[c]});
        t.At(0, {static_cast<uint8_t>(0xB0 | c), 91, static_cast<uint8_t>(20 + 12 * c)});
        t.At(0, {static_cast<uint8_t>(0xB0 | c), 93, static_cast<uint8_t>(100 - 12 * c)});
    }
    for (uint32_t beat = 0; beat < kBeats; ++beat) {
        for (uint8_t c = 0; c < 8; ++c) {
            const auto key = static_cast<uint8_t>(48 + (beat * 5 + c * 3) % 24);
            t.At(beat * 120 + c, {static_cast<uint8_t>(0x90 | c), key, 90});
            t.At(beat * 120 + c + 100, {static_cast<uint8_t>(0x80 | c), key, 0});
        }
        t.At(beat * 120 + 40, {0xE1, 0x00, static_cast<uint8_t>(32 + beat)});
    }
    Load(song, t);
}

// A legato line that glides from each note to the next.
void LoadGlide(Song& song) {
    TrackBody t;
    t.At(0, {0xC0, 80});
    t.At(0, {0xB0, 5, 60});
    t.At(0, {0xB0, 65, 127});
    for (uint32_t beat = 0; beat < kBeats; ++beat) {
        const auto key = static_cast<uint8_t>(50 + (beat * 7) % 24);
        t.At(beat * 120, {0x90, key, 100});
        t.At(beat * 120 + 150, {0x80, key, 0});
    }
    Load(song, t);
}

// The notes of a song are shared out among several synthesizer instances that render side by
// side; what comes out is the one instance's music: each second's level on each side within 1.5%
// (a FluidSynth instance renders a voice a little differently beside other voices: up to 0.6% on
// the demo song), also where a channel's notes act on each other (a glide).
TEST_F(OfflineRender, RenderingOnManyCoresGivesTheSameMusicAsOnOne) {
    const struct {
        const char* name;
        std::function<void(Song&)> load;
    } songs[] = {
        {"demo song", [](Song& song) { ASSERT_EQ(OpenSong(song, CX_DEMO_SONG), 0); }},
        {"eight channels", LoadChannels},
        {"glide", LoadGlide},
    };
    for (const auto& song : songs) {
        std::vector<float> renders[3];
        const uint16_t cores[3] = {1, 3, 8};
        for (int i = 0; i < 3; ++i) {
            Song copy;
            song.load(copy);
            options.cores = cores[i];
            renders[i] = Render(copy);
        }
        const std::vector<double> one = RmsPerSecond(renders[0]);
        ASSERT_GT(one.size(), 8u) << song.name;
        EXPECT_GT(*std::max_element(one.begin(), one.end()), 0.003) << song.name;
        for (int i = 1; i < 3; ++i) {
            ASSERT_EQ(renders[i].size(), renders[0].size()) << song.name;
            const std::vector<double> many = RmsPerSecond(renders[i]);
            for (size_t s = 0; s < one.size(); ++s) {
                EXPECT_NEAR(many[s], one[s], 1.5e-2 * one[s] + 1e-6)
                    << song.name << " on " << cores[i] << " cores, second " << s / 2
                    << (s % 2 == 0 ? " left" : " right");
            }
        }
    }
}

TEST_F(OfflineRender, WaveSoundsStartOnTheSamplesOfTheirEvents) {
    Song song;
    song.waves.push_back(Click());
    // The wave at tick 120 and again at tick 360, each prepared a beat before: one second
    // apart at 120 beats per minute and 120 ticks a beat.
    Track& track = song.tracks[0];
    track.packed =
        Hex("00 FF 51 03 07 A1 20  00 FF 7F 06 00 00 5B 11 00 00"
            "  78 FF 7F 06 00 00 5B 10 00 00  78 FF 7F 06 00 00 5B 11 00 00"
            "  78 FF 7F 06 00 00 5B 10 00 00  83 60 FF 2F 00");
    song.trackCount = 1;
    ScanTrack(song, 0);
    const std::vector<float> audio = Render(song);
    // Half of the click's level of 0.5.
    const size_t first = Onset(audio, 0, 0.25f);
    // Resumes half a second on: past the first click, which lasts 0.1 s, and well before the next
    // one, a second after the first.
    const size_t second = Onset(audio, first + kRate / 2, 0.25f);
    // Onset returns the frame count when it finds nothing, so this also proves that `first` is a
    // valid frame.
    ASSERT_LT(second, audio.size() / 2);
    EXPECT_NEAR(static_cast<double>(second - first), kRate, 1.0) << "to the sample";
    EXPECT_FLOAT_EQ(audio[2 * first], 0.5f);
    EXPECT_EQ(song.waves[0].state, kWaveIdle) << "finished when the song stopped";
    EXPECT_TRUE(host.statusTexts.empty());
}

TEST_F(OfflineRender, AWaveSoundThatIsTheSongsLastEventSoundsToItsEnd) {
    Song song;
    song.waves.push_back(Click(3 * 22050 / 2));
    // Prepared at the start, played at tick 120 (half a second in), where the track ends.
    Track& track = song.tracks[0];
    track.packed =
        Hex("00 FF 51 03 07 A1 20  00 FF 7F 06 00 00 5B 11 00 00"
            "  78 FF 7F 06 00 00 5B 10 00 00  00 FF 2F 00");
    song.trackCount = 1;
    ScanTrack(song, 0);
    const std::vector<float> audio = Render(song);
    const size_t onset = Onset(audio, 0, 0.25f);
    ASSERT_LT(onset, audio.size() / 2) << "heard at all";
    // All of its second and a half, and the tail after it.
    const size_t end = onset + 3 * kRate / 2;
    ASSERT_LE(end + static_cast<size_t>(options.tailSeconds * kRate), audio.size() / 2);
    EXPECT_FLOAT_EQ(Level(audio, end - 100), 0.5f);
    EXPECT_LT(Level(audio, end + 100), 0.01f);
    EXPECT_EQ(song.waves[0].state, kWaveIdle);
    EXPECT_TRUE(host.statusTexts.empty());
}

TEST_F(OfflineRender, TheFileHoldsTheRenderedFramesAsSixteenBitStereo) {
    Song song;
    song.tracks[0].packed = Hex("00 C0 00  00 90 3C 7F  60 80 3C 00  00 FF 2F 00");
    song.trackCount = 1;
    ScanTrack(song, 0);
    // The process id keeps test runs going on at the same time from writing to one file.
    const std::string path = ::testing::TempDir() + "/render-" + std::to_string(getpid()) + ".wav";
    uint64_t frames = 0;
    ASSERT_EQ(RenderSongToFile(song, settings, *engine, options, path, &frames), "");
    riff::FileSource file;
    ASSERT_TRUE(file.Open(path));
    const auto form = riff::FindRiff(file, riff::MakeFourCC("WAVE"));
    ASSERT_TRUE(form);
    const auto fmt =
        riff::FindChunk(file, form->dataPos, form->DataEnd(), riff::MakeFourCC("fmt "));
    const auto data =
        riff::FindChunk(file, form->dataPos, form->DataEnd(), riff::MakeFourCC("data"));
    ASSERT_TRUE(fmt && data);
    std::vector<uint8_t> format;
    ASSERT_TRUE(riff::ReadChunkData(file, *fmt, format));
    EXPECT_EQ(format, Hex("01 00 02 00 44 AC 00 00 10 B1 02 00 04 00 10 00"));
    // Two channels of two bytes each make four bytes a frame.
    EXPECT_EQ(data->size, frames * 4);
    EXPECT_EQ(data->Available(), data->size);
    // Only whole blocks are rendered, so the count is a multiple of 1024.
    EXPECT_EQ(frames % kBlock, 0u);
    EXPECT_GT(frames, 0u);
    std::filesystem::remove(path);
}

TEST_F(OfflineRender, AFailingSinkStopsTheRenderAndLeavesTheEngineReadyForTheNext) {
    Song song;
    ASSERT_EQ(OpenSong(song, CX_DEMO_SONG), 0);
    int blocks = 0;
    EXPECT_EQ(RenderSong(song, settings, *engine, options,
                         [&](const float*, uint32_t) { return ++blocks < 10; }),
              "The rendered audio could not be written.");
    // Exactly ten: the sink is not called again once it has refused a block.
    EXPECT_EQ(blocks, 10);
    Song again;
    again.tracks[0].packed = Hex("00 99 24 7F  60 89 24 00  00 FF 2F 00");
    again.trackCount = 1;
    ScanTrack(again, 0);
    // Uses the same engine binding as the stopped render, so a sound here shows that the engine
    // was left usable.
    const std::vector<float> audio = Render(again);
    EXPECT_LT(Onset(audio, 0, 1e-4f), audio.size() / 2);
}

TEST_F(OfflineRender, AFileThatCannotBeCreatedIsReportedAndNothingRenders) {
    Song song;
    EXPECT_EQ(RenderSongToFile(song, settings, *engine, options, "/nonexistent-dir/out.wav"),
              "The file /nonexistent-dir/out.wav cannot be created.");
}

}  // namespace
}  // namespace cx
