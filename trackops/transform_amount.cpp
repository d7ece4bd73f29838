// The amount to add of Transform, in the text form of its kind.
#include <charconv>
#include <cstdio>

#include "song/musical_time.h"
#include "song/song.h"
#include "trackops/value_ops.h"

namespace cx {

namespace {

// Digits only, at least one; nothing for anything else or a number past 32 bits.
std::optional<int64_t> Digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars takes a minus sign itself and stops quietly at the first character it can't use.
    // The sign test refuses the second minus of "--5", and the end test refuses "12x".
    if (error != std::errc{} || end != text.data() + text.size() || v < 0 || v > INT32_MAX)
        return std::nullopt;
    return v;
}

std::optional<int32_t> Signed(bool negative, int64_t v) {
    // Refusing magnitudes above INT32_MAX makes the cast fit for either sign. INT32_MIN therefore
    // can't be entered.
    if (v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(negative ? -v : v);
}

// A beat of the song's opening time signature: the note value of its denominator.
int64_t BeatTicks(const Song& song) {
    // front() needs at least one entry in the map. Reading and formatting both use this beat, so
    // "1:060" stands for the same ticks in either direction, whatever time signatures follow later
    // in the song.
    return EntryTicksPerBeat(song, song.timeSigMap.entries.front());
}

std::optional<int32_t> ParseTempo(bool negative, std::string_view text) {
    const size_t dot = text.find('.');
    // Without a dot, substr(0, npos) is the whole text. Both sides of a dot need digits, so ".5"
    // and "1." are refused.
    const std::optional<int64_t> whole = Digits(text.substr(0, dot));
    if (!whole) return std::nullopt;
    int64_t hundredths = 0;
    if (dot != std::string_view::npos) {
        // Added as hundredths as typed: "1.5" is 1.05.
        const std::optional<int64_t> fraction = Digits(text.substr(dot + 1));
        if (!fraction) return std::nullopt;
        hundredths = *fraction;
    }
    // The fraction may exceed 99 and then carries over: "2.150" is 200 + 150 = 350. Two 32-bit
    // factors can't overflow the 64-bit sum before Signed checks it.
    return Signed(negative, *whole * 100 + hundredths);
}

std::optional<int32_t> ParseDuration(const Song& song, bool negative, std::string_view text) {
    if (!text.empty() && text.front() == '/') {
        const std::optional<int64_t> n = Digits(text.substr(1));
        // Zero has to be refused here, ahead of the division.
        if (!n || *n == 0) return std::nullopt;
        // A whole note is four times ticksPerBeat, independent of the time signature: at 120, "/8"
        // is 480 / 8 = 60 ticks. A remainder is dropped, so "/7" is 68.
        return Signed(negative, 4 * int64_t{song.ticksPerBeat} / *n);
    }
    const size_t colon = text.find(':');
    const std::optional<int64_t> beats = Digits(text.substr(0, colon));
    if (!beats) return std::nullopt;
    int64_t ticks = 0;
    if (colon != std::string_view::npos) {
        const std::optional<int64_t> t = Digits(text.substr(colon + 1));
        if (!t) return std::nullopt;
        ticks = *t;
    }
    // Ticks may run past a beat. With a beat of 120, "1:060" is 180 and "0:500" is simply 500.
    return Signed(negative, *beats * BeatTicks(song) + ticks);
}

}  // namespace

// The minus sign is taken off once, before the kind is looked at, so it covers the whole amount:
// "-1:060" with a beat of 120 is -180, not -120 + 60. A lone "-" leaves an empty text, which
// Digits refuses.
std::optional<int32_t> ParseTransformAmount(const Song& song, TransformKind kind,
                                            std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    switch (kind) {
        case TransformKind::SongTempo:
            return ParseTempo(negative, text);
        case TransformKind::EventStartingTime:
        case TransformKind::NoteLength:
            return ParseDuration(song, negative, text);
        default: {
            const std::optional<int64_t> v = Digits(text);
            if (!v) return std::nullopt;
            return Signed(negative, *v);
        }
    }
}

std::string FormatTransformAmount(const Song& song, TransformKind kind, int32_t amount) {
    const char* sign = amount < 0 ? "-" : "";
    // Widened before it is negated, since INT32_MIN has no positive 32-bit counterpart.
    const int64_t magnitude = amount < 0 ? -int64_t{amount} : amount;
    char text[48];
    switch (kind) {
        case TransformKind::SongTempo:
            // The sign is printed apart from the number because the whole part can be zero: -50
            // becomes "-0.50". Two padded digits match how ParseTempo reads hundredths, so 105
            // prints as "1.05" and reads back as 105.
            std::snprintf(text, sizeof text, "%s%lld.%02lld", sign,
                          static_cast<long long>(magnitude / 100),
                          static_cast<long long>(magnitude % 100));
            return text;
        case TransformKind::EventStartingTime:
        case TransformKind::NoteLength: {
            const int64_t beat = BeatTicks(song);
            // Split into beats and left-over ticks by magnitude, so -90 with a beat of 120 is
            // "-0:090".
            std::snprintf(text, sizeof text, "%s%lld:%03lld", sign,
                          static_cast<long long>(magnitude / beat),
                          static_cast<long long>(magnitude % beat));
            return text;
        }
        default:
            return std::to_string(amount);
    }
}

}  // namespace cx
