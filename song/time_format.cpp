// The text forms of times and note keys.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "song/musical_time.h"
#include "song/song.h"

namespace cx {

namespace {

// Turns tick counts and note keys into text, and typed time text back into ticks. FormatTime and
// ParseTime share two forms, measure.beat:tick and plain beats:tick, and both take the beat length
// of the plain form from the signature at tick 0. ParseTime also accepts a slash and a divisor as
// a fraction of four beats, and it clears the top bit of what it returns, so its results stay
// within 31 bits. ShowTime and ShowKey pass the formatted text on to a field.
constexpr uint32_t kSignBit = 0x80000000u;

constexpr std::array<const char*, 12> kSharpNames{"C ", "C#", "D ", "D#", "E ", "F ",
                                                  "F#", "G ", "G#", "A ", "A#", "B "};
constexpr std::array<const char*, 12> kFlatNames{"C ", "Db", "D ", "Eb", "E ", "F ",
                                                 "Gb", "G ", "Ab", "A ", "Bb", "B "};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A decimal number after optional blanks and sign; what follows it is ignored, no digits
// read as 0, and the value is held to the 32-bit range.
int32_t ReadNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Saturates at 2147483648, one past INT32_MAX, so that INT32_MIN can still be read and a
        // long run of digits cannot overflow the 64-bit product.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
        ++i;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Text after the first `separator` at or after `from`, or nothing.
std::string_view After(std::string_view text, char separator, size_t from = 0) {
    const size_t at = text.find(separator, from);
    // The empty view makes ReadNumber give 0, so a time typed without a tick part has tick 0.
    return at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
}

std::string Ticks3(uint64_t tick) {
    std::string digits = std::to_string(tick);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

std::string FormatMeasures(const Song& song, int32_t ticks) {
    int64_t measure;
    uint64_t beat, tick;
    if (ticks >= 0) {
        const MBT mbt = TicksToMBT(song, static_cast<uint32_t>(ticks));
        // The open-end value shows a fixed measure, while beat and tick still come from the
        // conversion.
        measure = static_cast<uint32_t>(ticks) == kOpenEnd ? kLastShownMeasure : mbt.measure;
        beat = mbt.beat;
        tick = mbt.tick;
    } else {
        // Before the song, whole measures of the first signature are counted back from it.
        const MBT start = TicksToMBT(song, 0);
        const uint64_t back = static_cast<uint64_t>(-int64_t{ticks});
        // Rounds up to whole measures so the remainder counts forward. With 1920 ticks per
        // measure, 480 per beat and ticks of -100, measuresBack is 1 and remainder 1820, giving
        // beat 3 (plus the base) and tick 380.
        const uint64_t measuresBack = (back + start.ticksPerMeasure - 1) / start.ticksPerMeasure;
        const uint64_t remainder = measuresBack * start.ticksPerMeasure - back;
        measure = int64_t{start.measure} - static_cast<int64_t>(measuresBack);
        beat = remainder / start.ticksPerBeat + song.timeSigMap.beatBase;
        tick = remainder % start.ticksPerBeat;
    }
    return std::to_string(measure) + "." + std::to_string(beat) + ":" + Ticks3(tick);
}

std::string FormatBeats(const Song& song, int32_t ticks) {
    const uint64_t perBeat = TicksToMBT(song, 0).ticksPerBeat;
    // Widened before taking the absolute value, because INT32_MIN has no positive counterpart in
    // 32 bits.
    uint64_t magnitude = static_cast<uint64_t>(std::abs(int64_t{ticks}));
    magnitude = std::min(magnitude, kMaxShownBeats * perBeat);
    // The sign is written apart from the quotient, which is 0 within the first beat: -100 at 480
    // ticks per beat reads -0:100.
    return (ticks < 0 ? "-" : "") + std::to_string(magnitude / perBeat) + ":" +
           Ticks3(magnitude % perBeat);
}

}  // namespace

std::string FormatTime(const Song& song, int32_t ticks, bool measures) {
    if (measures && song.options->timeFmt != 0) return FormatMeasures(song, ticks);
    return FormatBeats(song, ticks);
}

uint32_t ParseTime(const Song& song, std::string_view text, bool measures) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    if (!text.empty() && text.front() == '/') {
        const int32_t divisor = ReadNumber(text.substr(1));
        const int32_t whole = static_cast<int32_t>(uint32_t{song.ticksPerBeat} * 4u);
        // At 480 ticks per beat, /8 gives 1920 / 8 = 240. A missing or zero divisor gives 0
        // instead of a division by zero.
        const int32_t length = divisor == 0 ? 0 : whole / divisor;
        return static_cast<uint32_t>(length) & ~kSignBit;
    }
    const TimeSigMap& map = song.timeSigMap;
    const size_t dot = text.find('.');
    const bool hasColon = text.find(':') != std::string_view::npos;
    uint32_t ticks;
    // A dot selects the measure form whatever the flag says, and a colon without a dot selects
    // beats. Only a bare number depends on the flag and timeFmt.
    if (dot != std::string_view::npos || (!hasColon && measures && song.options->timeFmt != 0)) {
        const int32_t measure = std::max<int32_t>(ReadNumber(text), map.measureBase);
        int32_t beat = 0, tick = 0;
        if (dot != std::string_view::npos) {
            beat = ReadNumber(text.substr(dot + 1));
            tick = ReadNumber(After(text, ':', dot + 1));
        }
        // A beat below the base is raised to it, so "3." means the start of measure 3.
        ticks = MBTToTicks(song, measure, std::max<int32_t>(beat, map.beatBase), tick);
    } else {
        // Beats are those of the first signature, as FormatTime shows them, so that a length
        // reads back as it was shown wherever the last conversion happened to be.
        const uint32_t perBeat = TicksToMBT(song, 0).ticksPerBeat;
        ticks = static_cast<uint32_t>(ReadNumber(text)) * perBeat +
                static_cast<uint32_t>(ReadNumber(After(text, ':')));
    }
    return ticks & ~kSignBit;
}

void ShowTime(const Song& song, TextField& field, int32_t ticks, bool measures) {
    field.SetText(FormatTime(song, ticks, measures));
}

std::string FormatKey(const Song& song, int key) {
    return FormatKey(song, key, song.noteNames);
}

std::string FormatKey(const Song& song, int key, NoteNames table) {
    const auto& names = table == NoteNames::Flats ? kFlatNames : kSharpNames;
    // The remainder is negative for negative keys, hence the added 12: key -1 gets name 11, and
    // its octave part is exactly (-1 - 11) / 12 = -1.
    const int name = ((key % 12) + 12) % 12;
    const int octave = (key - name) / 12 + song.options->middleC;
    std::string number = std::to_string(octave);
    // Names are two characters wide, so padding the octave keeps keys four wide for octaves -9 to
    // 99.
    if (number.size() < 2) number.insert(0, 1, ' ');
    return names[static_cast<size_t>(name)] + number;
}

void ShowKey(const Song& song, TextField& field, int key) {
    field.SetText(FormatKey(song, key));
}

}  // namespace cx
