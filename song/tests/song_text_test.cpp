// The one conversion of song texts: what each text shows as, what an edit stores, and where a
// text is cut without splitting a character.
#include "song/song_text.h"

#include <gtest/gtest.h>

#include "song/testing/song_text_cases.h"

namespace cx {
namespace {

using text_cases::kSongTextCases;
using text_cases::SongTextCase;

TEST(SongText, EachTextShowsAndIsStoredAfterAnEditAsExpected) {
    for (const SongTextCase& c : kSongTextCases) {
        EXPECT_EQ(SongTextToUtf8(c.bytes, c.setting), c.shown) << c.name;
        EXPECT_EQ(SongTextFromUtf8(c.typed, c.bytes, c.setting), c.edited) << c.name;
        // What an edit stored reads back as what was typed, unless the option forbids it.
        if (c.setting == TextEncoding::Automatic) {
            EXPECT_EQ(SongTextToUtf8(c.edited, c.setting), c.typed) << c.name;
        }
    }
}

TEST(SongText, ATextConfirmedUnchangedKeepsItsBytes) {
    for (const SongTextCase& c : kSongTextCases) {
        if (std::string_view(c.shown).find("\uFFFD") != std::string_view::npos) continue;
        EXPECT_EQ(SongTextFromUtf8(c.shown, c.bytes, c.setting), c.bytes) << c.name;
    }
    // Every byte has a Windows-1252 character, so any byte string comes back whole.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string shown = SongTextToUtf8(all, TextEncoding::Windows1252);
    EXPECT_EQ(SongTextFromUtf8(shown, all, TextEncoding::Windows1252), all);
    EXPECT_EQ(SongTextFromUtf8(shown, all, TextEncoding::Automatic), all);
}

TEST(SongText, TheAutomaticChoiceTakesOnlyWellFormedUtf8) {
    struct Case {
        const char* bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xF0\x9F\x8E\xB9", true},   // a character beyond the 16-bit plane
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE3\x83", false},          // cut short
        {"\x80", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.utf8) << c.bytes;
        EXPECT_EQ(ShownEncoding(c.bytes, TextEncoding::Automatic),
                  c.utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252)
            << c.bytes;
    }
    EXPECT_EQ(ShownEncoding("plain", TextEncoding::ShiftJis), TextEncoding::ShiftJis);
    EXPECT_EQ(TextEncodingSetting(3), TextEncoding::ShiftJis);
    EXPECT_EQ(TextEncodingSetting(9), TextEncoding::Automatic);
}

TEST(SongText, ShiftJisBytesThatAreNoCharacterShowAsReplacements) {
    EXPECT_EQ(SongTextToUtf8("A\x81\x20"
                             "B",
                             TextEncoding::ShiftJis),
              "A\uFFFD B");
    // A character Shift-JIS has no code for sends the whole text as UTF-8.
    EXPECT_EQ(SongTextFromUtf8("\u00E9", "\x83\x65", TextEncoding::ShiftJis), "\xC3\xA9");
}

TEST(SongText, CuttingKeepsWholeCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t characters;
        std::string kept;
    } cases[] = {
        {"short text", "Bass", 32, "Bass"},
        {"ASCII", "abcdef", 3, "abc"},
        {"UTF-8 kana", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", 2, "\xE3\x83\x86\xE3\x82\xB9"},
        {"Windows-1252", "\xC0\xC1\xC2", 2, "\xC0\xC1"},
        // Neither reading loses half a character: the pair Shift-JIS would join counts once.
        {"Windows-1252 a Shift-JIS reading joins", "\xE9\xE9\xE9", 2, "\xE9\xE9\xE9"},
        {"Shift-JIS pairs", "\x83\x65\x83\x58\x83\x67", 2, "\x83\x65\x83\x58"},
        {"a lead byte at the end", "ab\x83", 3, "ab\x83"},
    };
    for (const Case& c : cases) EXPECT_EQ(CutSongText(c.bytes, c.characters), c.kept) << c.name;
}

}  // namespace
}  // namespace cx
