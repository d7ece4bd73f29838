/*
 * Moves the note numbers of notes and key pressures, either by a fixed count of semitones or by
 * scale steps of a song key. Transpose picks the routine for each track by mode. The in-key one
 * splits its steps into whole octaves and a rest of 1 to 6, which a table turns into semitones;
 * with no rest it falls back on the fixed shift.
 */
#include <algorithm>

#include "song/song.h"
#include "trackops/value_ops.h"

namespace cx {

// Each entry lies a fifth above the one before; the tonic formula in TransposeInKey depends on
// this order.
const std::array<const char*, 15> kSongKeyTexts = {
    "Cb Major/Ab Minor (7b)", "Gb Major/Eb Minor (6b)", "Db Major/Bb Minor (5b)",
    "Ab Major/F Minor (4b)",  "Eb Major/C Minor (3b)",  "Bb Major/G Minor (2b)",
    "F Major/D Minor (1b)",   "C Major/A Minor",        "G Major/E Minor (1#)",
    "D Major/B Minor (2#)",   "A Major/F# Minor (3#)",  "E Major/C# Minor (4#)",
    "B Major/G# Minor (5#)",  "F# Major/D# Minor (6#)", "C# Major/A# Minor (7#)"};

namespace {

// Semitones that move a note n scale steps up (row n - 1), by its interval above the tonic. The
// sharp and flat keys differ only for notes outside the scale.
constexpr int8_t kSharpSteps[6][12] = {
    {2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1}, {4, 4, 3, 3, 3, 4, 4, 4, 4, 3, 3, 3},
    {5, 5, 5, 5, 5, 6, 6, 5, 5, 5, 5, 5}, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6},
    {9, 9, 9, 9, 8, 9, 9, 9, 9, 8, 8, 8}, {11, 11, 10, 10, 10, 11, 11, 10, 10, 10, 10, 10}};
constexpr int8_t kFlatSteps[6][12] = {
    {2, 2, 2, 1, 1, 2, 2, 2, 2, 2, 1, 1}, {4, 3, 3, 3, 3, 4, 4, 4, 3, 3, 3, 3},
    {5, 5, 5, 5, 5, 6, 5, 5, 5, 5, 5, 5}, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6, 6},
    {9, 9, 9, 8, 8, 9, 9, 9, 8, 8, 8, 8}, {11, 10, 10, 10, 10, 11, 10, 10, 10, 10, 10, 10}};

bool Transposable(const Event& e) {
    return e.Type() == kTypeNote || e.Type() == kTypeKeyPressure;
}

uint8_t NoteIn(int32_t note) {
    // Notes past either end pile up there, so shifting back may not restore them: 120 + 12 becomes
    // 127, and then 115.
    return static_cast<uint8_t>(std::clamp(note, 0, 127));
}

}  // namespace

bool TransposeTrack(Song& song, int track, OperationRegion region, int32_t semitones) {
    TrackEdit edit(song, track);
    VisitRegion(edit, region, [&](Event& e) {
        if (Transposable(e)) e.data1 = NoteIn(e.data1 + semitones);
    });
    return true;
}

bool TransposeInKey(Song& song, int track, OperationRegion region, int32_t tones, int32_t key) {
    int32_t octave = 0;
    // Leaves 0 to 6 steps plus octaves: -1 becomes 6 steps and -12 semitones, so C in C major goes
    // 11 - 12 = -1, to B.
    while (tones < 0) {
        tones += 7;
        octave -= 12;
    }
    while (tones >= 7) {
        tones -= 7;
        octave += 12;
    }
    if (tones == 0) return octave != 0 && TransposeTrack(song, track, region, octave);
    key = std::clamp(key, 0, 14);
    // Tonic as semitones above C: key 7 gives 60 % 12 = 0 (C), key 8 gives 67 % 12 = 7 (G).
    const int tonic = (7 * key + 11) % 12;
    const int8_t(&row)[12] = (key >= 7 ? kSharpSteps : kFlatSteps)[tones - 1];
    TrackEdit edit(song, track);
    VisitRegion(edit, region, [&](Event& e) {
        if (!Transposable(e)) return;
        // The second % 12 keeps the column in 0 to 11 for notes below the tonic: note 0 in G gives
        // -7, then 5.
        const int column = ((e.data1 - tonic) % 12 + 12) % 12;
        e.data1 = NoteIn(e.data1 + row[column] + octave);
    });
    return true;
}

OpReport Transpose(Song& song, const std::vector<int>& tracks, OperationRegion region,
                   const TransposeParams& p) {
    return RunOnTracks(song, tracks, region, [&](Song& s, int track) {
        if (p.mode == TransposeMode::InKey) return TransposeInKey(s, track, region, p.tones, p.key);
        return TransposeTrack(s, track, region, p.semitones);
    });
}

}  // namespace cx
