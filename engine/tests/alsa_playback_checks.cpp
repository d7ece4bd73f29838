// Songs played through the engine's interface on the real clock to the machine's sequencer
// ports, read back by a client of our own (through ports, with the kernel's time stamps) and
// from the raw MIDI side of the virtual devices.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "engine/tests/alsa_check_support.h"

namespace tb::alsacheck {
namespace {

std::string Hex(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// A tick's time at 120 beats per minute and 96 ticks per quarter note.
Nanos TickTime(int64_t tick) {
    return tick * 500'000'000 / 96;
}

struct Step {
    int delta;
    uint32_t message;
};

// Port p's track: everything on channel p, with values that tell the ports apart. Nothing
// starts at tick 0, where the start's chase would send the controllers before playback.
std::vector<Step> PortSong(int p) {
    const auto c = static_cast<uint32_t>(p);
    const uint32_t key = 40 + c;
    return {
        {2, Msg(0xC0 | c, 10 + c)},     {0, Msg(0xB0 | c, 7, 100 - c)},
        {4, Msg(0x90 | c, key, 64)},    {4, Msg(0xE0 | c, 0x11, 0x40 + c)},
        {4, Msg(0x80 | c, key, 40)},    {4, Msg(0x90 | c, key + 1, 70)},
        {4, Msg(0x90 | c, key + 1, 0)},
    };
}

std::string TrackHex(int port, const std::vector<Step>& steps) {
    std::string hex = "00 FF 21 01 " + Hex(static_cast<unsigned>(port));
    for (const Step& step : steps) {
        hex += " " + Hex(static_cast<unsigned>(step.delta)) + " " + Hex(step.message);
        hex += " " + Hex(step.message >> 8);
        if ((step.message & 0xE0) != 0xC0) hex += " " + Hex(step.message >> 16);
    }
    return hex + " 00 FF 2F 00";
}

std::vector<uint32_t> Messages(const std::vector<Arrival>& arrivals) {
    std::vector<uint32_t> out;
    for (const Arrival& a : arrivals) out.push_back(a.message);
    return out;
}

class AlsaPlayback : public AlsaEngineTest {};

TEST_F(AlsaPlayback, ASongArrivesCompleteAndInOrderOnSixteenPortsAtItsTimes) {
    const std::vector<std::string> machine = MachineOutputs();
    ASSERT_EQ(X04(ConfigText(machine).c_str()), 1) << TakeError();
    Own();
    SeqListener listener;
    ASSERT_TRUE(listener.Ready());
    std::vector<std::unique_ptr<RawMidiReader>> raw;
    for (int p = 0; p < kThroughPorts; ++p) ASSERT_TRUE(listener.Listen(ThroughName(p)));
    for (int d = 0; d < kVirmidiDevices; ++d) {
        raw.push_back(std::make_unique<RawMidiReader>(d));
        ASSERT_TRUE(raw.back()->Ready());
    }
    for (int p = 0; p < 16; ++p) {
        ASSERT_EQ(AddTrack(TrackHex(p, PortSong(p)), static_cast<int16_t>(p + 1)), 1) << p;
    }

    const Nanos before = MonotonicNow();
    ASSERT_EQ(X45(), 1) << TakeError();
    const Nanos after = MonotonicNow();
    FinishPlayback(milliseconds(5000));
    listener.WaitForCount(kThroughPorts * PortSong(0).size(), milliseconds(2000));
    std::vector<Nanos> firstStamps;

    for (int p = 0; p < 16; ++p) {
        SCOPED_TRACE(machine[static_cast<size_t>(p)]);
        const std::vector<Step> song = PortSong(p);
        std::vector<uint32_t> expected;
        for (const Step& step : song) expected.push_back(step.message);
        if (p >= kThroughPorts) {
            EXPECT_EQ(raw[static_cast<size_t>(p - kThroughPorts)]->Messages(), expected);
            continue;
        }
        const std::vector<Arrival> arrivals = listener.From(ThroughName(p));
        ASSERT_EQ(Messages(arrivals), expected);
        firstStamps.push_back(arrivals[0].stamp);
        int64_t tick = 0;
        for (size_t i = 0; i < song.size(); ++i) {
            SCOPED_TRACE(i);
            tick += song[i].delta;
            const Nanos due = TickTime(tick);
            // Stamped with the song's own times, whatever the tick period (to the millisecond,
            // which is all an engine counting in milliseconds could do).
            EXPECT_NEAR(static_cast<double>(arrivals[i].stamp - arrivals[0].stamp),
                        static_cast<double>(due - TickTime(song[0].delta)),
                        static_cast<double>(kMs));
            // The clock starts inside X45. Nothing sounds before its time, as a message sent on
            // the tick would by up to the 50 ms period; lateness shows only how slow the
            // emulation is.
            EXPECT_GE(arrivals[i].received, before + due - kEarlyTolerance);
            EXPECT_LE(arrivals[i].received, after + due + 1000 * kMs);
        }
    }
    const auto [lowest, highest] = std::minmax_element(firstStamps.begin(), firstStamps.end());
    EXPECT_LE(*highest - *lowest, kMs) << "the ports start together";
}

// Replays what a port received: every note-off must end a sounding note, and none may sound at
// the end.
void ExpectNotesPaired(const std::vector<uint32_t>& messages) {
    std::set<uint32_t> sounding;
    for (size_t i = 0; i < messages.size(); ++i) {
        const uint32_t m = messages[i];
        const uint32_t note = m & 0xFFFF & ~0x10u;  // status as 0x8n, and the key
        const bool on = (m & 0xF0) == 0x90 && (m >> 16) != 0;
        const bool off = (m & 0xF0) == 0x80 || ((m & 0xF0) == 0x90 && (m >> 16) == 0);
        if (on) {
            EXPECT_TRUE(sounding.insert(note).second) << "note on twice at " << i;
        }
        if (off) {
            EXPECT_EQ(sounding.erase(note), 1u) << "an off for a silent note at " << i;
        }
    }
    EXPECT_TRUE(sounding.empty()) << sounding.size() << " notes left sounding";
}

TEST_F(AlsaPlayback, StopSilencesExactlyTheSoundingNotes) {
    const std::vector<std::string> ports = {ThroughName(0), ThroughName(1), ThroughName(2),
                                            VirmidiName(0)};
    ASSERT_EQ(X04(ConfigText(ports).c_str()), 1) << TakeError();
    Own();
    SeqListener listener;
    ASSERT_TRUE(listener.Ready());
    for (int p = 0; p < 3; ++p) ASSERT_TRUE(listener.Listen(ThroughName(p)));
    RawMidiReader raw(0);
    ASSERT_TRUE(raw.Ready());

    // A note held for 5 s; a note that ended under a held pedal; a stream of short notes, some
    // of which are always placed ahead on the queue when the stop comes; a held note on the raw
    // MIDI device.
    ASSERT_EQ(AddTrack("00 FF 21 01 00 00 90 3C 40 87 40 80 3C 40 00 FF 2F 00", 1), 1);
    ASSERT_EQ(AddTrack("00 FF 21 01 01 00 B1 40 7F 00 91 3E 40 02 81 3E 40 87 3E B1 40 00 "
                       "00 FF 2F 00",
                       2),
              1);
    std::string dense = "00 FF 21 01 02";
    for (int i = 0; i < 200; ++i) {
        const std::string key = Hex(50 + static_cast<unsigned>(i % 12));
        dense += (i == 0 ? " 00 92 " : " 02 92 ") + key + " 50 02 92 " + key + " 00";
    }
    ASSERT_EQ(AddTrack(dense + " 00 FF 2F 00", 3), 1);
    ASSERT_EQ(AddTrack("00 FF 21 01 03 00 93 40 50 87 40 83 40 00 00 FF 2F 00", 4), 1);

    ASSERT_EQ(X45(), 1) << TakeError();
    std::this_thread::sleep_for(milliseconds(400));
    ASSERT_EQ(X27(), 1) << TakeError();
    FinishPlayback(milliseconds(3000));
    listener.WaitQuiet(milliseconds(300), milliseconds(3000));

    EXPECT_EQ(Messages(listener.From(ThroughName(0))),
              (std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40), Msg(0x90, 0x3C, 0)}));
    EXPECT_EQ(Messages(listener.From(ThroughName(1))),
              (std::vector<uint32_t>{Msg(0xB1, 0x40, 0x7F), Msg(0x91, 0x3E, 0x40),
                                     Msg(0x81, 0x3E, 0x40), Msg(0xB1, 0x40, 0)}));
    EXPECT_EQ(raw.Messages(), (std::vector<uint32_t>{Msg(0x93, 0x40, 0x50), Msg(0x93, 0x40, 0)}));
    const std::vector<uint32_t> stream = Messages(listener.From(ThroughName(2)));
    EXPECT_GT(stream.size(), 10u) << "the stream played until the stop";
    EXPECT_LT(stream.size(), 300u) << "and stopped";
    ExpectNotesPaired(stream);
}

}  // namespace
}  // namespace tb::alsacheck
