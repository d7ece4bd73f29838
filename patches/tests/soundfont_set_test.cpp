// The set made from the synthesizer's SoundFont: its banks as patch sets keep them, and the
// built-in synthesizer's channels use it by default.
#include <gtest/gtest.h>

#include "patches/channel_sets.h"
#include "patches/soundfont_set.h"

namespace cx {
namespace {

TEST(SoundFontSet, BankZeroStandsForNoBankAndTheKitsAreLeftOut) {
    // A preset is written bank, program, name, while the expected rows below are program, bank,
    // name.
    const PatchSet set = PatchSetFromPresets({
        {8, 4, "Detuned EP 1"},
        {0, 4, "Tine EP"},
        {128, 0, "Standard"},
        {0, 0, "Grand Piano"},
        {127, 4, "Last Bank EP"},
    });
    EXPECT_EQ(set.name, kSoundFontSet);
    // Bank 0 becomes 255 and bank 128 is dropped. Order is by program, then by bank with the 255
    // entry ahead: for program 4 the banks run 255, 8, 127, so a plain numeric sort on the stored
    // bank would fail here.
    const std::vector<std::tuple<int, int, std::string>> expected = {{0, 255, "Grand Piano"},
                                                                     {4, 255, "Tine EP"},
                                                                     {4, 8, "Detuned EP 1"},
                                                                     {4, 127, "Last Bank EP"}};
    ASSERT_EQ(set.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(set.entries[i].program, std::get<0>(expected[i])) << i;
        EXPECT_EQ(set.entries[i].bank, std::get<1>(expected[i])) << i;
        EXPECT_EQ(set.entries[i].name, std::get<2>(expected[i])) << i;
    }
}

TEST(SoundFontSet, TheBuiltInSynthesizerUsesItUnlessAnotherIsStored) {
    std::vector<PatchSet> table = BuiltInPatchSets();
    table.push_back(PatchSetFromPresets({{0, 0, "Yamaha Grand"}}));
    ChannelSets sets(table);
    // With base 1, program 0 is shown as "1:".
    sets.SetPatchBase(1);
    const std::vector<std::string> ports = {"Some Device", kBuiltInSynthPort};
    // An empty answer means nothing is stored. Channels count from 0 in the calls and from 1 in
    // the keys, so "Chan2" is channel 1.
    sets.Load(ports, [](std::string_view section, std::string_view key) {
        return section == PatchSectionName(kBuiltInSynthPort) && key == "Chan2"
                   ? std::string(kGeneralMidiSet)
                   : std::string();
    });
    EXPECT_EQ(sets.PatchName(1, 0, 0, 255, true), "1:Yamaha Grand");
    EXPECT_EQ(sets.PatchName(1, 1, 0, 255, true), "1:Acoustic Grand Piano");
    // Port 0 is another device, so it stays on set 0 even though the table holds a SoundFont set.
    EXPECT_EQ(sets.Assigned(0, 0), 0);
}

}  // namespace
}  // namespace cx
