#pragma once
// The texts of a song (track names, instruments, lyrics, markers and the other text events)
// are bytes in whatever encoding the tool that wrote them used. They are kept as those bytes;
// only what is shown is converted, and only a text the user typed is encoded again. Every
// window, dialog and cxtool read them through this one pair, so a text reads the same
// everywhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cx {

// The stored values of the TextEncoding option.
enum class TextEncoding : uint16_t {
    Automatic = 0,    // valid UTF-8 as UTF-8, anything else as Windows-1252
    Utf8 = 1,         // today's tools
    Windows1252 = 2,  // the program's own era; reads Latin-1 as well
    ShiftJis = 3,     // Japanese tools (the Windows code page 932 form of it)
};
inline constexpr uint16_t kLastTextEncoding = 3;

// The option's value as an encoding; an unknown value is automatic.
TextEncoding TextEncodingSetting(uint16_t stored);

bool IsValidUtf8(std::string_view bytes);

// The encoding `bytes` are shown in under `setting`: never Automatic.
TextEncoding ShownEncoding(std::string_view bytes, TextEncoding setting);

// The text as shown, in UTF-8. Windows-1252 gives every byte a character (the five codes it
// leaves open show as the control characters of the same number), so such a text is never
// lost; bytes that are no character of a forced UTF-8 or Shift-JIS show as U+FFFD.
std::string SongTextToUtf8(std::string_view bytes, TextEncoding setting);

// The bytes of a text the user typed (`shown`, UTF-8) in place of the text `replaced`: in the
// encoding `replaced` was shown in when every character fits and the bytes read back as the
// same text, else in UTF-8.
std::string SongTextFromUtf8(std::string_view shown, std::string_view replaced,
                             TextEncoding setting);

// The longest start of `bytes` that holds at most `characters` characters and ends on a
// character boundary. A valid UTF-8 text counts UTF-8 characters. Any other text is counted
// so that neither a Windows-1252 nor a Shift-JIS reading loses half a character: a Shift-JIS
// lead byte and the byte after it count as one.
std::string_view CutSongText(std::string_view bytes, size_t characters);

}  // namespace cx
