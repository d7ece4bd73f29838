/*
 * Turns the stored bytes of song texts into UTF-8 for display and typed text back into bytes, and
 * cuts texts at character boundaries. Both directions ask ShownEncoding which encoding applies,
 * then use the Windows-1252 table, the system's iconv or plain UTF-8. The way back is checked by
 * converting the result forward again, and falls back to UTF-8 when the two differ. The only state
 * kept between calls is one iconv descriptor per direction in each thread.
 */
#include "song/song_text.h"

#include <iconv.h>

#include <cerrno>
#include <optional>

namespace cx {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; the five codes the code page leaves open keep their number.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  //
};

// Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and fail the
// range tests.
uint8_t At(std::string_view text, size_t i) {
    return static_cast<uint8_t>(text[i]);
}

bool Continuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character at `i`, 0 when there is none: no overlong
// forms, no surrogates, nothing past U+10FFFF.
size_t Utf8Length(std::string_view text, size_t i) {
    // The caller makes sure that i lies inside the text.
    const uint8_t lead = At(text, i);
    if (lead < 0x80) return 1;
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed ranges rule out bad values by the second byte alone: E0 9F BF would be
        // U+07FF, which fits two bytes, ED A0 80 the surrogate U+D800, and F4 90 80 80 would be
        // U+110000.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Checked before any following byte is read, so a character cut off at the end counts as
    // malformed.
    if (text.size() - i < length) return 0;
    const uint8_t second = At(text, i + 1);
    if (second < low || second > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (!Continuation(At(text, i + k))) return 0;
    return length;
}

// Expects a length that Utf8Length returned for the same position, and not 0.
char32_t Utf8Decode(std::string_view text, size_t i, size_t length) {
    const uint8_t lead = At(text, i);
    if (length == 1) return lead;
    // The shift leaves just the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
    // 82 AC gives 2, then 0x82, then 0x20AC.
    char32_t cp = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) cp = cp << 6 | (At(text, i + k) & 0x3F);
    return cp;
}

// Picks the shortest form: U+00E9 becomes C3 A9. The value itself is not checked for surrogates or
// for being too large.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Each byte that starts no character becomes one U+FFFD.
std::string RepairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8Length(bytes, i);
        if (length == 0) {
            AppendUtf8(out, kReplacement);
            // Moves on by a single byte, so a good character right after a broken one is kept: E2
            // 82 41 gives two U+FFFD and then A.
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t byte = At(bytes, i);
        // Outside 0x80 to 0x9F a Windows-1252 byte has the same number as its Unicode character.
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
    }
    return out;
}

std::optional<uint8_t> Windows1252Byte(char32_t cp) {
    // U+0080 to U+009F must go through the table. U+0081 finds its own entry and fits, while
    // U+0080 has none, since byte 0x80 is the euro sign.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<uint8_t>(cp);
    for (uint8_t k = 0; k < 32; ++k)
        if (kWindows1252High[k] == cp) return static_cast<uint8_t>(0x80 + k);
    return std::nullopt;
}

// Calls `each` with every character of valid UTF-8 text; stops at the first false.
template <typename Each>
bool ForEachCharacter(std::string_view utf8, Each each) {
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = Utf8Length(utf8, i);
        if (length == 0 || !each(Utf8Decode(utf8, i, length))) return false;
        i += length;
    }
    return true;
}

std::optional<std::string> Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const bool fits = ForEachCharacter(utf8, [&out](char32_t cp) {
        const std::optional<uint8_t> byte = Windows1252Byte(cp);
        if (byte) out += static_cast<char>(*byte);
        // False ends the walk at the first character without a byte, and the partial result is
        // dropped.
        return byte.has_value();
    });
    if (!fits) return std::nullopt;
    return out;
}

// One conversion descriptor per direction and thread, opened at the first use; glibc's
// CP932 is the Shift-JIS that Japanese tools write (ASCII stays ASCII, with the vendor
// extensions).
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Usable()) iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; at a byte sequence that is no character, `replacement` is written
    // and one byte skipped, or without one the conversion fails.
    std::optional<std::string> Convert(std::string_view in, std::string_view replacement) {
        if (!Usable()) return std::nullopt;
        // Puts the descriptor back in its initial state, since an earlier call may have returned
        // in the middle of a text.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        char buffer[256];
        char* next = const_cast<char*>(in.data());
        size_t left = in.size();
        while (left > 0) {
            char* write = buffer;
            size_t room = sizeof buffer;
            const size_t done = iconv(cd_, &next, &left, &write, &room);
            // iconv moves the pointers even when it fails, so what it wrote before the error is
            // saved first.
            out.append(buffer, static_cast<size_t>(write - buffer));
            if (done != static_cast<size_t>(-1)) continue;
            // Only the buffer is full; the next round continues from the same input with an empty
            // one.
            if (errno == E2BIG) continue;
            // What remains is an invalid sequence or one cut off at the end. Skipping a byte
            // shortens the input each time, so the loop ends even after a lone last lead byte.
            if (replacement.empty()) return std::nullopt;
            out.append(replacement);
            ++next;
            --left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* write = buffer;
        size_t room = sizeof buffer;
        // A call without input writes out whatever the converter still holds back for the end of
        // the text.
        iconv(cd_, nullptr, nullptr, &write, &room);
        out.append(buffer, static_cast<size_t>(write - buffer));
        return out;
    }

  private:
    iconv_t cd_;
};

constexpr const char* kShiftJisName = "CP932";

std::string ShiftJisToUtf8(std::string_view bytes) {
    thread_local Converter converter("UTF-8", kShiftJisName);
    std::optional<std::string> out = converter.Convert(bytes, "\xEF\xBF\xBD");
    // Without the system's converter the text still shows, as single bytes.
    return out ? *out : Windows1252ToUtf8(bytes);
}

std::optional<std::string> Utf8ToShiftJis(std::string_view utf8) {
    thread_local Converter converter(kShiftJisName, "UTF-8");
    // The empty replacement makes the conversion fail at the first character that does not fit,
    // instead of storing a substitute.
    return converter.Convert(utf8, {});
}

bool ShiftJisLead(uint8_t byte) {
    // The gap between the ranges holds the half-width katakana, which are single bytes.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool ShiftJisTrail(uint8_t byte) {
    // Trail bytes reach down into ASCII, so a byte such as 0x41 is a letter or half a character
    // depending on the byte before it.
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

}  // namespace

TextEncoding TextEncodingSetting(uint16_t stored) {
    return stored <= kLastTextEncoding ? static_cast<TextEncoding>(stored)
                                       : TextEncoding::Automatic;
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8Length(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

TextEncoding ShownEncoding(std::string_view bytes, TextEncoding setting) {
    if (setting != TextEncoding::Automatic) return setting;
    // Empty and pure ASCII texts are valid UTF-8, so under Automatic they count as UTF-8.
    return IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

std::string SongTextToUtf8(std::string_view bytes, TextEncoding setting) {
    switch (ShownEncoding(bytes, setting)) {
        case TextEncoding::Windows1252:
            return Windows1252ToUtf8(bytes);
        case TextEncoding::ShiftJis:
            return ShiftJisToUtf8(bytes);
        default:
            return RepairUtf8(bytes);
    }
}

std::string SongTextFromUtf8(std::string_view shown, std::string_view replaced,
                             TextEncoding setting) {
    std::optional<std::string> bytes;
    switch (ShownEncoding(replaced, setting)) {
        case TextEncoding::Windows1252:
            bytes = Utf8ToWindows1252(shown);
            break;
        case TextEncoding::ShiftJis:
            bytes = Utf8ToShiftJis(shown);
            break;
        // For UTF-8 no bytes are set, and the typed text is returned as it is.
        default:
            break;
    }
    // Bytes that would read back as another text (a Windows-1252 text that happens to be
    // valid UTF-8, say) go as UTF-8 too.
    if (bytes && SongTextToUtf8(*bytes, setting) == shown) return *bytes;
    return std::string(shown);
}

std::string_view CutSongText(std::string_view bytes, size_t characters) {
    size_t end = 0;
    // The whole text is tested first, so Utf8Length cannot return 0 in the loop and stall it.
    if (IsValidUtf8(bytes)) {
        for (size_t count = 0; end < bytes.size() && count < characters; ++count)
            end += Utf8Length(bytes, end);
    } else {
        // A lead byte without a fitting trail byte counts alone. For 83 41 42 and a limit of 1,
        // the cut falls after 41.
        for (size_t count = 0; end < bytes.size() && count < characters; ++count)
            end += ShiftJisLead(At(bytes, end)) && end + 1 < bytes.size() &&
                           ShiftJisTrail(At(bytes, end + 1))
                       ? 2
                       : 1;
    }
    // The result points into the caller's bytes and is good only as long as they are.
    return bytes.substr(0, end);
}

}  // namespace cx
