/*
 * Converts between note numbers, staff steps and pixel heights, and blends note colours by
 * velocity. StaffStep leads from a note to its row; the way back from the pointer is
 * StepFromBottom, on a RollGeometry from ComputeGeometry, and then PitchAtStep with the same flats
 * setting. No function keeps state. The semitone tables are the inverse of the position tables, so
 * the two pairs must be changed together.
 */
#include "ui/pianoroll/staff_layout.h"

#include <algorithm>
#include <array>

namespace cx::ui {

namespace {

// A black key has the number of the white key it is written on plus 16, so masking with
// kAccidental - 1 leaves the bare staff place.
constexpr std::array<int, 12> kSharpPositions = {
    0, 0 + kAccidental, 1, 1 + kAccidental, 2, 3, 3 + kAccidental,
    4, 4 + kAccidental, 5, 5 + kAccidental, 6};
constexpr std::array<int, 12> kFlatPositions = {
    0, 1 + kAccidental, 1, 2 + kAccidental, 2, 3, 4 + kAccidental,
    4, 5 + kAccidental, 5, 6 + kAccidental, 6};
// The lowest semitone on each place: with flats, place 1 starts at 1, because D flat lies below D.
constexpr std::array<int, 7> kSharpSemitones = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kFlatSemitones = {0, 1, 3, 5, 6, 8, 10};

// Rounds down for positive b, where plain division rounds towards zero: FloorDiv(-1, 7) is -1.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

bool UsesFlats(Settings::NoteNamePref display, int songKey) {
    using P = Settings::NoteNamePref;
    return display == P::Flats || (display == P::FollowKey && songKey < kCMajor);
}

int InKeyIndex(Settings::NoteNamePref display, int songKey) {
    return display == Settings::NoteNamePref::FollowKey && songKey <= 14 ? songKey : kCMajor;
}

int KeyTonic(int keyIndex) {
    // Each index is a fifth above the one before: 7 gives 60 % 12 = 0 (C), 8 gives 7 (G), 6 gives
    // 5 (F).
    return (keyIndex * 7 + 11) % 12;
}

int OctavePosition(int semitone, bool flats) {
    const auto& table = flats ? kFlatPositions : kSharpPositions;
    return table[static_cast<size_t>(((semitone % 12) + 12) % 12)];
}

int StaffStep(int note, bool flats) {
    return 35 - (note / 12) * 7 - (OctavePosition(note % 12, flats) & (kAccidental - 1));
}

bool OutOfKey(int note, int tonic) {
    // The sharp table serves as a major scale on the tonic: F sharp (66) in G (7) gives 71 % 12 =
    // 11, which has no accidental and so is in key.
    return (OctavePosition(note - tonic + 12, false) & kAccidental) != 0;
}

PitchChoice PitchAtStep(int g, bool flats, int tonic) {
    const auto& back = flats ? kFlatSemitones : kSharpSemitones;
    const int note = back[static_cast<size_t>(((g % 7) + 7) % 7)] + FloorDiv(g, 7) * 12;
    PitchChoice choice;
    if (note < 0 || note > 127) return choice;
    choice.primary = note;
    const int above = note + 1;
    if (above <= 127 && (OctavePosition(above, flats) & (kAccidental - 1)) ==
                            (OctavePosition(note, flats) & (kAccidental - 1)))
        choice.alternative = above;
    // Step 38 with sharps holds 65 and 66; in G 65 is out of key, so 66 becomes the primary.
    if (choice.alternative >= 0 && OutOfKey(note, tonic))
        std::swap(choice.primary, choice.alternative);
    return choice;
}

uint32_t NoteColour(uint32_t low, uint32_t high, int velocity) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int lo = static_cast<int>((low >> shift) & 0xFF);
        const int hi = static_cast<int>((high >> shift) & 0xFF);
        const int c = lo + velocity * (hi - lo) / 127;
        out |= static_cast<uint32_t>(std::clamp(c, 0, 255)) << shift;
    }
    return out;
}

RollGeometry ComputeGeometry(int width, int height, int noteX, int noteY, int lineHeight,
                             bool velocityStrip, int veloc, int v) {
    RollGeometry g;
    g.width = width;
    g.height = height;
    g.step = std::max(1, noteY);
    g.pixelsPerBeat = std::max(1, width / std::max(1, noteX));
    g.ruler = lineHeight + 4;
    const int stripHeight = velocityStrip ? 128 / std::max(1, veloc) - 1 : 0;
    const int room = std::max(0, height - g.ruler - stripHeight);
    // A multiple of two steps puts the middle line a whole number of steps below staffTop, which
    // StepFromBottom needs to match NoteTop.
    const int staff = room - room % (2 * g.step);
    g.strip = velocityStrip;
    if (!velocityStrip) g.ruler = height - staff;
    g.staffTop = g.ruler;
    g.staffBottom = g.ruler + staff;
    // Notes 0 to 127 cover 75 steps, and k is how many do not fit: 280 pixels at step 5 show 56,
    // so k is 19 and v runs from 26 to 45.
    const int k = std::max(0, (g.staffTop - g.staffBottom) / g.step + 75);
    g.vMin = 35 - k / 2;
    g.vMax = g.vMin + k;
    g.y0 = (g.staffTop + g.staffBottom) / 2 + (std::clamp(v, g.vMin, g.vMax) - 37) * g.step;
    return g;
}

int StepFromBottom(const RollGeometry& g, int y) {
    // The half step matches the one in NoteTop: with y0 160, staffTop 20 and step 5, heights 158
    // to 162 all give 35.
    return FloorDiv(g.y0 - g.staffTop, g.step) - FloorDiv(y + g.step / 2 - g.staffTop, g.step) + 35;
}

int NormalNoteY(int stored) {
    if (stored < 3) return 3;
    if (stored % 2 == 0) ++stored;
    return std::min(stored, 11);
}

}  // namespace cx::ui
