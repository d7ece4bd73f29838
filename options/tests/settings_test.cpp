/*
 * Checks the hexadecimal text conversion both ways: packed and spaced digits, comments, single
 * digits, stray characters, the byte limit and both output forms.
 */
#include "options/settings.h"

#include <gtest/gtest.h>

namespace cx {
namespace {

TEST(HexText, ParsesBytesAndRejectsStrayCharacters) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0 1 2 3 4 5 6 7 8 9 A B C D E F", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"000102030405060708090A0B0C0D0E0F",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"F0 7e 7F ; a comment 12\n 09 01 F7", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        {"\tF\r\n", {0x0F}},
        {"F0 XY F7", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        uint8_t out[64];
        const size_t n = ParseHexBytes(c.text, out, sizeof out);
        // Only the first n bytes are compared, because out is not initialised; rejected text gives
        // n = 0 and so an empty vector.
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.text;
    }
}

TEST(HexText, StopsAtTheMaximumAndFormatsBothWays) {
    uint8_t out[2];
    EXPECT_EQ(ParseHexBytes("01 02 03", out, 2), 2u);
    const uint8_t bytes[] = {0xF0, 0x0A, 0xF7};
    // The blank after the last byte is part of the format.
    EXPECT_EQ(FormatHexBytes(bytes, 3, true), "F0 0A F7 ");
    EXPECT_EQ(FormatHexBytes(bytes, 3, false), "F00AF7");
}

}  // namespace
}  // namespace cx
