// The notification pump: what each notification does, with notifications scripted in place of
// the engine's where the engine cannot be made to send them, and with a playing song where it
// can.
#include <deque>

#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

std::deque<TbNotification>& Script() {
    static std::deque<TbNotification> script;
    return script;
}

int16_t ScriptedFetch(TbNotification* next) {
    if (Script().empty()) return 0;
    *next = Script().front();
    Script().pop_front();
    return 1;
}

class Pump : public TransportTest {
  protected:
    void TearDown() override {
        Script().clear();
        TransportTest::TearDown();
    }
    // The pump fetches from the script instead of the engine.
    void Deliver(std::initializer_list<TbNotification> notifications) {
        engine.exports.X48 = &ScriptedFetch;
        Script().assign(notifications);
        transport->OnEngineNotification();
        engine.exports.X48 = RecordingEngine().exports.X48;
    }
    static TbNotification N(uint16_t message, uintptr_t wParam, intptr_t lParam) {
        return TbNotification{0, message, wParam, lParam};
    }
    void StartWaitingForMidiStart() {
        settings.realTime = 1;
        MakeTransport();
        AddTrack(0, "00 90 3C 40  60 80 3C 00");
        ASSERT_TRUE(transport->StartTransport(false)) << testing::PrintToString(host.Texts());
        ASSERT_FALSE(transport->ClockStarted());
        CallLog().clear();
        view.times.clear();
    }
};

TEST_F(Pump, EachNotificationDoesItsPart) {
    AddTrack(0, "00 90 3C 40  60 80 3C 00");
    ASSERT_TRUE(transport->StartTransport(false));
    CallLog().clear();
    view.progress.clear();
    view.positions.clear();
    // The follow index comes whole: none is all ones, and 70,000 stays 70,000.
    Deliver({N(TbMsgTempo, 1, 98), N(TbMsgFollowEvent, 0xFFFFFFFF, 0),
             N(TbMsgFollowEvent, 70000, 0), N(TbMsgFollowEvent, 7, 0), N(TbMsgBeat, 0, 240),
             N(TbMsgEngineInternal, 9, 1234), N(TbMsgRecordEnded, 0xFFFE, 50),
             N(TbMsgTimer, 3, 0)});
    EXPECT_EQ(view.tempos.back(), 98);
    EXPECT_EQ(view.progress, (std::vector<std::string>{"events -1", "events 70000", "events 7",
                                                       "roll 240", "view 240"}));
    EXPECT_EQ(view.positions, (std::vector<std::string>{"240 4/4"}));
    EXPECT_EQ(transport->SongPosition(), 240u);
    // Internal work goes back to the engine as it came.
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"X31(9,1234)"}));
    EXPECT_TRUE(host.Texts().empty());

    // An overflowing record buffer stops and says so.
    Deliver({N(TbMsgRecordOverflow, 0xFFFF, 0)});
    EXPECT_EQ(CallLog().back(), "X27()");
    EXPECT_EQ(host.Texts(), (std::vector<std::string>{"The record buffer has overflowed."}));
}

TEST_F(Pump, AStopReportWhileNotPlayingIsIgnored) {
    Deliver({N(TbMsgPlayState, 1, 480)});
    EXPECT_TRUE(CallLog().empty());
    EXPECT_EQ(transport->SongPosition(), 0u);
}

TEST_F(Pump, MidiStartAndStopCountOnlyWhileWaitingForTheClock) {
    StartWaitingForMidiStart();
    EXPECT_EQ(view.enables.back(), "Speed off");
    Deliver({N(TbMsgBeat, 0, 0)});
    EXPECT_EQ(view.times, (std::vector<std::string>{"Waiting..."}));
    Deliver({N(TbMsgSystemMessage, 0, 0xFA)});
    EXPECT_TRUE(transport->ClockStarted());
    EXPECT_EQ(view.times.back(), "0:00:00.000");
    // Once running, a received stop is the engine's business.
    Deliver({N(TbMsgSystemMessage, 0, 0xFC)});
    EXPECT_TRUE(CallLog().empty());
}

TEST_F(Pump, AMidiStopWhileWaitingStops) {
    StartWaitingForMidiStart();
    Deliver({N(TbMsgSystemMessage, 0, 0xFC)});
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"X27()"}));
    EXPECT_FALSE(transport->ClockStarted());
}

class Listener final : public EngineListener {
  public:
    void OnEngineMessage(uint16_t message, uintptr_t wParam, intptr_t lParam) override {
        got.push_back(std::to_string(message) + " " + std::to_string(wParam) + " " +
                      std::to_string(lParam));
    }
    std::vector<std::string> got;
};

// The engine posts a one-shot timer's notification to the window given, not through its queue.
TEST_F(Pump, AnEngineTimerReachesTheForwardWindow) {
    Listener listener;
    ASSERT_TRUE(transport->ClaimEngine(&listener, ClaimMode::Reclaim));
    const uint16_t id = engine.StartTimer(transport->Window(), 5);
    ASSERT_NE(id, 0);
    Advance(4);
    EXPECT_TRUE(listener.got.empty());
    Advance(1);
    EXPECT_EQ(listener.got, (std::vector<std::string>{"1133 " + std::to_string(id) + " 0"}));
    // Without a forward window nobody asked for it: it goes nowhere.
    ASSERT_TRUE(transport->ClaimEngine(nullptr, ClaimMode::Reclaim));
    ASSERT_NE(engine.StartTimer(transport->Window(), 1), 0);
    Advance(2);
    EXPECT_EQ(listener.got.size(), 1u);
}

TEST_F(Pump, AForwardWindowGetsEveryNotificationUnchanged) {
    Listener listener;
    ASSERT_TRUE(transport->ClaimEngine(&listener, ClaimMode::Reclaim));
    CallLog().clear();
    Deliver({N(TbMsgTempo, 0, 120), N(TbMsgPlayState, 1, 480), N(TbMsgEngineInternal, 9, 5)});
    EXPECT_EQ(listener.got, (std::vector<std::string>{"1126 0 120", "1124 1 480", "1132 9 5"}));
    EXPECT_TRUE(view.tempos.empty());
    EXPECT_TRUE(CallLog().empty());
    // The next claim without it ends the forwarding.
    ASSERT_TRUE(transport->ClaimEngine(nullptr, ClaimMode::Reclaim));
    listener.got.clear();
    Deliver({N(TbMsgTempo, 0, 120)});
    EXPECT_TRUE(listener.got.empty());
    EXPECT_EQ(view.tempos, (std::vector<int32_t>{120}));
}

class Waves final : public WaveSounds {
  public:
    void PrepareWave(int wave) override { calls.push_back("prepare " + std::to_string(wave)); }
    void PlayWave(int wave, bool start, int64_t due) override {
        calls.push_back("play " + std::to_string(wave) + (start ? " start " : " cancel ") +
                        std::to_string(due));
    }
    void FinishAll() override { calls.push_back("finish"); }
    void Poll() override { ++polls; }
    bool Sounding() const override { return sounding; }
    void ListenWave(int) override {}
    std::vector<std::string> calls;
    int polls = 0;
    bool sounding = false;  // a started sound still plays
};

// WAVE 3 prepared at 0 and played at 240; WAVE 4 prepared at 480 and played at 720.
constexpr const char* kWaveTrack =
    "00 FF 7F 06 00 00 5B 11 03 00  81 70 FF 7F 06 00 00 5B 10 03 00"
    "  81 70 FF 7F 06 00 00 5B 11 04 00  81 70 FF 7F 06 00 00 5B 10 04 00"
    "  00 FF 7F 05 00 00 5B 10 05";  // cut short: not a wave event

// Engine nanoseconds of a tick of a song started at `started` milliseconds, at 120 beats per
// minute, one MIDI clock late.
int64_t DueNanos(int64_t started, int64_t ticks) {
    return started * 1000000 + (5 + ticks) * 500000000 / 120;
}

TEST_F(Pump, WaveEventsPrepareAndPlayTheirSoundsWhenDue) {
    Waves waves;
    transport->SetWaveSounds(&waves);
    AddTrack(0, kWaveTrack);
    const int64_t started = TestExports().Now();
    ASSERT_TRUE(transport->StartTransport(false));
    Advance(4000);
    EXPECT_EQ(
        waves.calls,
        (std::vector<std::string>{
            "prepare 3", "play 3 start " + std::to_string(DueNanos(started, 240)), "prepare 4",
            "play 4 start " + std::to_string(DueNanos(started, 720)), "finish"}));
    EXPECT_GT(waves.polls, 0);
}

TEST_F(Pump, ASongThatEndsByItselfEndsWhenItsLastSoundHas) {
    struct Case {
        const char* what;
        bool stopWhilePlaying;            // Stop pressed before the song's end
        bool stopWhileSounding;           // Stop pressed after it, while the sound plays
        bool startWhileSounding = false;  // Record pressed then
    };
    const Case cases[] = {
        {"the sound ends", false, false},
        {"Stop while the last sound plays", false, true},
        {"Stop while the song plays", true, false},
        {"a new start while the last sound plays", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Waves waves;
        waves.sounding = true;
        transport->SetWaveSounds(&waves);
        AddTrack(0, kWaveTrack);
        ASSERT_TRUE(transport->StartTransport(false));
        if (c.stopWhilePlaying) {
            Advance(100);
            transport->StopTransport();
        }
        Advance(4000);
        if (!c.stopWhilePlaying) {
            EXPECT_TRUE(transport->Playing()) << "the engine is done, the sound is not";
            EXPECT_TRUE(transport->SoundingOut());
            EXPECT_NE(waves.calls.back(), "finish");
            transport->UpdateTransportDisplay();
            EXPECT_TRUE(transport->Playing());
            if (c.startWhileSounding) {
                const size_t before = waves.calls.size();
                ASSERT_TRUE(transport->StartTransport(true));
                ASSERT_GT(waves.calls.size(), before);
                EXPECT_EQ(waves.calls[before], "finish") << "the old sound goes first";
                EXPECT_TRUE(transport->Recording());
                transport->StopTransport();
                Advance(100);
            } else if (c.stopWhileSounding) {
                transport->StopTransport();
            } else {
                waves.sounding = false;
            }
            transport->UpdateTransportDisplay();
        }
        EXPECT_FALSE(transport->Playing());
        EXPECT_FALSE(transport->SoundingOut());
        EXPECT_EQ(waves.calls.back(), "finish");
        EXPECT_EQ(view.captions.back(), "Speed=Ff2");
        transport->SetWaveSounds(nullptr);
    }
}

TEST_F(Pump, WaveEventsBeforeTheStartAreNotPlayed) {
    Waves waves;
    transport->SetWaveSounds(&waves);
    AddTrack(0, kWaveTrack);
    transport->OnPosition(300);
    const int64_t started = TestExports().Now();
    ASSERT_TRUE(transport->StartTransport(false));
    Advance(4000);
    EXPECT_EQ(waves.calls,
              (std::vector<std::string>{
                  "prepare 4", "play 4 start " + std::to_string(DueNanos(started, 720 - 300)),
                  "finish"}));
}

TEST_F(Pump, ProgramChangesAndBankSelectsFillThePatchDisplay) {
    settings.useBank = 1;
    MakeTransport();
    // Channel 2 on port 1: program 5, then bank 2; channel 1 on port 0: program 9, a bank
    // select that is not controller 0 changes nothing.
    Track& t =
        AddTrack(1, "00 C1 05  60 B1 00 02  00 C0 09  00 B0 20 07  60 90 3C 40  60 80 3C 00");
    t.port = 1;
    ASSERT_TRUE(transport->StartTransport(false));
    Advance(3000);
    const PatchDisplay& p = transport->CurrentPatches();
    EXPECT_EQ(p[1][1], 0x0205);
    EXPECT_EQ(p[1][0], 0xFF09);
    EXPECT_EQ(p[0][0], kUnknownPatch);
    // The Audition Patches window gets the event with data in the low word and track and
    // status above it.
    EXPECT_EQ(view.patches,
              (std::vector<std::string>{"1/1 0 01C10500", "1/1 1 01B10002", "1/0 2 01C00900"}));
    // Each start clears the display; a start after the changes shows them as the engine
    // chases them.
    transport->OnPosition(400);
    ASSERT_TRUE(transport->StartTransport(false));
    EXPECT_EQ(transport->CurrentPatches()[1][1], 0x0205);
    EXPECT_EQ(transport->CurrentPatches()[1][0], 0xFF09);
    EXPECT_EQ(transport->CurrentPatches()[0][0], kUnknownPatch);
}

TEST_F(Pump, IgnoringPatchesFiltersProgramChangesAndKeepsTheDisplay) {
    AddTrack(0, "00 C0 05  00 90 3C 40  60 80 3C 00");
    transport->SetIgnorePatches(true);
    ASSERT_TRUE(transport->StartTransport(false));
    Advance(3000);
    EXPECT_EQ(SentMessages(0), (std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40), Msg(0x80, 0x3C, 0)}));
    EXPECT_NE(std::find(CallLog().begin(), CallLog().end(), "X22(13,16)"), CallLog().end());
}

}  // namespace
}  // namespace cx::transport_test
