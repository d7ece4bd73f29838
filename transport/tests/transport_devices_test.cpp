// Messages straight to the devices: the reset strings on every port and channel, and the
// audition of one event with its timed note-off.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "options/settings.h"
#include "song/event.h"
#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

ResetString Reset(const std::string& channel, const std::string& sysex) {
    ResetString r;
    const std::vector<uint8_t> c = Hex(channel), s = Hex(sysex);
    std::copy(c.begin(), c.end(), r.channel.begin());
    std::copy(s.begin(), s.end(), r.sysex.begin());
    r.sysexLength = static_cast<uint16_t>(s.empty() ? 1 : s.size());
    return r;
}

// What one loopback output got for each channel of the template below.
std::vector<uint32_t> ExpectedReset() {
    std::vector<uint32_t> out;
    for (uint32_t channel = 0; channel < 16; ++channel) {
        for (uint32_t key = 0; key < 128; ++key) out.push_back(Msg(0x90 | channel, key, 0));
        out.push_back(Msg(0xB0 | channel, 0x79, 0));
        out.push_back(Msg(0xC0 | channel, 5));
    }
    return out;
}

// Notes off, reset controllers, program 5, then a status of channel 1 that ends the walk.
constexpr const char* kTemplate = "80 00 00  B0 79 00  C0 05  91 40 40  B0 7B 00";
constexpr const char* kSysex = "F0 7E 7F 09 01 F7";

// The system-exclusive messages one loopback output received.
std::vector<std::vector<uint8_t>> LongMessages(int16_t output) {
    const EngineTestApi& t = TestExports();
    std::vector<TbSentMessage> all(t.LoopbackRead(output, nullptr, 0));
    all.resize(t.LoopbackRead(output, all.data(), all.size()));
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].length == 0) continue;
        std::vector<uint8_t> bytes(all[i].length);
        bytes.resize(t.LoopbackLongData(output, i, bytes.data(), bytes.size()));
        out.push_back(bytes);
    }
    return out;
}

using Devices = TransportTest;

TEST_F(Devices, TheResetCommandWalksTheTemplateOnEveryChannelOfEveryPort) {
    transport->SetResetStrings(ResetStrings{Reset("B0 7B 00", ""), Reset(kTemplate, kSysex)});
    transport->ResetDevices(false);
    EXPECT_EQ(SentMessages(0), ExpectedReset());
    EXPECT_EQ(SentMessages(1), ExpectedReset());
    for (int16_t output : {int16_t{0}, int16_t{1}})
        EXPECT_EQ(LongMessages(output), (std::vector<std::vector<uint8_t>>{Hex(kSysex)}));
    EXPECT_TRUE(host.Texts().empty()) << testing::PrintToString(host.Texts());
    EXPECT_GT(host.waitCursorOn, 0);
}

TEST_F(Devices, AutoResetAfterAStopSendsTheAutomaticStrings) {
    transport->SetResetStrings(ResetStrings{Reset(kTemplate, ""), Reset("B0 7B 00", kSysex)});
    AddTrack(0, "00 90 3C 40  60 80 3C 00");
    ASSERT_TRUE(transport->StartTransport(false));
    Advance(2000);
    ASSERT_FALSE(transport->Playing());
    std::vector<uint32_t> sent = SentMessages(1);  // nothing of the song goes to port 1
    EXPECT_EQ(sent, ExpectedReset());
    EXPECT_TRUE(LongMessages(1).empty());  // a system-exclusive reset of 1 byte is not sent
}

TEST_F(Devices, ResetStringsAreReadFromTheSettingsFileOnFirstUse) {
    const std::string path =
        ::testing::TempDir() + "/cx_reset_strings_" + std::to_string(getpid()) + ".ini";
    {
        std::ofstream file(path);
        file << "[Reset Strings]\nChannelReset=" << kTemplate << " ; comment\nSysExReset=" << kSysex
             << "\nChannelAuto=B0 7B 00 ZZ\n";
    }
    transport->SetResetStringsFiles({path});
    transport->ResetDevices(false);
    std::remove(path.c_str());
    EXPECT_EQ(SentMessages(0), ExpectedReset());
    EXPECT_EQ(LongMessages(0), (std::vector<std::vector<uint8_t>>{Hex(kSysex)}));
    // Read once: the file is gone, the strings stay. Text that does not convert sends nothing.
    TestExports().LoopbackClear();
    transport->ResetDevices(true);
    EXPECT_TRUE(SentMessages(0).empty());
    transport->ResetDevices(false);
    EXPECT_EQ(SentMessages(0), ExpectedReset());
}

// The settings.ini every installation ships: Auto Reset silences and resets every channel, the
// Reset command also sends General MIDI System On, and the GS and XG resets are there, named,
// for a user to put in their place. A user's file read after it replaces only the keys it has.
TEST_F(Devices, TheShippedSettingsResetAGeneralMidiDeviceAndAUsersFileReplacesTheirKeys) {
    const std::string shipped = CX_SHIPPED_SETTINGS;
    const ResetStrings strings = LoadResetStrings(std::vector<std::string>{shipped});
    const std::vector<uint8_t> gmOn = Hex("F0 7E 7F 09 01 F7");
    EXPECT_EQ(std::vector<uint8_t>(strings.command.sysex.begin(),
                                   strings.command.sysex.begin() + strings.command.sysexLength),
              gmOn);
    EXPECT_EQ(strings.automatic.sysexLength, 1);  // a stop does not reset the sounds chosen
    const std::vector<uint8_t> silence = Hex("B0 7B 00 B0 40 00 B0 79 00");
    EXPECT_TRUE(std::equal(silence.begin(), silence.end(), strings.automatic.channel.begin()));
    transport->SetResetStringsFiles({shipped});
    transport->ResetDevices(true);
    std::vector<uint32_t> afterStop;
    for (uint32_t channel = 0; channel < 16; ++channel)
        for (uint32_t controller : {0x7Bu, 0x40u, 0x79u})
            afterStop.push_back(Msg(0xB0 | channel, controller, 0));
    EXPECT_EQ(SentMessages(0), afterStop);
    EXPECT_TRUE(LongMessages(0).empty());

    std::ifstream in(shipped);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* named : {"GS Reset instead:\n;SysExReset=F0 41 10 42 12 40 00 7F 00 41 F7\n",
                              "XG System On instead:\n;SysExReset=F0 43 10 4C 00 00 7E 00 F7\n"})
        EXPECT_NE(text.find(named), std::string::npos) << named;

    const std::string user =
        ::testing::TempDir() + "/cx_user_reset_strings_" + std::to_string(getpid()) + ".ini";
    {
        std::ofstream file(user);
        file << "[Reset Strings]\nSysExReset=F0 41 10 42 12 40 00 7F 00 41 F7\nChannelAuto=\n";
    }
    const ResetStrings layered = LoadResetStrings(std::vector<std::string>{shipped, user});
    std::remove(user.c_str());
    EXPECT_EQ(layered.command.sysexLength, 11);
    EXPECT_EQ(layered.command.sysex[1], 0x41);
    EXPECT_EQ(layered.command.channel, strings.command.channel);
    EXPECT_EQ(layered.automatic.channel[0], 0);  // emptied by the user: nothing after a stop
}

class Audition : public TransportTest {
  protected:
    void SetUp() override {
        TransportTest::SetUp();
        Track& t = AddTrack(0, "00 91 3C 40  60 81 3C 00");
        t.port = 1;
        CallLog().clear();
    }
    static Event Ev(uint8_t status, uint8_t data1, uint8_t data2) {
        return Event{0, status, data1, data2, 0, 0};
    }
};

TEST_F(Audition, ANoteSoundsOnTheTracksPortUntilItsTimer) {
    transport->AuditionEvent(Ev(0x91, 60, 100));
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"X22(20,1)", "X28(145,60,100)"}));
    EXPECT_EQ(view.timers, (std::vector<std::string>{"start 10 250"}));
    CallLog().clear();
    // A second note first ends the one still sounding.
    transport->AuditionEvent(Ev(0x92, 64, 90));
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"X22(20,1)", "X28(145,60,0)", "X22(20,1)",
                                                   "X28(146,64,90)"}));
    transport->OnTimer(kAuditionTimer);
    transport->OnTimer(kAuditionTimer);  // a late second call finds nothing sounding
    EXPECT_EQ(view.timers,
              (std::vector<std::string>{"start 10 250", "kill 10", "start 10 250", "kill 10"}));
    EXPECT_EQ(SentMessages(1), (std::vector<uint32_t>{Msg(0x91, 60, 100), Msg(0x91, 60, 0),
                                                      Msg(0x92, 64, 90), Msg(0x92, 64, 0)}));
}

// The devices were given up while the note sounded (the program lost the focus): the note still
// ends, on the port it sounded on.
TEST_F(Audition, ANoteEndsEvenWhenTheDevicesWereReleasedMeanwhile) {
    transport->AuditionEvent(Ev(0x93, 62, 80));
    transport->ClaimEngine(nullptr, ClaimMode::Release);
    transport->OnTimer(kAuditionTimer);
    EXPECT_EQ(SentMessages(1), (std::vector<uint32_t>{Msg(0x93, 62, 80), Msg(0x93, 62, 0)}));
}

TEST_F(Audition, AProgramChangeWithABankSelectsTheBankFirst) {
    transport->AuditionEvent(Ev(0xC2, 7, 3));
    transport->AuditionEvent(Ev(0xC2, 8, kNoBank));
    EXPECT_EQ(SentMessages(1), (std::vector<uint32_t>{Msg(0xB2, 32, 0), Msg(0xB2, 0, 3),
                                                      Msg(0xC2, 7), Msg(0xC2, 8)}));
    EXPECT_TRUE(view.timers.empty());
}

TEST_F(Audition, OnlyChannelEventsWhileStoppedAndANoteOnlyWithItsTimer) {
    transport->AuditionEvent(Ev(kTypeTempo, 0, 0));
    transport->AuditionEvent(Ev(0xF0, 0, 0));
    view.timersAvailable = false;
    transport->AuditionEvent(Ev(0x90, 60, 100));
    EXPECT_TRUE(SentMessages(1).empty());
    view.timersAvailable = true;
    ASSERT_TRUE(transport->StartTransport(false));
    TestExports().LoopbackClear();
    transport->AuditionEvent(Ev(0xB0, 7, 100));
    EXPECT_TRUE(SentMessages(1).empty());
}

}  // namespace
}  // namespace cx::transport_test
