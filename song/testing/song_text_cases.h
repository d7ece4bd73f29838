#pragma once
// Song texts as the tools of different eras write them, with the text every window shows for
// them and the bytes an edit of them stores. Shared by the tests of the conversion, of the
// windows and of cxtool, so that all of them are held to the same answers.

#include <string>

#include "song/song_text.h"

namespace cx::text_cases {

struct SongTextCase {
    const char* name;
    std::string bytes;     // as the file holds them
    TextEncoding setting;  // the TextEncoding option
    const char* shown;     // UTF-8
    const char* typed;     // the whole text after the user's edit, UTF-8
    std::string edited;    // the bytes stored for it
};

inline const SongTextCase kSongTextCases[] = {
    {"ASCII", "Piano", TextEncoding::Automatic, "Piano", "Piano 2", "Piano 2"},
    {"UTF-8 accents", "Caf\xC3\xA9 M\xC3\xBCller", TextEncoding::Automatic, "Caf\u00E9 M\u00FCller",
     "Caf\u00E9 M\u00FCller \u00E0", "Caf\xC3\xA9 M\xC3\xBCller \xC3\xA0"},
    {"UTF-8 kana", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", TextEncoding::Automatic,
     "\u30C6\u30B9\u30C8", "\u30C6\u30B9\u30C8!", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88!"},
    {"Windows-1252 euro and curly quotes", "\x80 \x93Lead\x94 \x91s\x92", TextEncoding::Automatic,
     "\u20AC \u201CLead\u201D \u2018s\u2019", "\u20AC \u201CLead\u201D \u2018s\u2019 \u00E9",
     "\x80 \x93Lead\x94 \x91s\x92 \xE9"},
    {"Latin-1",
     "Fran\xE7"
     "ais",
     TextEncoding::Automatic, "Fran\u00E7ais", "Fran\u00E7ais \u00F8",
     "Fran\xE7"
     "ais \xF8"},
    // 0x5C is the second byte of the last character, not a backslash.
    {"Shift-JIS", "\x83\x65\x83\x58\x83\x67\x95\x5C", TextEncoding::ShiftJis,
     "\u30C6\u30B9\u30C8\u8868", "\u30C6\u30B9\u30C8\u8868\uFF76\uFF85",
     "\x83\x65\x83\x58\x83\x67\x95\x5C\xB6\xC5"},
    {"invalid UTF-8", "Zo\xC3\x28 \xE9", TextEncoding::Automatic, "Zo\u00C3( \u00E9",
     "Zo\u00C3( \u00E9!", "Zo\xC3\x28 \xE9!"},
    // What Windows-1252 cannot hold sends the whole text as UTF-8.
    {"Windows-1252 edited with kana", "Caf\xE9", TextEncoding::Automatic, "Caf\u00E9",
     "Caf\u00E9 \u30C6", "Caf\xC3\xA9 \xE3\x83\x86"},
    // Windows-1252 bytes that would read back as UTF-8 go as UTF-8.
    {"Windows-1252 edited into UTF-8 look-alikes", "\xE9", TextEncoding::Automatic, "\u00E9",
     "\u00C3\u00A9", "\xC3\x83\xC2\xA9"},
    {"forced UTF-8 on Windows-1252 bytes", "Caf\xE9", TextEncoding::Utf8, "Caf\uFFFD", "Caf\uFFFD!",
     "Caf\xEF\xBF\xBD!"},
    {"forced Windows-1252 on UTF-8 bytes", "\xC3\xA9", TextEncoding::Windows1252, "\u00C3\u00A9",
     "\u00C3\u00A9!", "\xC3\xA9!"},
};

}  // namespace cx::text_cases
