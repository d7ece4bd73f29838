// How the notes of a song are shared out among synthesizer instances that render side by side:
// what every instance must hear, what only one, and where a channel's notes stay together.
#include "engine/devices/synth_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace tb {
namespace {

constexpr int kEvery = NoteSplit::kEveryPart;

uint32_t Short(uint8_t status, uint8_t data1, uint8_t data2 = 0) {
    return status | uint32_t{data1} << 8 | uint32_t{data2} << 16;
}

TEST(NoteSplit, OnlyNotesAreSharedOutAndAKeyStaysWhereItWasFirstPlayed) {
    NoteSplit split(4);
    // What a channel is told reaches every instance, before its first note and after.
    for (const uint32_t message : {Short(0xC0, 5), Short(0xB0, 7, 100), Short(0xE0, 0, 80),
                                   Short(0xD0, 40), Short(0x80, 60), Short(0xFF, 0)}) {
        EXPECT_EQ(split.PartFor(message), kEvery) << std::hex << message;
    }
    // Four keys go to four instances, the one with the fewest voices first.
    split.SetLoad(0, 9);
    split.SetLoad(1, 0);
    split.SetLoad(2, 3);
    split.SetLoad(3, 1);
    EXPECT_EQ(split.PartFor(Short(0x90, 60, 100)), 1);
    EXPECT_EQ(split.PartFor(Short(0x90, 64, 100)), 3);
    EXPECT_EQ(split.PartFor(Short(0x90, 67, 100)), 1);
    EXPECT_EQ(split.PartFor(Short(0x90, 72, 100)), 2);
    // A key struck again, its note-off, its pressure and a note-on of velocity 0 meet the
    // instance that played it, whatever the loads say now.
    split.SetLoad(1, 50);
    EXPECT_EQ(split.PartFor(Short(0x90, 60, 90)), 1);
    EXPECT_EQ(split.PartFor(Short(0xA0, 64, 20)), 3);
    EXPECT_EQ(split.PartFor(Short(0x80, 67, 0)), 1);
    EXPECT_EQ(split.PartFor(Short(0x90, 72, 0)), 2);
    // The same key on another channel is another key.
    EXPECT_NE(split.PartFor(Short(0x91, 60, 100)), 1);
    EXPECT_EQ(split.PartFor(Short(0xC0, 7)), kEvery);
}

TEST(NoteSplit, NotesThatActOnEachOtherStayTogether) {
    struct Case {
        const char* name;
        std::vector<uint32_t> before;  // sent first, on channel 2 unless the drums
        uint8_t channel;
        bool together;
    } cases[] = {
        {"a melodic channel", {}, 2, false},
        {"the drums", {}, 9, true},
        {"portamento", {Short(0xB2, 65, 127)}, 2, true},
        {"portamento off", {Short(0xB2, 65, 0)}, 2, false},
        {"legato", {Short(0xB2, 68, 100)}, 2, true},
        {"mono mode", {Short(0xB2, 126, 1)}, 2, true},
    };
    for (const Case& c : cases) {
        NoteSplit split(4);
        for (const uint32_t message : c.before) EXPECT_EQ(split.PartFor(message), kEvery) << c.name;
        std::vector<int> parts;
        for (uint8_t key = 40; key < 48; ++key) {
            const int part = split.PartFor(Short(static_cast<uint8_t>(0x90 | c.channel), key, 90));
            split.SetLoad(static_cast<size_t>(part), 10u * key);  // each note makes its part busy
            parts.push_back(part);
        }
        const bool together = std::all_of(parts.begin(), parts.end(),
                                          [&](int part) { return part == parts.front(); });
        EXPECT_EQ(together, c.together) << c.name;
    }
}

TEST(NoteSplit, ASystemExclusiveMessageOtherThanAResetKeepsEveryChannelTogether) {
    struct Case {
        const char* name;
        std::vector<uint8_t> sysex;
        bool together;
    } cases[] = {
        {"General MIDI on", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, false},
        {"General MIDI 2 on", {0xF0, 0x7E, 0x10, 0x09, 0x03, 0xF7}, false},
        {"GS reset", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, false},
        {"XG system on", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, false},
        // Part 1 of a GS device becomes a drum part.
        {"GS rhythm part",
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x01, 0x19, 0xF7},
         true},
        {"General MIDI off", {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7}, true},
    };
    for (const Case& c : cases) {
        NoteSplit split(4);
        split.SystemExclusive(c.sysex.data(), c.sysex.size());
        std::vector<int> parts;
        for (uint8_t key = 40; key < 48; ++key) {
            const int part = split.PartFor(Short(0x90, key, 90));
            split.SetLoad(static_cast<size_t>(part), 10u * key);
            parts.push_back(part);
        }
        const bool together = std::all_of(parts.begin(), parts.end(),
                                          [&](int part) { return part == parts.front(); });
        EXPECT_EQ(together, c.together) << c.name;
    }
}

TEST(NoteSplit, OneInstanceTakesEverything) {
    NoteSplit split(1);
    EXPECT_EQ(split.PartFor(Short(0x90, 60, 100)), kEvery);
    EXPECT_EQ(split.PartFor(Short(0x80, 60, 0)), kEvery);
}

}  // namespace
}  // namespace tb
