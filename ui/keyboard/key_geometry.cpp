/*
 * Converts between MIDI notes and a row of equally wide white keys, with black keys lying across
 * the boundaries. Make corrects a requested range and fits it to a client size, and the other
 * methods of the layout work from the fields it sets.
 */
#include "ui/keyboard/key_geometry.h"

#include <algorithm>

namespace cx::ui {

namespace {

constexpr int kWhiteOfPitch[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr int kNaturals[7] = {0, 2, 4, 5, 7, 9, 11};

}  // namespace

int WhiteIndex(int note) {
    return note / 12 * 7 + kWhiteOfPitch[note % 12];
}

int NoteOfWhite(int whiteIndex) {
    return whiteIndex / 7 * 12 + kNaturals[whiteIndex % 7];
}

bool IsBlack(int note) {
    const int pitch = note % 12;
    return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

KeyLayout KeyLayout::Make(int firstKey, int keyCount, int clientWidth, int clientHeight) {
    KeyLayout k;
    k.firstKey = std::clamp(firstKey, 0, 127);
    if (IsBlack(k.firstKey)) --k.firstKey;
    k.keyCount = std::clamp(keyCount, 1, 128 - k.firstKey);
    const int whites = std::min(k.WhiteCount(), kMaxWhiteKeys);
    // Rounding down leaves a strip on the right: 610 pixels for 75 keys give 8 each, so drawnWidth
    // is 600 and 10 stay unused.
    k.whiteWidth = std::max(clientWidth, 0) / whites;
    k.drawnWidth = k.whiteWidth * whites;
    k.height = std::max(clientHeight, 0);
    return k;
}

int KeyLayout::LastKey() const {
    return std::min(firstKey + keyCount - 1, 127);
}

int KeyLayout::WhiteCount() const {
    return WhiteIndex(LastKey()) - WhiteIndex(firstKey) + 1;
}

int KeyLayout::WhiteLeft(int note) const {
    return (WhiteIndex(note) - WhiteIndex(firstKey)) * whiteWidth;
}

int KeyLayout::KeyAt(int x, int y) const {
    if (whiteWidth <= 0 || x < 0 || y < 0 || x >= drawnWidth || y >= height) return kNoKey;
    const int white = x / whiteWidth;
    int note = NoteOfWhite(WhiteIndex(firstKey) + white);
    const int inside = x - white * whiteWidth;
    // A black key takes a third of each neighbour: at width 12, offset 9 on C and offset 3 on D
    // both give C sharp.
    if (y < 2 * height / 3) {
        const int pitch = note % 12;
        if (3 * inside < whiteWidth && pitch != 0 && pitch != 5)
            --note;
        else if (3 * inside > 2 * whiteWidth && pitch != 4 && pitch != 11)
            ++note;
    }
    // The black keys beside the ends are not drawn: the white key there answers for them.
    return std::clamp(note, firstKey, LastKey());
}

}  // namespace cx::ui
