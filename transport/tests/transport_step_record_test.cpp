// Step recording through the loopback input and the engine's own output under the virtual
// clock: chords at the start time, advancing once all keys are up, what the filter keeps out,
// the captures read across their two buffers, and the starts that are refused.
#include "song/undo.h"
#include "transport/step_record.h"
#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

// Drives a step recorder against a real song and checks what it enters. The fixture builds a
// two-track song, makes track 1 current and attaches the recorder to the transport and engine.
// Messages come in through the loopback or the engine's immediate send, and the virtual clock must
// then be advanced before the results are read. Those come from the song's note array, the
// recorder's own state, and a view that keeps what it was told to show.
class StepView final : public StepRecordView {
  public:
    void ShowStartTime(uint32_t ticks) override { shown.push_back(ticks); }
    void ShowRecording(bool on) override { recording = on; }
    std::vector<uint32_t> shown;
    bool recording = false;
};

// The note already at time 0 on track 1 has a job: new notes must land after it, and Entered
// counts on it staying at index 0.
class StepRecord : public TransportTest {
  protected:
    void SetUp() override {
        TransportTest::SetUp();
        AddTrack(0, "00 FF 51 03 07 A1 20  00 FF 58 04 04 02 18 08");
        AddTrack(1, "00 90 30 40  60 80 30 00");
        song->currentTrack = 1;
        recorder = std::make_unique<StepRecorder>(*song, settings, stepView);
        recorder->Attach(transport.get(), &engine);
    }
    void TearDown() override {
        // The recorder was handed raw pointers to the transport and the engine, so it is destroyed
        // before the base fixture's teardown runs.
        recorder.reset();
        TransportTest::TearDown();
    }
    void Play(uint32_t message) {
        TestExports().LoopbackFeed(message);
        // Moving the clock after each message lets it be handled before the next is fed, so a test
        // can look at the state between two keys.
        Advance(5);
    }
    // A failed ASSERT here returns only from this helper; the calling test carries on.
    void Start() {
        ASSERT_TRUE(recorder->StartStepRecord()) << testing::PrintToString(host.Texts());
        ASSERT_TRUE(stepView.recording);
        Advance(10);
    }
    // The notes of the current track after its first: time, key, velocity, length.
    std::vector<std::string> Entered() const {
        std::vector<std::string> out;
        const Track& t = song->tracks[1];
        for (uint32_t i = 1; i < t.noteCount; ++i) {
            const Event& e = t.noteData()[i];
            out.push_back(std::to_string(e.time) + " " + std::to_string(e.data1) + " " +
                          std::to_string(e.data2) + " " + std::to_string(e.value));
        }
        return out;
    }

    // Declared before the recorder, which is given a reference to it: members are destroyed in
    // reverse order, so the view outlives the recorder.
    StepView stepView;
    std::unique_ptr<StepRecorder> recorder;
};

// Each higher note type halves the step from 480 ticks, rounding down: type 6 gives 480 / 64 = 7.
// A typed count replaces the note type, so 100 wins over the 60 of type 3. A dot takes 3/2 and a
// triplet 2/3, and together they cancel out to 120.
TEST(StepSizes, NoteTypesDotsAndTriplets) {
    struct Case {
        int noteType;
        std::optional<uint32_t> typed;
        bool dotted, triplet;
        uint32_t ticks;  // at 120 ticks a beat
    } cases[] = {
        {0, {}, false, false, 480},  {2, {}, false, false, 120}, {6, {}, false, false, 7},
        {2, {}, true, false, 180},   {2, {}, false, true, 80},   {2, {}, true, true, 120},
        {3, 100, false, false, 100}, {3, 100, true, false, 150},
    };
    for (const Case& c : cases) {
        const StepSize size{c.noteType, c.typed, c.dotted, c.triplet};
        EXPECT_EQ(size.Ticks(120), c.ticks) << c.noteType << " " << c.dotted << c.triplet;
    }
}

TEST_F(StepRecord, AChordGoesInAtTheStartTimeAndAdvancesOnceAllKeysAreUp) {
    recorder->SetStartTime(480);
    recorder->SetPercent(50);
    Start();
    Play(Msg(0x91, 60, 100));
    Play(Msg(0x91, 64, 90));
    Play(Msg(0x91, 67, 80));
    EXPECT_EQ(recorder->HeldNotes(), 3);
    Play(Msg(0x81, 60, 0));
    Play(Msg(0x91, 64, 0));  // a note-on of velocity 0 is a release too
    // Key 67 is still down, so two releases out of three must not move the start.
    EXPECT_EQ(recorder->StartTime(), 480u);
    Play(Msg(0x81, 67, 0));
    EXPECT_EQ(recorder->StartTime(), 600u);
    EXPECT_EQ(stepView.shown.back(), 600u);
    // Half a quarter note, less the tick that keeps it clear of the next step.
    EXPECT_EQ(Entered(),
              (std::vector<std::string>{"480 60 100 59", "480 64 90 59", "480 67 80 59"}));
    // Each note is undone alone.
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(Entered().size(), 2u);
}

// In a new song the first step makes the conductor, and the notes go into a track of their
// own after it, named after its number; Undo of the step takes that track away.
TEST_F(StepRecord, ANewSongGetsATrackForTheSteps) {
    recorder.reset();
    transport.reset();
    notices.reset();
    song = std::make_unique<Song>();
    notices = std::make_unique<NoticeLog>(*song);
    song->messages.Listen(&host);
    MakeTransport();
    recorder = std::make_unique<StepRecorder>(*song, settings, stepView);
    recorder->Attach(transport.get(), &engine);
    Start();
    ASSERT_EQ(song->trackCount, 1);
    EXPECT_EQ(song->currentTrack, 1);
    Play(Msg(0x92, 60, 100));
    Play(Msg(0x82, 60, 0));
    ASSERT_EQ(song->trackCount, 2);
    const Track& steps = song->tracks[1];
    EXPECT_EQ(steps.name, "Track 1");
    ASSERT_EQ(steps.noteCount, 1u);
    EXPECT_EQ(steps.noteData()[0].status, 0x92);
    EXPECT_EQ(steps.noteData()[0].data1, 60);
    EXPECT_EQ(song->tracks[0].noteCount, 2u);  // the tempo and the time signature alone
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 1);
    EXPECT_TRUE(song->tracks[1].name.empty());
    recorder->OnRecordButton();
    Advance(50);
    EXPECT_FALSE(recorder->Recording());
}

TEST_F(StepRecord, ProgramChangesAndControllersAreNotEntered) {
    Start();
    Play(Msg(0xC0, 5));
    Play(Msg(0xB0, 7, 100));
    Play(Msg(0x90, 62, 70));
    Play(Msg(0x80, 62, 0));
    EXPECT_EQ(Entered(), (std::vector<std::string>{"0 62 70 119"}));
    EXPECT_EQ(recorder->StartTime(), 120u);
    EXPECT_TRUE(host.Texts().empty()) << testing::PrintToString(host.Texts());
}

TEST_F(StepRecord, NotesTheEngineSendsItselfAreCapturedToo) {
    recorder->SetAutoAdvance(false);
    Start();
    // What the Keyboard window sends goes through the immediate send.
    ASSERT_EQ(engine.SendShort(0x92, 50, 60), 1);
    Advance(5);
    ASSERT_EQ(engine.SendShort(0x82, 50, 0), 1);
    Advance(5);
    EXPECT_EQ(Entered(), (std::vector<std::string>{"0 50 60 119"}));
    EXPECT_EQ(recorder->StartTime(), 0u);
}

// Each note-on is followed at once by its release, so every pair is a step of its own. The last
// one, i = 699, lands at 699 * 30 = 20970 with key 40 + 699 % 40 = 59, and the start ends at
// 21000.
TEST_F(StepRecord, ManyStepsReadOnAcrossBothCaptureBuffers) {
    recorder->Step().noteType = 4;  // sixteenths: 30 ticks
    Start();
    constexpr int kSteps = 700;  // far more than one 2048-byte buffer of notes
    for (int i = 0; i < kSteps; ++i) {
        TestExports().LoopbackFeed(Msg(0x90, uint32_t(40 + i % 40), 100));
        TestExports().LoopbackFeed(Msg(0x80, uint32_t(40 + i % 40), 0));
        // The clock moves 1 ms every eight steps, so captures are read while more are still
        // arriving; the longer advance after the loop collects the rest.
        if (i % 8 == 0) Advance(1);
    }
    Advance(10);
    const std::vector<std::string> entered = Entered();
    ASSERT_EQ(entered.size(), size_t{kSteps});
    EXPECT_EQ(entered[0], "0 40 100 29");
    EXPECT_EQ(entered[kSteps - 1], std::to_string((kSteps - 1) * 30) + " " +
                                       std::to_string(40 + (kSteps - 1) % 40) + " 100 29");
    EXPECT_EQ(recorder->StartTime(), uint32_t{kSteps * 30});
    EXPECT_TRUE(host.Texts().empty()) << testing::PrintToString(host.Texts());
}

TEST_F(StepRecord, RecordAgainStopsAndGivesTheEngineBackToTheTransport) {
    Start();
    EXPECT_TRUE(transport->StepRecording());
    EXPECT_TRUE(transport->Forwarding());
    EXPECT_FALSE(transport->StartTransport(false));
    EXPECT_EQ(host.Texts().back(),
              "Sorry, but you're currently step recording.  Press Stop on the Step Record "
              "window before trying to play.");
    recorder->OnRecordButton();
    Advance(50);
    EXPECT_FALSE(recorder->Recording());
    EXPECT_FALSE(stepView.recording);
    EXPECT_FALSE(transport->StepRecording());
    EXPECT_FALSE(transport->Forwarding());
    // Stopping ends the forwarding but not the claim, so the transport can play again at once.
    EXPECT_TRUE(transport->EngineClaimed());
    host.Clear();
    ASSERT_TRUE(transport->StartTransport(false)) << testing::PrintToString(host.Texts());
}

TEST_F(StepRecord, RefusedWhileTheSongPlays) {
    ASSERT_TRUE(transport->StartTransport(false));
    EXPECT_FALSE(recorder->StartStepRecord());
    EXPECT_EQ(host.Texts(),
              std::vector<std::string>{
                  "Cannot start Step Recording while a song is playing or recording."});
    // The refused start must not have redirected the engine's notifications away from the playing
    // transport.
    EXPECT_FALSE(transport->Forwarding());
}

TEST_F(StepRecord, BackStopsAtZeroAndANewSongResetsTheSteps) {
    recorder->SetStartTime(50);
    // A quarter-note step of 120 back from 50 would pass below zero, which an unsigned time cannot
    // hold, so it stops at 0.
    recorder->Back();
    EXPECT_EQ(recorder->StartTime(), 0u);
    recorder->Back();
    EXPECT_EQ(recorder->StartTime(), 0u);
    recorder->Step().typed = 77;
    recorder->Step().dotted = true;
    recorder->SetPercent(5000);
    EXPECT_EQ(recorder->Percent(), 1000);
    // Moves the start off 0, so the reset below has something to undo.
    recorder->Forward();
    recorder->OnSongChanged();
    EXPECT_EQ(recorder->StartTime(), 0u);
    EXPECT_EQ(recorder->Percent(), 100);
    // The new song drops the typed 77 but keeps the dot: 120 * 3 / 2 = 180.
    EXPECT_EQ(recorder->StepTicks(), 180u);  // a quarter note, still dotted
}

}  // namespace
}  // namespace cx::transport_test
