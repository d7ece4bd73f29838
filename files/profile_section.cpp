/*
 * Stores and finds text under keys that match without regard to ASCII case. The integer functions
 * work through the ReadString and WriteString of whichever section they are given, so a number is
 * kept as decimal text. The in-memory section orders its map with LessIgnoringCase, so a lookup or
 * rewrite in another spelling reaches the same entry.
 */
#include "files/profile_section.h"

#include <algorithm>
#include <limits>

namespace cx {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool LessIgnoringCase::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned, so bytes above 0x7F sort the same whether or not plain char is
        // signed.
        return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
    });
}

int32_t ReadProfileInt(const ProfileSection& section, std::string_view key, int32_t defaultValue) {
    const std::string text = section.ReadString(key, "");
    if (text.empty()) return defaultValue;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The limit is one past the largest positive value, so -2147483648 keeps its full
        // magnitude. Stopping here keeps a long run of digits from overflowing 64 bits, and the
        // clamp settles the rest: 99999999999 becomes 2147483647.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) break;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

void WriteProfileInt(ProfileSection& section, std::string_view key, int32_t value) {
    section.WriteString(key, std::to_string(value));
}

std::string MemoryProfileSection::ReadString(std::string_view key,
                                             std::string_view defaultValue) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? std::string(defaultValue) : found->second;
}

void MemoryProfileSection::WriteString(std::string_view key, std::string_view value) {
    const auto found = entries_.find(key);
    if (found != entries_.end())
        found->second = std::string(value);
    else
        entries_.emplace(std::string(key), std::string(value));
}

}  // namespace cx
