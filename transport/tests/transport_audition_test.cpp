// Audition Patches through the engine's loopback outputs: the program change with its bank
// select on the chosen port and channel, the held test chord, and what the patch display keeps.
#include "transport/patch_audition.h"
#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

using PatchAuditionTest = TransportTest;

TEST_F(PatchAuditionTest, APatchGoesToItsPortAndChannelWithItsBankSelect) {
    PatchAudition audition(*transport);
    // Bank 255 stands for no bank: only the program change goes out. Any other bank, 0 included,
    // is sent first as controller 32 with 0, then controller 0 with the bank.
    const struct {
        int port, channel;
        uint8_t program, bank;
        std::vector<uint32_t> sent;  // on the port's output
    } cases[] = {
        {1, 9, 20, 3, {Msg(0xB9, 32, 0), Msg(0xB9, 0, 3), Msg(0xC9, 20)}},
        {0, 0, 5, 255, {Msg(0xC0, 5)}},
        {0, 2, 127, 0, {Msg(0xB2, 32, 0), Msg(0xB2, 0, 0), Msg(0xC2, 127)}},
    };
    for (const auto& c : cases) {
        // Each case must see only its own messages.
        TestExports().LoopbackClear();
        audition.ChoosePatch(c.port, c.channel, c.program, c.bank);
        Advance(5);
        EXPECT_EQ(SentMessages(static_cast<int16_t>(c.port)), c.sent) << int(c.program);
        // Ports 0 and 1 are the ones in use, so 1 - port is the other one.
        EXPECT_TRUE(SentMessages(static_cast<int16_t>(1 - c.port)).empty());
        // Program in the low byte, bank in the high one: program 20 in bank 3 gives 20 + 768 =
        // 788.
        EXPECT_EQ(transport->CurrentPatches()[static_cast<size_t>(c.port)]
                                             [static_cast<size_t>(c.channel)],
                  c.program | c.bank << 8);
    }
}

TEST_F(PatchAuditionTest, TheTestChordSoundsWhileHeldAndNotWhilePlaying) {
    PatchAudition audition(*transport);
    audition.PressTest(1, 3);
    Advance(5);
    EXPECT_EQ(SentMessages(1), (std::vector<uint32_t>{Msg(0x93, 64, 100), Msg(0x93, 68, 100),
                                                      Msg(0x93, 71, 100), Msg(0x93, 86, 100)}));
    TestExports().LoopbackClear();
    Advance(100);
    EXPECT_TRUE(SentMessages(1).empty()) << "held until released";
    audition.ReleaseTest();
    // The second release must add nothing: the four note-offs below appear once.
    audition.ReleaseTest();
    Advance(5);
    // The notes are ended by note-ons with velocity 0, in the order they were started.
    EXPECT_EQ(SentMessages(1), (std::vector<uint32_t>{Msg(0x93, 64, 0), Msg(0x93, 68, 0),
                                                      Msg(0x93, 71, 0), Msg(0x93, 86, 0)}));

    AddTrack(0, "00 90 3C 40  83 60 80 3C 00");
    ASSERT_TRUE(transport->StartTransport(false));
    // Cleared after the start, so a chord from the press below would stand alone on port 1.
    TestExports().LoopbackClear();
    audition.PressTest(1, 3);
    EXPECT_FALSE(audition.Sounding());
    Advance(5);
    EXPECT_TRUE(SentMessages(1).empty());
}

}  // namespace
}  // namespace cx::transport_test
