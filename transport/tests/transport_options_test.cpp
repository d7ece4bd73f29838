// What the MIDI option dialogs store reaches the engine: the metronome's click on the port and
// note chosen, a remapped input channel in the thru output and the take, and a punch window
// that silences its tracks only between its times.
#include <algorithm>

#include "config/option_fields.h"
#include "song/stream_reader.h"
#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

class Options : public TransportTest {
  protected:
    void SetUp() override {
        TransportTest::SetUp();
        AddTrack(0, "00 FF 51 03 07 A1 20  00 FF 58 04 04 02 18 08");
        AddTrack(1, "00 90 3C 40  60 80 3C 00  83 60 90 3E 40  60 80 3E 00");
    }
    // The note-ons one output received.
    static std::vector<uint32_t> NoteOns(int16_t output) {
        std::vector<uint32_t> out;
        for (const uint32_t m : SentMessages(output))
            if ((m & 0xF0) == 0x90 && (m >> 16 & 0x7F) != 0) out.push_back(m);
        return out;
    }
    // The channel messages of a take as "time status data1 data2".
    static std::vector<std::string> TakeEvents(const std::vector<uint8_t>& take) {
        std::vector<std::string> out;
        StreamWalker walker(take.data(), take.data() + take.size());
        StreamItem item;
        while (walker.Next(item)) {
            if (item.kind != ItemKind::Channel) continue;
            char text[48];
            std::snprintf(text, sizeof text, "%u %02X %02X %02X", item.time, item.status,
                          item.data1, item.data2);
            out.emplace_back(text);
        }
        return out;
    }
};

TEST_F(Options, TheMetronomeClicksOnThePortAndNotesChosen) {
    MetronomeFields f = MetronomeFromSettings(settings);
    f.note1 = 37, f.channel1 = 3, f.velocity1 = 90;
    f.note2 = 42, f.channel2 = 3, f.velocity2 = 50;
    f.mode = 2;
    f.port = 2;
    StoreMetronome(settings, f, transport->ConfiguredPorts());
    // While the dialog is open: the mode at once, off while it clicks only for recording.
    transport->SendMetronomeMode(2, 2, true);
    transport->SendMetronomeMode(2, 2, false);
    transport->SendMetronomeClicks();
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"X23(240,0,0,0)", "X23(240,2,0,0)", "X22(19,1)",
                                                   "X33(0,2,37,90)", "X33(1,2,42,50)"}));
    ASSERT_TRUE(transport->StartTransport(false));
    Advance(1100);  // two beats at 120 per minute, and a little
    const std::vector<uint32_t> clicks = NoteOns(1);
    ASSERT_GE(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], Msg(0x92, 37, 90));
    EXPECT_EQ(clicks[1], Msg(0x92, 42, 50));
    // The song's own notes stay on the first port.
    for (const uint32_t m : NoteOns(0)) EXPECT_EQ(m & 0xFF, 0x90u);
}

TEST_F(Options, ARemappedInputChannelReachesTheThruPortAndTheTake) {
    InputRemapFields f = InputRemapFromSettings(settings);
    f.mode = 2;
    f.shown[0] = 5;  // input channel 1 plays on channel 5
    StoreInputRemap(settings, f);
    settings.thru = 1;
    settings.thruPort = 1;
    transport->ApplyMidiOptions(true);
    ASSERT_TRUE(transport->StartTransport(true));
    Advance(500);
    Feed(Msg(0x90, 0x40, 0x64));
    Feed(Msg(0x91, 0x41, 0x64));  // channel 2 is not remapped
    Advance(100);
    const std::vector<uint32_t> thru = NoteOns(1);
    EXPECT_NE(std::find(thru.begin(), thru.end(), Msg(0x94, 0x40, 0x64)), thru.end());
    EXPECT_NE(std::find(thru.begin(), thru.end(), Msg(0x91, 0x41, 0x64)), thru.end());
    Stop();
    const auto take = transport->TakeRecording();
    ASSERT_TRUE(take.has_value());
    const std::vector<std::string> events = TakeEvents(*take);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].substr(events[0].find(' ')), " 94 40 64");
    EXPECT_EQ(events[1].substr(events[1].find(' ')), " 91 41 64");
}

TEST_F(Options, APunchWindowSilencesItsTracksOnlyBetweenItsTimes) {
    PunchInFields f = PunchInFromSong(*song);
    f.in = 240;
    f.out = 600;
    f.punched = {false, true};
    ASSERT_TRUE(StorePunchIn(*song, f));
    ASSERT_TRUE(transport->StartTransport(true));
    Advance(1500);  // inside the window (240..600 ticks are 1000..2500 ms)
    Feed(Msg(0x90, 0x45, 0x64));
    Advance(2500);
    // The first note (before the window) plays; the second starts inside it and only its
    // note-off, after the window, goes out.
    EXPECT_EQ(SentMessages(0), (std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40), Msg(0x80, 0x3C, 0),
                                                      Msg(0x80, 0x3E, 0)}));
    Stop();
    const auto take = transport->TakeRecording();
    ASSERT_TRUE(take.has_value());
    const std::vector<std::string> events = TakeEvents(*take);
    ASSERT_EQ(events.size(), 1u);
    const uint32_t at = static_cast<uint32_t>(std::stoul(events[0]));
    EXPECT_GE(at, f.in);
    EXPECT_LT(at, f.out);

    // A window whose In is after its Out is refused and installs nothing.
    f.in = 700;
    EXPECT_FALSE(StorePunchIn(*song, f));
    EXPECT_EQ(song->fromTime, 240u);
}

}  // namespace
}  // namespace cx::transport_test
