// Playing through the loopback outputs under the virtual clock: what sounds when, the end of the
// song, rewinding, the speed button and muting while playing.
#include <algorithm>

#include "trackops/track_overview.h"
#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

// Milliseconds of n ticks at 120 beats per minute and 120 ticks per beat, as the engine
// computes them.
constexpr int64_t Ms(int64_t ticks) {
    return ticks * 500000 / 120000;
}
// The sequencer starts every song one MIDI clock early, so that a count-in's first beat clicks.
constexpr int64_t kOneClock = 5;

class Play : public TransportTest {
  protected:
    // A conductor at 120 beats per minute and a note track.
    void TwoTracks() {
        AddTrack(0, "00 FF 51 03 07 A1 20  00 FF 58 04 04 02 18 08");
        AddTrack(1, "00 90 3C 40  60 80 3C 00  83 60 90 3E 40  60 80 3E 00");  // end 672
    }
    int64_t StartAt(uint32_t position, bool record = false) {
        transport->OnPosition(static_cast<int32_t>(position));
        const int64_t now = TestExports().Now();
        EXPECT_TRUE(transport->StartTransport(record)) << testing::PrintToString(host.Texts());
        return now;
    }
};

TEST_F(Play, ADelayedTrackSoundsWhenItsDelayIsReachedAndTheEndRestoresTheToolbar) {
    TwoTracks();
    song->tracks[1].delay = 960;
    const int64_t started = StartAt(480);
    Advance(6000);

    // Engine delay 480 and its own start 0: the first note 480 ticks after the start.
    const std::vector<Due> expected = {
        {Ms(kOneClock + 480), Msg(0x90, 0x3C, 0x40)},
        {Ms(kOneClock + 576), Msg(0x80, 0x3C, 0)},
        {Ms(kOneClock + 480 + 576), Msg(0x90, 0x3E, 0x40)},
        {Ms(kOneClock + 480 + 672), Msg(0x80, 0x3E, 0)},
    };
    EXPECT_EQ(Relative(0, started), expected);

    EXPECT_FALSE(transport->Playing());
    EXPECT_FALSE(transport->Busy());
    EXPECT_TRUE(transport->EngineClaimed());
    const auto& c = view.captions;
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(c.end() - 2, c.end()),
              (std::vector<std::string>{"Play=Play", "Speed=Ff2"}));
    EXPECT_NE(std::find(view.progress.begin(), view.progress.end(), "events -1"),
              view.progress.end());
    EXPECT_NE(std::find(view.progress.begin(), view.progress.end(), "roll -1"),
              view.progress.end());
    EXPECT_NE(std::find(view.progress.begin(), view.progress.end(), "view -1"),
              view.progress.end());
    // Auto rewind (on by default) goes back to where the song was started, and the elapsed
    // time with it.
    EXPECT_EQ(transport->SongPosition(), 480u);
    ASSERT_FALSE(view.times.empty());
    EXPECT_EQ(view.times.back(), "0:00:00.000");
    ASSERT_FALSE(notices->Of(ChangeKind::Position).empty());
    EXPECT_EQ(notices->Of(ChangeKind::Position).back().time, 480);
    EXPECT_TRUE(host.Texts().empty()) << testing::PrintToString(host.Texts());
}

// The engine's report of lost devices stops a playing song and says why once the stop is in
// (status line, then the window); while stopped it only says what went.
TEST_F(Play, LostDevicesStopTheSongAndAreToldOnceTheStopIsIn) {
    TwoTracks();
    StartAt(0);
    Advance(100);
    TestExports().LoopbackLose(TbLostJackServer);
    Advance(50);
    EXPECT_FALSE(transport->Playing());
    EXPECT_TRUE(transport->EngineClaimed());
    EXPECT_EQ(view.captions.back(), "Speed=Ff2");
    const std::string said = "The JACK server has stopped; playing stopped.";
    EXPECT_EQ(view.lost, std::vector<std::string>{said});
    ASSERT_FALSE(view.statuses.empty());
    EXPECT_EQ(view.statuses.back(), said);
    EXPECT_TRUE(host.Texts().empty()) << testing::PrintToString(host.Texts());

    TestExports().LoopbackLose(TbLostJackServer);
    Advance(50);
    EXPECT_EQ(view.lost, (std::vector<std::string>{said, "The JACK server has stopped."}));
}

TEST_F(Play, ATrackWhoseLoopsAreUsedUpTakesASlotButPlaysNothing) {
    TwoTracks();
    Track& early = AddTrack(2, "00 92 50 40  60 82 50 00");  // end 96
    early.loops = 2;
    const int64_t started = StartAt(240);
    Advance(5000);
    const auto added = std::count_if(CallLog().begin(), CallLog().end(),
                                     [](const std::string& c) { return c.rfind("X41(", 0) == 0; });
    EXPECT_EQ(added, 3);
    for (const Due& d : Relative(0, started)) EXPECT_NE(d.message & 0x0F, 2u) << d;
    // Track 1 from 240: only its second note.
    EXPECT_EQ(Relative(0, started).front(),
              (Due{Ms(kOneClock + 576 - 240), Msg(0x90, 0x3E, 0x40)}));
}

// Making the loops permanent writes the copies where the engine played the loops: a looped
// track and its baked copy sound the same.
TEST_F(Play, PermanentLoopsSoundWhereTheLoopsPlayed) {
    TwoTracks();
    song->tracks[1].loops = 3;
    int64_t started = StartAt(0);
    Advance(10000);
    ASSERT_FALSE(transport->Playing());
    const std::vector<Due> looped = Relative(0, started);
    ASSERT_EQ(looped.size(), 12u);
    EXPECT_EQ(looped[4], (Due{Ms(kOneClock + 672), Msg(0x90, 0x3C, 0x40)}));

    MakeAdjustmentsPermanent(*song, {1}, {0, 0, 3, 0});
    ASSERT_EQ(song->tracks[1].loops, 1);
    TestExports().LoopbackClear();
    started = StartAt(0);
    Advance(10000);
    // A saved track ends its notes with note-ons of velocity 0; the times are what counts.
    std::vector<Due> baked = Relative(0, started);
    for (Due& d : baked)
        if ((d.message & 0xF0) == 0x90 && (d.message >> 16 & 0x7F) == 0)
            d.message = (d.message & 0xFF0F) | 0x80;
    EXPECT_EQ(baked, looped);
}

TEST_F(Play, WithoutAutoRewindTheSongStaysWhereItStopped) {
    settings.aRewind = 0;
    MakeTransport();
    TwoTracks();
    StartAt(0);
    Advance(1300);
    transport->StopTransport();
    Advance(100);
    ASSERT_FALSE(transport->Playing());
    // The song clock at the stop, on the MIDI-clock grid.
    const uint32_t stopped = transport->SongPosition();
    EXPECT_GT(stopped, 240u);
    EXPECT_LT(stopped, 360u);
    EXPECT_EQ(stopped % 5, 0u);
    EXPECT_EQ(notices->Of(ChangeKind::Position).back().time, int64_t{stopped});
    // The time of the stop stays beside the position of the stop.
    ASSERT_FALSE(view.times.empty());
    EXPECT_NE(view.times.back(), "0:00:00.000");
}

TEST_F(Play, RewindWhilePlayingStopsAndGoesBackToThePlayStart) {
    settings.aRewind = 0;
    MakeTransport();
    TwoTracks();
    StartAt(120);
    Advance(1500);
    EXPECT_GT(transport->SongPosition(), 120u);
    transport->OnCommand(kCmdRewind);
    EXPECT_TRUE(transport->Playing());  // until the engine has stopped
    Advance(100);
    EXPECT_FALSE(transport->Playing());
    EXPECT_EQ(transport->SongPosition(), 120u);
    EXPECT_EQ(view.times.back(), "0:00:00.000");
    // Stopped, rewind goes to the play start when after it, else to the song's start; fast
    // forward to the play start when before it, else to the song's end.
    transport->OnCommand(kCmdRewind);
    EXPECT_EQ(transport->SongPosition(), 0u);
    transport->OnCommand(kCmdFastForward);
    EXPECT_EQ(transport->SongPosition(), 120u);
    transport->OnCommand(kCmdFastForward);
    EXPECT_EQ(transport->SongPosition(), 672u);
    EXPECT_EQ(transport->Speed(), 1000);
}

TEST_F(Play, TheSpeedButtonCyclesOnlyWhilePlayingAndNamesTheNextSpeed) {
    TwoTracks();
    StartAt(0);
    view.captions.clear();
    CallLog().clear();
    for (int i = 0; i < 4; ++i) transport->OnCommand(kCmdFastForward);
    EXPECT_EQ(view.captions,
              (std::vector<std::string>{"Speed=Ff4", "Speed=Ff1", "Speed=Ff2", "Speed=Ff4"}));
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"X22(34,2000)", "X22(34,4000)", "X22(34,1000)",
                                                   "X22(34,2000)"}));
    EXPECT_EQ(transport->Speed(), 2000);
    transport->StopTransport();
    Advance(100);
    // The next start is at normal speed again.
    StartAt(0);
    EXPECT_EQ(transport->Speed(), 1000);
}

TEST_F(Play, MutingWhilePlayingSilencesTheTrackAtOnce) {
    TwoTracks();
    const int64_t started = StartAt(0);
    Advance(200);  // inside the first note
    song->tracks[1].muted = 1;
    CallLog().clear();
    transport->OnCommand(kCmdMuteTrack, 1);
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"X38(14,1,255)"}));
    Advance(3000);
    // The sounding note is silenced, the later one never plays.
    const std::vector<Due> sent = Relative(0, started);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].message, Msg(0x90, 0x3C, 0x40));
    EXPECT_EQ(sent[1].message, Msg(0x90, 0x3C, 0));
    EXPECT_LT(sent[1].at, Ms(kOneClock + 96));
    // Unmuting all again applies the normal mask.
    song->tracks[1].muted = 0;
    CallLog().clear();
    transport->OnCommand(kCmdMuteAll);
    EXPECT_TRUE(CallLog().empty());  // the song has ended: nothing is playing
}

TEST_F(Play, TheTempoFieldChangesTheEngineOnlyWhilePlaying) {
    TwoTracks();
    transport->SetTempo(100);
    EXPECT_EQ(transport->ToolbarTempo(), 100);
    EXPECT_TRUE(CallLog().empty());
    StartAt(0);
    CallLog().clear();
    transport->SetTempo(60);
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"X43(1000000)"}));
    EXPECT_EQ(transport->ToolbarTempo(), 100);
}

TEST_F(Play, TheRefreshFollowsTheClockTheElapsedTimeAndTheCurrentTracksEvents) {
    TwoTracks();
    SetCurrentTrack(*song, 1);
    StartAt(0);
    view.progress.clear();
    view.times.clear();
    Advance(3500);
    // The engine's index in the current track, each new one once; -1 at the end.
    std::vector<std::string> events;
    for (const auto& p : view.progress) {
        if (p.rfind("events ", 0) == 0) events.push_back(p);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"events 0", "events 1", "events -1"}));
    EXPECT_NE(std::find(view.times.begin(), view.times.end(), "0:00:01.000"), view.times.end());
    // The position follows the song clock in steps of MIDI clocks.
    EXPECT_NE(std::find(view.positions.begin(), view.positions.end(), "240 4/4"),
              view.positions.end());
}

TEST_F(Play, ARefreshBetweenTheEnginesEndAndItsReportShowsNoError) {
    // The engine ends the song on its own thread; the refresh may run before the report of the
    // end has been taken, while the engine already answers that it is not playing.
    TwoTracks();
    SetCurrentTrack(*song, 1);
    StartAt(0);
    Advance(500);
    TestExports().Advance(3000);
    ASSERT_TRUE(transport->Playing());
    view.statuses.clear();
    transport->UpdateTransportDisplay();
    EXPECT_TRUE(view.statuses.empty()) << testing::PrintToString(view.statuses);
    Pump();
    EXPECT_FALSE(transport->Playing());
    EXPECT_TRUE(host.Texts().empty()) << testing::PrintToString(host.Texts());
}

TEST_F(Play, TheCurrentTracksIndexGoesPastSixteenBits) {
    // 40,000 texts and then a note a beat later: event 40,000, which 16 bits show negative.
    std::string texts;
    for (int i = 0; i < 40000; ++i) texts += "00 FF 01 00 ";
    AddTrack(1, texts + "78 90 3C 40  60 80 3C 00");
    SetCurrentTrack(*song, 1);
    StartAt(0);
    Advance(700);
    EXPECT_EQ(transport->CurrentTrackEventIndex(), 40000);
    EXPECT_NE(std::find(view.progress.begin(), view.progress.end(), "events 40000"),
              view.progress.end());
    Advance(2000);
    EXPECT_EQ(transport->CurrentTrackEventIndex(), -1);  // stopped
}

TEST_F(Play, WaitingForMidiStartPlaysWhenTheStartArrives) {
    settings.realTime = 1;
    MakeTransport();
    TwoTracks();
    StartAt(0);
    EXPECT_FALSE(transport->ClockStarted());
    EXPECT_EQ(view.times.back(), "Waiting...");
    EXPECT_EQ(view.enables.back(), "Speed off");
    Advance(500);
    EXPECT_TRUE(SentMessages(0).empty());
    const int64_t started = TestExports().Now();
    TestExports().LoopbackFeed(Msg(0xFA));
    Pump();
    EXPECT_TRUE(transport->ClockStarted());
    EXPECT_EQ(view.times.back(), "0:00:00.000");
    Advance(3500);
    // The song runs from the start's own moment, one MIDI clock back.
    const std::vector<Due> sent = Relative(0, started);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], (Due{Ms(kOneClock), Msg(0x90, 0x3C, 0x40)}));
    EXPECT_EQ(sent[3], (Due{Ms(kOneClock + 672), Msg(0x80, 0x3E, 0)}));
    EXPECT_FALSE(transport->Playing());
}

TEST_F(Play, PatchesADeviceCouldNotCacheAreListedWhenAsked) {
    settings.warnCache = 1;
    settings.patchBse = 1;
    MakeTransport();
    // Programs 5 and 9 on port 0, whose device caches patches; it cannot cache program 9.
    AddTrack(0, "00 C0 05  00 C1 09  00 90 3C 40  60 80 3C 00");
    const uint16_t uncachable[8] = {1u << 9, 0, 0, 0, 0, 0, 0, 0};
    TestExports().LoopbackUncachable(uncachable);
    StartAt(0);
    const uint16_t none[8] = {};
    TestExports().LoopbackUncachable(none);
    EXPECT_EQ(host.Texts(), (std::vector<std::string>{"Couldn't load the following patches: 10"}));
}

}  // namespace
}  // namespace cx::transport_test
