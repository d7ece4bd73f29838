/*
 * Holds the compiled-in patch sets and the two helpers that measure a set and find one by name.
 * The name tables are turned into PatchSet objects once, on the first call of BuiltInPatchSets,
 * and then shared by reference. Their order is part of the contract, since channels refer to sets
 * by index and index 0 is the usual default.
 */
#include "patches/patch_set.h"

#include <array>

namespace cx {

namespace {

// The position is the program number, so inserting or moving a name renames every program after
// it. All 128 places must be filled: a missing one would be a null pointer, from which no
// std::string can be made.
constexpr std::array<const char*, 128> kGeneralMidiNames = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavi",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)",
    "Electric Guitar (clean)", "Electric Guitar (muted)", "Overdriven Guitar",
    "Distortion Guitar", "Guitar harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "SynthStrings 1", "SynthStrings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "SynthBrass 1", "SynthBrass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bag pipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// Carries its program number explicitly, because the kits occupy only a few of the 128 programs.
struct RhythmKit {
    uint8_t program;
    const char* name;
};

constexpr std::array<RhythmKit, 10> kSoundCanvasRhythm = {{
    {0, "Standard Set"},
    {8, "Room Set"},
    {16, "Power Set"},
    {24, "Electronic Set"},
    {25, "TR808 Set"},
    {32, "Jazz Set"},
    {40, "Brush Set"},
    {48, "Orchestra Set"},
    {56, "SFX Set"},
    {127, "CM-64/32L Set"},
}};

std::vector<PatchSet> MakeBuiltIns() {
    std::vector<PatchSet> sets;
    PatchSet gm{kGeneralMidiSet, {}};
    // Bank 255 marks entries without a bank; program 40 becomes {40, 255, "Violin"}.
    for (size_t p = 0; p < kGeneralMidiNames.size(); ++p)
        gm.entries.push_back({static_cast<uint8_t>(p), 255, kGeneralMidiNames[p]});
    sets.push_back(std::move(gm));
    PatchSet rhythm{"Roland Sound Canvas Rhythm Patches", {}};
    // These entries have bank 0, not 255, so a lookup must pass bank 0 to find them.
    for (const RhythmKit& kit : kSoundCanvasRhythm) rhythm.entries.push_back({kit.program, 0, kit.name});
    sets.push_back(std::move(rhythm));
    return sets;
}

}  // namespace

// The 2 covers the zero byte after the set's name and the end byte; the 3 covers an entry's
// program, bank and zero byte. A set "Kit" with the single entry "Room" counts 3 + 2 + 3 + 4 = 12.
// ReadSet keeps the same sum as it goes, so the two must change together.
size_t PatchSetBytes(const PatchSet& set) {
    size_t bytes = set.name.size() + 2;
    for (const PatchEntry& e : set.entries) bytes += 3 + e.name.size();
    return bytes;
}

// Built on the first call and constant afterwards; a caller that wants to extend the list copies
// it, as LoadPatchSetTable does.
const std::vector<PatchSet>& BuiltInPatchSets() {
    static const std::vector<PatchSet> sets = MakeBuiltIns();
    return sets;
}

// With duplicate names the lowest index wins. An empty name matches only a set whose name is
// empty.
int FindPatchSet(const std::vector<PatchSet>& sets, const std::string& name) {
    for (size_t i = 0; i < sets.size(); ++i)
        if (sets[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace cx
