/*
 * Hands out one shared set of default options and converts between bytes and hexadecimal text. The
 * formatter writes two upper-case digits per byte, with or without blanks, and the parser reads
 * either form back to the same bytes.
 */
#include "options/settings.h"

#include <cstdio>

namespace cx {

const Settings& DefaultSettings() {
    static const Settings defaults;
    return defaults;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

size_t ParseHexBytes(std::string_view text, uint8_t* out, size_t max) {
    size_t count = 0;
    size_t i = 0;
    // Text after the last byte that fits is not looked at, so a stray character there does not
    // make the result 0.
    while (i < text.size() && count < max) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == ';') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        const int high = HexDigit(c);
        // Bytes decoded before the stray character stay in out; only the returned 0 tells the
        // caller to ignore them.
        if (high < 0) return 0;
        ++i;
        const int low = i < text.size() ? HexDigit(text[i]) : -1;
        if (low >= 0) {
            out[count++] = static_cast<uint8_t>(high * 16 + low);
            ++i;
        } else {
            out[count++] = static_cast<uint8_t>(high);  // the next character is read again
        }
    }
    return count;
}

std::string FormatHexBytes(const uint8_t* bytes, size_t count, bool spaces) {
    std::string text;
    text.reserve(count * 3);
    char buf[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, spaces ? "%02X " : "%02X", bytes[i]);
        text += buf;
    }
    return text;
}

}  // namespace cx
