#pragma once
// Where the keys of the on-screen keyboard lie: white keys side by side, black keys of two
// thirds the width and height centred on the boundaries between them, and the key under a
// point. Plain arithmetic, shared by drawing and hit-testing.

#include <cstdint>

namespace cx::ui {

inline constexpr int kNoKey = -1;
inline constexpr int kMaxWhiteKeys = 75;  // all of MIDI's 128 notes

// Index of a note among the white keys from note 0 (a black key counts as the white below it).
int WhiteIndex(int note);
// The natural note of a white-key index.
int NoteOfWhite(int whiteIndex);
bool IsBlack(int note);

struct KeyLayout {
    int firstKey = 0;  // always a white key
    int keyCount = 0;
    int whiteWidth = 0;  // W
    int drawnWidth = 0;
    int height = 0;  // H

    // A range and a client size: a first key on a black key moves down a semitone.
    static KeyLayout Make(int firstKey, int keyCount, int clientWidth, int clientHeight);
    int LastKey() const;
    int WhiteCount() const;
    // The key under (x, y), or kNoKey outside the drawn keys.
    int KeyAt(int x, int y) const;
    // The left edge of a white key, or the centre of a black key's boundary.
    int WhiteLeft(int note) const;
};

}  // namespace cx::ui
