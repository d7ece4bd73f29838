// Claiming the engine, the options applied with it, and the starts that are refused: each
// refusal leaves the transport, the song position and the engine as they were.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

// Another program holding the engine: a thread of its own claims it until told to let go.
class OtherOwner {
  public:
    // Returns only once the claim has been tried, so a test can ask for the outcome straight after
    // construction.
    OtherOwner() {
        thread_ = std::thread([this] {
            const EngineApi& e = RealEngine();
            // Held across the claim and both flags; the wait below gives it up, which lets the
            // constructor go on.
            std::unique_lock<std::mutex> lock(mutex_);
            claimed_ = e.Claim(0) == 1;
            ready_ = true;
            changed_.notify_all();
            // The predicate covers a wakeup without cause and a release asked for before the wait
            // began.
            changed_.wait(lock, [this] { return release_; });
            e.Release();
            e.Close();  // a program that ends
        });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
    }
    ~OtherOwner() {
        {
            // The lock must be dropped before the join: the thread needs the mutex to come back
            // from its wait, so joining while holding it would hang.
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Takes no lock because claimed_ is written once, before ready_, and the constructor has seen
    // ready_ under the same mutex.
    bool Claimed() const { return claimed_; }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false, release_ = false, claimed_ = false;
    // Started in the constructor's body, when the mutex, the condition variable and the flags
    // already exist, and joined before they are destroyed.
    std::thread thread_;
};

using Claim = TransportTest;

struct OptionsCase {
    const char* name;
    // 0 or 1, used as the switch, as the port index and as the expected number of start and stop
    // messages.
    uint16_t on;  // thru, start/stop output and clock output, all to port 1
};
void PrintTo(const OptionsCase& c, std::ostream* out) {
    *out << c.name;
}

class ClaimOptions : public TransportTest, public ::testing::WithParamInterface<OptionsCase> {};

// What the engine does after a claim with the MIDI options applied: a received note, and a
// song played.
TEST_P(ClaimOptions, AreWhatTheEngineThenDoes) {
    const uint16_t on = GetParam().on;
    // Starts from an unclaimed engine, so the claim asserted below can only come from
    // ApplyMidiOptions.
    transport->ClaimEngine(nullptr, ClaimMode::Release);
    settings.thru = on;
    settings.thruPort = on;
    settings.sendRT = on;
    settings.sendClk = on;
    settings.rtPort = on;
    transport->ApplyMidiOptions(true);
    ASSERT_TRUE(transport->EngineClaimed());
    EXPECT_EQ(transport->ConfiguredPorts(), 2);
    // Queued delivery: the notifications wait to be fetched, which the engine refuses otherwise.
    TbNotification n{};
    while (RealEngine().NextNotification(&n) == 1) {
    }
    // The loop ends on an empty queue and on a refusal alike; the error code tells the two apart.
    EXPECT_EQ(RealEngine().LastError(), 0);

    // The note arrives at the input. With thru on it must leave on output 1 only, and with thru
    // off on neither output.
    TestExports().LoopbackFeed(Msg(0x90, 0x3C, 0x40));
    EXPECT_EQ(SentMessages(1),
              on ? std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40)} : std::vector<uint32_t>{});
    EXPECT_TRUE(SentMessages(0).empty());
    // Drops the thru note, which would otherwise be counted among the messages of the song.
    TestExports().LoopbackClear();

    AddTrack(0, "00 90 3C 40  60 80 3C 00");
    ASSERT_TRUE(transport->StartTransport(false)) << testing::PrintToString(host.Texts());
    // No external start is waited for.
    EXPECT_TRUE(transport->ClockStarted());
    // Long enough for the 96 ticks (hex 60) of the song to finish, so the transport has stopped by
    // itself.
    Advance(2000);
    EXPECT_FALSE(transport->Playing());
    EXPECT_EQ(SentMessages(0), (std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40), Msg(0x80, 0x3C, 0)}));
    // The status is the low byte of a packed message; F0 and above are system messages, which must
    // not reach the song's port.
    for (const TbSentMessage& m : Sent(0)) EXPECT_LT(m.message & 0xFF, 0xF0u) << m.message;
    const std::vector<TbSentMessage> clockPort = Sent(1);
    const auto count = [&](uint32_t message) {
        return std::count_if(clockPort.begin(), clockPort.end(),
                             [&](const TbSentMessage& m) { return m.message == message; });
    };
    // FA is start, FC stop and F8 clock. A play gives one start and one stop, but the number of
    // clocks depends on its length, so only their presence is compared.
    EXPECT_EQ(count(Msg(0xFA)), on);
    EXPECT_EQ(count(Msg(0xFC)), on);
    EXPECT_EQ(count(Msg(0xF8)) > 0, on != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClaimOptions,
                         ::testing::Values(OptionsCase{"Off", 0}, OptionsCase{"On", 1}),
                         [](const auto& param) { return std::string(param.param.name); });

// Relies on the fixture having claimed the engine already: the first call succeeds without a
// single engine call.
TEST_F(Claim, ClaimingWhenClaimedChangesNothingInMode1AndReleasesFirstInModes3And4) {
    CallLog().clear();
    EXPECT_TRUE(transport->ClaimEngine(nullptr, ClaimMode::ClaimIfNeeded));
    EXPECT_TRUE(CallLog().empty());
    EXPECT_TRUE(transport->ClaimEngine(nullptr, ClaimMode::Reclaim));
    // Stops the test before the two indexed reads if the log is too short.
    ASSERT_GE(CallLog().size(), 2u);
    EXPECT_EQ(CallLog()[0], "X10()");
    // Finding the text at position 0 is a prefix test, so the arguments of the call do not matter.
    EXPECT_EQ(CallLog()[1].rfind("X40(", 0), 0u);
}

TEST_F(Claim, AClaimThatFailsShowsTheEngineTextOnlyInMode4) {
    // The transport has to let go first, or the other thread's claim would fail. That thread then
    // holds the engine until the end of the test.
    transport->ClaimEngine(nullptr, ClaimMode::Release);
    OtherOwner other;
    ASSERT_TRUE(other.Claimed());
    EXPECT_FALSE(transport->ClaimEngine(nullptr, ClaimMode::Reclaim));
    EXPECT_TRUE(host.Texts().empty());
    EXPECT_FALSE(transport->ClaimEngine(nullptr, ClaimMode::ReclaimShowingErrors));
    EXPECT_EQ(host.Texts(),
              (std::vector<std::string>{"Another program is using the MIDI devices"}));
    EXPECT_FALSE(transport->EngineClaimed());

    // Removes the text of the failed claim, so the one expected below must come from
    // StartTransport, which tries to claim by itself.
    host.Clear();
    AddTrack(0, "00 90 3C 40  60 80 3C 00");
    transport->OnPosition(120);
    EXPECT_FALSE(transport->StartTransport(false));
    EXPECT_EQ(host.Texts(),
              (std::vector<std::string>{"Another program is using the MIDI devices"}));
    EXPECT_FALSE(transport->Playing());
    EXPECT_EQ(transport->SongPosition(), 120u);
}

struct MapCase {
    const char* name;
    uint16_t remap;
    uint8_t channelMode;
    uint8_t channel;
    // Indexed by input channel, counted from 0; each entry is the channel it is turned into.
    std::array<uint8_t, 16> expected;
};
void PrintTo(const MapCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr std::array<uint8_t, 16> kIdentity{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// The reversed order differs from the identity at every index (0 gives 15, 7 gives 8), so neither
// map can pass for the other.
constexpr std::array<uint8_t, 16> kCustom{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

class InputMap : public TransportTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(InputMap, IsSentAsTheRemapOptionSays) {
    const MapCase& c = GetParam();
    settings.remap = c.remap;
    // Set in every case, also where it must not be used, so a wrong choice of map or a write over
    // it shows.
    settings.remapCh = kCustom;
    Track& t = AddTrack(0, "00 90 3C 40  60 80 3C 00");
    t.channelMode = c.channelMode;
    t.channel = c.channel;
    transport->SendInputMap(true);
    uint8_t record[18] = {};
    // With 1 as its second argument the call fills the record from the engine, so the test sees
    // what the engine holds and not what was sent.
    ASSERT_EQ(RealEngine().InputChannelMap(-1, 1, record, sizeof record), 1);
    EXPECT_EQ(record[0], 18);
    std::array<uint8_t, 16> map{};
    // The first byte is the record's size and the map starts at offset 2: 2 + 16 entries = 18
    // bytes.
    std::copy(record + 2, record + 18, map.begin());
    EXPECT_EQ(map, c.expected);
    // The custom map is the user's; following a track never writes over it.
    EXPECT_EQ(settings.remapCh, kCustom);
}

// A track on several channels has no single one to follow, so its channel 5 is ignored and the map
// stays the identity. The custom map ignores the track as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputMap,
    ::testing::Values(MapCase{"Unchanged", 0, kOneChannel, 5, kIdentity},
                      MapCase{"FollowOneChannel",
                              1,
                              kOneChannel,
                              5,
                              {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
                      MapCase{"FollowAUserChannel",
                              1,
                              kUserChannel,
                              9,
                              {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
                      MapCase{"FollowSeveralChannels", 1, kSeveralChannels, 5, kIdentity},
                      MapCase{"Custom", 2, kOneChannel, 5, kCustom}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Claim, TheInputMapFollowsANewCurrentTrack) {
    settings.remap = 1;
    Track& first = AddTrack(0, "00 90 3C 40  60 80 3C 00");
    first.channelMode = kOneChannel;
    // Differs from the second track's 5, so a map still following the first track would be
    // noticed.
    first.channel = 3;
    Track& second = AddTrack(1, "00 95 3C 40  60 85 3C 00");
    second.channelMode = kOneChannel;
    second.channel = 5;
    SetCurrentTrack(*song, 1);
    // Cleared after the track switch, so the log shows that the notification alone makes exactly
    // one engine call.
    CallLog().clear();
    transport->OnCurrentTrackChanged();
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"X51(-1,0,p,18)"}));
    uint8_t record[18] = {};
    ASSERT_EQ(RealEngine().InputChannelMap(-1, 1, record, sizeof record), 1);
    // Offsets 2 and 17 are the entries of the first and last input channels.
    EXPECT_EQ(record[2], 5);
    EXPECT_EQ(record[17], 5);
}

using Refusal = TransportTest;

TEST_F(Refusal, RecordingIntoAFullSongStepRecordingOrWhileBusy) {
    AddTrack(0, "00 90 3C 40  60 80 3C 00");
    transport->OnPosition(60);

    // Only the count is raised; the song still has one track, so the count must be back at 1
    // before anything is played.
    song->trackCount = kMaxTracks;
    EXPECT_FALSE(transport->StartTransport(true));
    song->trackCount = 1;
    transport->SetStepRecording(true);
    EXPECT_FALSE(transport->StartTransport(false));
    transport->SetStepRecording(false);
    ASSERT_TRUE(transport->StartTransport(false));
    // Refused because the start just above is still playing; the checks at the end show that this
    // playback goes on and has not become a recording.
    EXPECT_FALSE(transport->StartTransport(true));
    EXPECT_EQ(host.Texts(),
              (std::vector<std::string>{
                  "The song already contains the maximum number of tracks.  There is no room to "
                  "record.",
                  "Sorry, but you're currently step recording.  Press Stop on the Step Record "
                  "window before trying to play.",
                  "Another process is using the MIDI devices at the moment."}));
    EXPECT_TRUE(transport->Playing());
    EXPECT_FALSE(transport->Recording());
}

TEST_F(Refusal, ATimebaseTheEngineCannotPlay) {
    AddTrack(0, "00 90 3C 40  60 80 3C 00");
    song->ticksPerBeat = 100;
    transport->OnPosition(60);
    EXPECT_FALSE(transport->StartTransport(false));
    EXPECT_EQ(host.Texts(),
              (std::vector<std::string>{"Sorry but Timebase of 100 cannot be played.  Use the Song "
                                        "Timebase command to change this to another timebase."}));
    EXPECT_FALSE(transport->Playing());
    // A start refused halfway must not leave the transport busy, or the next one would be turned
    // away as well.
    EXPECT_FALSE(transport->Busy());
    EXPECT_EQ(transport->SongPosition(), 60u);
}

// X41 for track 1 fails the way the engine fails an argument it does not take (code 10).
int16_t FailingAdd(TbBlock data, int32_t length, int16_t id) {
    if (id == 1) {
        // Makes the engine refuse a real call, so that its own error code is there to be read when
        // this function reports failure with 0.
        RealEngine().SetTimebase(100);
        return 0;
    }
    return RealEngine().AddTrack(data, length, id);
}

TEST_F(Refusal, ATrackTheEngineRefusesAbandonsTheStartAndGivesBackWhatWasLent) {
    AddTrack(0, "00 90 3C 40  60 80 3C 00");
    AddTrack(1, "00 91 3C 40  60 81 3C 00");
    // Track 0 passes through to the engine and track 1 fails, so the start is abandoned with one
    // track already handed over.
    engine.exports.X41 = &FailingAdd;
    EXPECT_FALSE(transport->StartTransport(false));
    EXPECT_EQ(host.Texts(),
              (std::vector<std::string>{"An error occured while setting up track 1 for playback.  "
                                        "The error code is 10"}));
    EXPECT_FALSE(transport->Playing());
    EXPECT_FALSE(transport->Busy());
    // X16() has to be the last call logged, and X45() must not appear at all.
    EXPECT_EQ(CallLog().back(), "X16()");
    EXPECT_EQ(std::count(CallLog().begin(), CallLog().end(), "X45()"), 0);
    // Nothing was started: a start with the engine's own X41 works at once.
    engine.exports.X41 = RecordingEngine().exports.X41;
    // Removes the text of the failed start, so the empty list below speaks for the second start
    // alone.
    host.Clear();
    EXPECT_TRUE(transport->StartTransport(false));
    EXPECT_TRUE(host.Texts().empty());
}

TEST_F(Refusal, RecordingWithoutAnInputDevice) {
    // The old transport goes before the devices are configured anew, and a new one is made on the
    // configuration without an input.
    transport.reset();
    ASSERT_TRUE(ConfigureLoopback(false));
    MakeTransport();
    host.Clear();
    // A tempo chosen here can be recognised in the conductor track below.
    transport->SetTempo(90);
    EXPECT_FALSE(transport->StartTransport(true));
    EXPECT_EQ(host.Texts(),
              (std::vector<std::string>{"Cannot record without an input MIDI device.  Please use "
                                        "MIDI Configure to select an input device."}));
    EXPECT_FALSE(transport->Playing());
    EXPECT_FALSE(transport->Recording());
    // Recording into an empty song made its conductor track first: the toolbar's tempo, 4/4.
    ASSERT_EQ(song->trackCount, 1);
    const Track& conductor = song->tracks[0];
    // Checked before the optional is dereferenced, as the count is before the two events are
    // indexed.
    ASSERT_TRUE(conductor.notes.has_value());
    ASSERT_EQ(conductor.noteCount, 2u);
    EXPECT_EQ((*conductor.notes)[0].Type(), kTypeTempo);
    // The tempo is kept in hundredths of a beat per minute: 90 * 100 = 9000.
    EXPECT_EQ((*conductor.notes)[0].value, 9000u);
    EXPECT_EQ((*conductor.notes)[1].Type(), kTypeTimeSig);
    EXPECT_EQ((*conductor.notes)[1].data1, 4);
    // The denominator is stored as a power of two: 2 stands for 4, since 2 * 2 = 4.
    EXPECT_EQ((*conductor.notes)[1].data2, 2);
    EXPECT_EQ(conductor.changed, 0);
    EXPECT_TRUE(conductor.packed.has_value());
    // Same order as above: the transport goes first, then the input device is put back into the
    // configuration.
    transport.reset();
    ASSERT_TRUE(ConfigureLoopback(true));
}

}  // namespace
}  // namespace cx::transport_test
