// Patch caching on the loopback output that supports it (A) and the one that does not (B).
#include <array>

#include "engine_test_support.h"

namespace tbtest {
namespace {

class PatchCache : public EngineTest {
  protected:
    // The uncachable set lives outside the fixture, so it is cleared here; otherwise later tests
    // would find patches refused too.
    void TearDown() override {
        TbTestLoopbackUncachable(nullptr);
        EngineTest::TearDown();
    }
    // The 1024 bytes are four runs of 128 words: programs used, programs cached, keys used, keys
    // cached. Bit n of a word stands for channel n + 1, so 0x0200 is channel 10.
    std::array<uint16_t, 512> Usage(int16_t port) {
        std::array<uint8_t, 1024> bytes{};
        EXPECT_EQ(X46(port, 1, bytes.data(), 1024), 1) << LastErrorText();
        std::array<uint16_t, 512> words{};
        for (size_t i = 0; i < words.size(); ++i) {
            words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        }
        return words;
    }
    static constexpr const char* kTrack =
        "00 C0 05  00 C1 07  00 99 24 40  00 91 3C 40  78 89 24 00  00 FF 2F 00";
};

TEST_F(PatchCache, CollectsProgramsAndKeysPerChannelAndCachesThem) {
    ASSERT_EQ(AddTrack(kTrack, 0), 1);
    PlayFor(10);
    EXPECT_EQ(X13(nullptr, 0), 0);
    const auto words = Usage(0);
    EXPECT_EQ(words[5], 0x0001);        // program 5 on channel 1
    EXPECT_EQ(words[7], 0x0002);        // program 7 on channel 2
    EXPECT_EQ(words[128 + 5], 0x0001);  // all cached
    EXPECT_EQ(words[128 + 7], 0x0002);
    EXPECT_EQ(words[256 + 36], 0x0200);  // key 36 on channel 10
    EXPECT_EQ(words[256 + 60], 0x0002);
    EXPECT_EQ(words[384 + 36], 0x0200);
    int used = 0;
    for (uint16_t w : words) used += w != 0;
    // Two programs and two keys, each marked once as used and once as cached; a stray bit in
    // another word would raise the count.
    EXPECT_EQ(used, 8);
}

TEST_F(PatchCache, PatchesTheDeviceCouldNotCacheGiveCode25AndStillPlay) {
    // One bit per program, 16 to a word: program 7 is bit 7 of the first word, and the rest stay
    // zero.
    const uint16_t uncachable[8] = {0x0080};  // program 7
    TbTestLoopbackUncachable(uncachable);
    ASSERT_EQ(AddTrack(kTrack, 0), 1);
    PlayFor(10);
    EXPECT_EQ(LastErrorText(), "Only some of the requested patches were loaded");
    const auto words = Usage(0);
    EXPECT_EQ(words[7], 0x0002);
    EXPECT_EQ(words[128 + 7], 0);
    EXPECT_EQ(words[128 + 5], 0x0001);
    EXPECT_FALSE(Sent(0).empty());
}

TEST_F(PatchCache, QueriesAreRefusedWhereTheyMeanNothing) {
    // FF 21 puts the track on port 1, so port 0 is left with nothing used for the last check.
    const TbBlock b = Lend("00 FF 21 01 01  00 C0 05  00 90 3C 40  78 80 3C 00  00 FF 2F 00");
    ASSERT_EQ(X41(b, static_cast<int32_t>(b.size), 0), 1);
    std::array<uint8_t, 16> bytes{};
    EXPECT_EQ(X46(0, 1, bytes.data(), 16), 0);
    EXPECT_EQ(X13(nullptr, 0), 8);  // not playing
    PlayFor(10);
    struct Case {
        int16_t port;
        int16_t kind;
        int16_t code;
    };
    // Port 1 exists but does not cache, which gives code 24; a port other than 0 and 1, or kind 0,
    // is a bad argument, code 10.
    for (const Case c : {Case{1, 1, 24}, Case{2, 1, 10}, Case{-1, 1, 10}, Case{0, 0, 10}}) {
        EXPECT_EQ(X46(c.port, c.kind, bytes.data(), 16), 0);
        EXPECT_EQ(X13(nullptr, 0), c.code) << c.port << " " << c.kind;
    }
    // A caching port whose tracks used nothing reads as zeros.
    bytes.fill(0xEE);
    EXPECT_EQ(X46(0, 1, bytes.data(), 16), 1);
    for (uint8_t byte : bytes) EXPECT_EQ(byte, 0);
}

}  // namespace
}  // namespace tbtest
