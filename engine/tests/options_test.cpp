// The option exports accept their documented ranges and refuse the rest with code 10.
#include <array>
#include <functional>

#include "engine_test_support.h"

namespace tbtest {
namespace {

class OptionRanges : public EngineTest {};

TEST_F(OptionRanges, OutOfRangeValuesAreRefusedAndChangeNothing) {
    // Gives the staging filter cases their track: 3 exists and is accepted, 4 does not and is
    // refused.
    ASSERT_EQ(AddTrack("00 90 3C 40  78 80 3C 00  00 FF 2F 00", 3), 1);
    struct Case {
        const char* what;
        // Held as a function so that the call runs inside the loop, after the error code has been
        // cleared, and not while the table is built.
        std::function<int16_t()> call;
        bool accepted;
    };
    // Ports and channels count from 0, so with two outputs port 2 is already out of range. A
    // controller range has its upper end in the high byte: 0x050A means 10 to 5 and is refused as
    // reversed. Tempo 7500001 is just slower than 8 beats per minute, since 60,000,000 / 8 =
    // 7,500,000.
    const Case cases[] = {
        {"metronome port 1", [] { return X22(TbOptMetronomePort, 1); }, true},
        {"metronome port 2 of 2", [] { return X22(TbOptMetronomePort, 2); }, false},
        {"clock port 2 of 2", [] { return X22(TbOptClockPort, 2); }, false},
        {"controller range 0..127", [] { return X22(TbOptStagingControllers, 0x7F00); }, true},
        {"controller range 10..5", [] { return X22(TbOptStagingControllers, 0x050A); }, false},
        {"staging filter on track 3", [] { return X22(TbOptInstallStaging, 3); }, true},
        {"staging filter on track 4", [] { return X22(TbOptInstallStaging, 4); }, false},
        {"tempo scale 249", [] { return X22(TbOptTempoScale, 249); }, false},
        {"tempo scale 16001", [] { return X22(TbOptTempoScale, 16001); }, false},
        {"tempo scale 250", [] { return X22(TbOptTempoScale, 250); }, true},
        {"tempo scale 1000", [] { return X22(TbOptTempoScale, 1000); }, true},
        {"chase controller 128", [] { return X22(TbOptChaseController, 128); }, false},
        {"option 99", [] { return X22(99, 0); }, false},
        {"switch 19", [] { return X49(19, 1); }, false},
        {"tempo 171249", [] { return X43(171249); }, true},
        {"tempo 171248", [] { return X43(171248); }, false},
        {"tempo 7500001", [] { return X43(7500001); }, false},
        {"8 beats per minute", [] { return X20(8); }, true},
        {"351 beats per minute", [] { return X20(351); }, false},
        {"metronome mode 3", [] { return X23(0, 3, 24, 4); }, false},
        {"click channel 16", [] { return X33(0, 16, 36, 64); }, false},
        {"click velocity 0", [] { return X33(1, 9, 56, 0); }, false},
        {"click 2", [] { return X33(2, 9, 56, 64); }, false},
        {"click on channel 1", [] { return X33(1, 0, 56, 64); }, true},
        {"input map first -2", [] { return X51(-2, 1, nullptr, 0); }, false},
    };
    for (const Case& c : cases) {
        // Reading the code also clears it, so the check after the call sees only what that call
        // left.
        X13(nullptr, 0);
        EXPECT_EQ(c.call(), c.accepted ? 1 : 0) << c.what;
        EXPECT_EQ(X13(nullptr, 0), c.accepted ? 0 : 10) << c.what;
    }
}

TEST_F(OptionRanges, TheInputMapReadsBackAndRefusesChannelsAbove15) {
    // Two leading bytes, the first holding the size 18, then one target channel for each of the 16
    // input channels: channel c is at 2 + c.
    std::array<uint8_t, 18> map{};
    ASSERT_EQ(X51(-1, 1, map.data(), 18), 1);
    EXPECT_EQ(map[0], 18);
    for (uint8_t c = 0; c < 16; ++c) EXPECT_EQ(map[2 + c], c);
    map[2 + 0] = 4;
    // The second argument gives the direction: 0 sets the map from the buffer, 1 reads it back.
    ASSERT_EQ(X51(-1, 0, map.data(), 18), 1);
    map[2 + 1] = 16;
    EXPECT_EQ(X51(-1, 0, map.data(), 18), 0);
    EXPECT_EQ(X13(nullptr, 0), 10);
    // A fresh buffer, because `map` still holds the refused 16. Reading back 4 and 1 shows that
    // the earlier change stands and that the refused map was not taken over in part.
    std::array<uint8_t, 18> back{};
    ASSERT_EQ(X51(-1, 1, back.data(), 18), 1);
    EXPECT_EQ(back[2], 4);
    EXPECT_EQ(back[3], 1);
    ASSERT_EQ(X51(-1, 0, nullptr, 0), 1);  // identity again
    ASSERT_EQ(X51(-1, 1, back.data(), 18), 1);
    EXPECT_EQ(back[2], 0);
}

TEST_F(OptionRanges, TheClickMessagesAreTheOnesSet) {
    ASSERT_EQ(X33(0, 3, 40, 100), 1);
    ASSERT_EQ(X22(TbOptMetronomePort, 1), 1);
    ASSERT_EQ(X23(5, 2, 0, 0), 1);
    // The track holds no notes, only its end after 120 ticks (500 ms), so whatever is sent within
    // the 300 ms played is a click.
    ASSERT_EQ(AddTrack("78 FF 2F 00", 0), 1);
    PlayFor(300);
    const auto clicks = Sent(1);
    ASSERT_GE(clicks.size(), 1u);
    // Channel 3 gives the status byte 0x90 + 3 = 0x93, followed by note 40 and velocity 100 as set
    // through X33.
    EXPECT_EQ(clicks[0].message, Msg(0x93, 40, 100));
    EXPECT_TRUE(Sent(0).empty());
}

}  // namespace
}  // namespace tbtest
