// The per-port, per-channel assignment of patch sets and the names shown from it.
#include <gtest/gtest.h>

#include <map>

#include "patches/channel_sets.h"

namespace cx {
namespace {

using Store = std::map<std::pair<std::string, std::string>, std::string>;

// The returned function holds a reference to the store, which must outlive it. A key that is not
// there reads as an empty string.
ProfileRead ReadFrom(const Store& store) {
    return [&store](std::string_view section, std::string_view key) {
        const auto it = store.find({std::string(section), std::string(key)});
        return it == store.end() ? std::string() : it->second;
    };
}

ProfileWrite WriteTo(Store& store) {
    return [&store](std::string_view section, std::string_view key, std::string_view value) {
        store[{std::string(section), std::string(key)}] = std::string(value);
    };
}

// The extra set at the front moves the built-in ones up by one, so General MIDI is index 1 here.
// That lets the tests tell a default of "General MIDI" from a default of "the first set".
std::vector<PatchSet> TableWithSynthSet() {
    std::vector<PatchSet> table = BuiltInPatchSets();
    table.insert(table.begin(), PatchSet{"Synth Module", {{0, 255, "Pad"}}});
    return table;
}

TEST(ChannelSets, SaveAndLoadRoundTripEveryChannelOfEveryPort) {
    ChannelSets sets(TableWithSynthSet());
    const std::vector<std::string> ports = {"Cantabrix GM Synth", "USB MIDI", "Other"};
    sets.Assign(0, 9, 2);
    sets.Assign(1, 0, kNoPatchSet);
    sets.Assign(2, 15, 1);
    Store store;
    sets.Save(ports, WriteTo(store));
    // Three ports of 16 channels make 48 keys. This is checked before the lookups below, since
    // operator[] would add a missing key and change the size.
    EXPECT_EQ(store.size(), 48u);
    // Channels count from 0 in the calls and from 1 in the keys, so channel 0 is "Chan1"; a
    // channel without a set is stored as "Numbers".
    EXPECT_EQ((store[{"USB MIDI Patches", "Chan1"}]), "Numbers");
    EXPECT_EQ((store[{"Other Patches", "Chan16"}]), "General MIDI");

    ChannelSets loaded(TableWithSynthSet());
    loaded.Load(ports, ReadFrom(store));
    for (size_t p = 0; p < ports.size(); ++p) EXPECT_EQ(loaded.All()[p], sets.All()[p]) << p;
}

TEST(ChannelSets, UnknownOrMissingNamesGiveThePortsDefault) {
    ChannelSets sets(TableWithSynthSet());
    Store store;
    store[{"USB MIDI Patches", "Chan2"}] = "No Such Set";
    store[{"USB MIDI Patches", "Chan3"}] = "general midi";  // names are case-sensitive
    sets.Load({"Cantabrix GM Synth", "USB MIDI"}, ReadFrom(store));
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(sets.Assigned(0, c), 1) << "the synthesizer starts on General MIDI";
        EXPECT_EQ(sets.Assigned(1, c), 0) << "other ports start on the first set";
    }
    // Only two ports were loaded, so a third has no set at all.
    EXPECT_EQ(sets.Assigned(2, 0), kNoPatchSet);
}

TEST(ChannelSets, WithNoPortsPortOneUsesTheFirstSet) {
    ChannelSets sets;
    // The temporary store lives until the end of this statement, long enough for the load that
    // reads through it.
    sets.Load({}, ReadFrom(Store{}));
    EXPECT_EQ(sets.Assigned(0, 5), 0);
    EXPECT_EQ(sets.Assigned(1, 5), kNoPatchSet);
}

// Both ports read the same "Twin Patches" key, so one stored value reaches both. The last check
// shows a port name of 40 characters cut to 31 before the suffix is added.
TEST(ChannelSets, PortsOfTheSameNameShareASection) {
    ChannelSets sets;
    Store store;
    store[{"Twin Patches", "Chan1"}] = "Numbers";
    sets.Load({"Twin", "Twin"}, ReadFrom(store));
    EXPECT_EQ(sets.Assigned(0, 0), kNoPatchSet);
    EXPECT_EQ(sets.Assigned(1, 0), kNoPatchSet);
    EXPECT_EQ(PatchSectionName(std::string(40, 'x')), std::string(31, 'x') + " Patches");
}

struct NameCase {
    int set;  // on port 0, channel 0
    int base;
    uint8_t program, bank;
    bool withNumber;
    const char* expected;
};

int RhythmSet() {
    return FindPatchSet(BuiltInPatchSets(), "Roland Sound Canvas Rhythm Patches");
}

// When the set has no entry for the program and bank, only the number is left: plain if a number
// was asked for, else as "Patch #". The base is added to the program, so 40 shows as 41 with base
// 1.
TEST(ChannelSets, NamesAsTheWindowsShowThem) {
    const int rhythm = RhythmSet();
    const NameCase cases[] = {
        {0, 1, 0, 255, true, "1:Acoustic Grand Piano"},
        {0, 0, 0, 255, true, "0:Acoustic Grand Piano"},
        {0, 1, 127, 255, false, "Gunshot"},
        {0, 1, 0, 2, true, "1"},  // General MIDI has no banks
        {0, 1, 0, 2, false, "Patch #1"},
        {kNoPatchSet, 1, 40, 255, false, "Patch #41"},
        {kNoPatchSet, 0, 40, 255, true, "40"},
        {rhythm, 1, 25, 0, true, "26:TR808 Set"},
        {rhythm, 1, 25, 255, true, "26"},  // the rhythm set's kits are in bank 0
    };
    for (const NameCase& c : cases) {
        // A new object for each case, so that no base or assignment carries over.
        ChannelSets sets;
        sets.SetPatchBase(c.base);
        sets.Assign(0, 0, c.set);
        EXPECT_EQ(sets.PatchName(0, 0, c.program, c.bank, c.withNumber), c.expected);
    }
}

TEST(ChannelSets, LookupsByNameAndTheSetsOfChannels) {
    ChannelSets sets;
    sets.Assign(0, 9, RhythmSet());
    sets.Assign(0, 3, kNoPatchSet);
    // A patch is returned with the program in the low byte and the bank in the high byte: Violin
    // without a bank is 40 + 65280 = 65320, and Jazz Set in bank 0 is just 32.
    EXPECT_EQ(sets.PatchByName(0, 0, "Violin"), 40 | 255 << 8);
    EXPECT_EQ(sets.PatchByName(0, 0, "violin"), -1);
    EXPECT_EQ(sets.PatchByName(0, 9, "Jazz Set"), 32);
    EXPECT_TRUE(sets.Patches(0, 3).empty());
    EXPECT_EQ(sets.Patches(0, 0).size(), 128u);
    // Port 5 was never assigned anything, yet gives the same value as a channel on the default
    // set.
    EXPECT_EQ(sets.SetFor(0, 0), sets.SetFor(5, 7));
    EXPECT_NE(sets.SetFor(0, 0), sets.SetFor(0, 9));
    EXPECT_EQ(sets.SetFor(0, 3), 0);
}

}  // namespace
}  // namespace cx
