#pragma once
// Where the Piano Roll puts things: notes on staff steps (a line or a space of the staff, a
// natural note sharing its step with its sharp or flat), the note a pointer height stands for,
// whether a note belongs to the key, the colour of a note by its velocity, and the geometry of
// the drawing area. Plain arithmetic, so that the layout can be checked without a window.

#include <cstdint>

#include "options/settings.h"

namespace cx::ui {

inline constexpr int kAccidental = 16;  // added to a position for a note that needs one
inline constexpr int kCMajor = 7;       // the song-key index of C major

// Flats for the "Flats" display, or for a flat key in "Key of..."; sharps otherwise.
bool UsesFlats(Settings::NoteNamePref display, int songKey);
// The key the in-key test uses: the song's in "Key of...", C major otherwise.
int InKeyIndex(Settings::NoteNamePref display, int songKey);
int KeyTonic(int keyIndex);

// The position of a semitone in the octave (C 0 ... B 6), with kAccidental added when the note
// needs an accidental in that display.
int OctavePosition(int semitone, bool flats);
// Staff step of a note: 0 is middle C, every step up one less.
int StaffStep(int note, bool flats);
bool OutOfKey(int note, int tonic);

// The note at step `g` counted from the bottom (35 is middle C), and the semitone above it when
// that shares its step; the in-key one of the two is the primary. -1 when there is none.
struct PitchChoice {
    int primary = -1;
    int alternative = -1;
};
PitchChoice PitchAtStep(int g, bool flats, int tonic);

// A note's fill: each of red, green and blue from low to high by velocity (0x00BBGGRR values).
uint32_t NoteColour(uint32_t low, uint32_t high, int velocity);

// The drawing area's layout for one size and zoom.
struct RollGeometry {
    int width = 0, height = 0;
    int step = 5;  // pixels per staff step
    int pixelsPerBeat = 1;
    int ruler = 0;  // the ruler spans 0 .. ruler
    int staffTop = 0, staffBottom = 0;
    int y0 = 0;                // the middle line: middle C
    bool strip = false;        // the velocity strip, from staffBottom to height
    int vMin = 35, vMax = 35;  // the vertical scroll range
};
// `v` is the vertical scroll value; it is kept inside its range by the caller.
RollGeometry ComputeGeometry(int width, int height, int noteX, int noteY, int lineHeight,
                             bool velocityStrip, int veloc, int v);
// The step index from the bottom for a height in the staff area.
int StepFromBottom(const RollGeometry& g, int y);
// The top of a note's rectangle.
inline int NoteTop(const RollGeometry& g, int staffStep) {
    return staffStep * g.step + g.y0 - g.step / 2;
}

// An odd step height 3 to 11, as the stored zoom gives it.
int NormalNoteY(int stored);

}  // namespace cx::ui
