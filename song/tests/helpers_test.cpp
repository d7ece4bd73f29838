/*
 * Checks three helpers apart from the codec: the multiply-and-divide, the sort of a track's events
 * by time, and the clipboard slot. The tests share no fixture; the sort works on a Song built for
 * it under a TestHost.
 */
#include "song/helpers.h"

#include <gtest/gtest.h>

#include <memory>

#include "song/clipboard.h"
#include "song/song.h"
#include "song/testing/test_host.h"

namespace cx {
namespace {

TEST(MulDivUnsigned, UsesTheExactProduct) {
    // 0xFFFFFFFF * 2 does not fit in 32 bits, yet dividing by 2 gives the first factor back. 7 * 3
    // / 2 is cut to 10, and 2^31 * 4 = 2^33 leaves 0 in the low 32 bits. A divisor of 0 gives
    // 0xFFFFFFFF instead of a trap.
    struct Case {
        uint32_t a, b, d, expected;
    } cases[] = {
        {0xFFFFFFFFu, 2, 2, 0xFFFFFFFFu},
        {480, 120, 480, 120},
        {7, 3, 2, 10},
        {0x80000000u, 4, 1, 0},  // low 32 bits of the quotient
        {1000, 96, 480, 200},
        {5, 5, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDivUnsigned(c.a, c.b, c.d), c.expected) << c.a << "*" << c.b << "/" << c.d;
}

TEST(SortTrackEvents, OrdersByTimeAndKeepsEqualTimesInOrder) {
    TestHost host;
    auto song = std::make_unique<Song>();
    Track& t = song->tracks[0];
    // A program change and its note at the same tick, among others; data1 tells the order.
    const uint32_t times[] = {5, 3, 5, 1, 3, 5, 0, 5};
    // Ten slots for eight events, so slot 8 shows whether the sort stops at noteCount.
    t.notes.emplace(10);
    t.noteCount = std::size(times);
    for (uint8_t i = 0; i < t.noteCount; ++i) (*t.notes)[i] = Event{times[i], 0x90, i, 64, 0, 0};
    (*t.notes)[8] = Event{0, 0xB0, 99, 0, 0, 0};  // beyond noteCount: must stay put
    SortTrackEvents(*song, 0);
    std::vector<std::pair<uint32_t, uint8_t>> got;
    for (uint32_t i = 0; i < t.noteCount; ++i)
        got.emplace_back((*t.notes)[i].time, (*t.notes)[i].data1);
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint8_t>>{
                       {0, 6}, {1, 3}, {3, 1}, {3, 4}, {5, 0}, {5, 2}, {5, 5}, {5, 7}}));
    EXPECT_EQ((*t.notes)[8].data1, 99);
}

TEST(ClipboardSlot, HoldsOneBlockOfOneFormat) {
    const ClipboardFormat smf = RegisterClipboardFormat(kFormatNameSmf);
    const ClipboardFormat section = RegisterClipboardFormat(kFormatNameSection);
    EXPECT_NE(smf, section);
    EXPECT_EQ(RegisterClipboardFormat(kFormatNameSmf), smf);

    ClipboardSlot slot;
    EXPECT_EQ(slot.Fetch(smf), nullptr);
    slot.Store(smf, {1, 2, 3});
    EXPECT_EQ(slot.Fetch(section), nullptr);
    ASSERT_NE(slot.Fetch(smf), nullptr);
    EXPECT_EQ(*slot.Fetch(smf), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(*slot.Fetch(smf), (std::vector<uint8_t>{1, 2, 3}));  // fetching does not consume
    // A store replaces the block whatever its format, so the old format finds nothing afterwards.
    slot.Store(section, {9});
    EXPECT_EQ(slot.Fetch(smf), nullptr);
    EXPECT_EQ(*slot.Fetch(section), std::vector<uint8_t>{9});
    slot.Empty();
    EXPECT_EQ(slot.Fetch(section), nullptr);
}

}  // namespace
}  // namespace cx
