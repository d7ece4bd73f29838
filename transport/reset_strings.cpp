/*
 * Turns the hexadecimal texts of the reset section into fixed-size byte arrays, one pair for each
 * kind of reset. The overload for several files first gathers their values in an in-memory profile
 * and then hands it to the single-file one, so both convert alike.
 */
#include "transport/reset_strings.h"

#include <string>

#include "config/profile_file.h"
#include "options/settings.h"

namespace cx {

namespace {

constexpr size_t kValueChars = 255;
constexpr const char* kSection = "Reset Strings";
constexpr const char* kKeys[] = {"ChannelAuto", "SysExAuto", "ChannelReset", "SysExReset"};

std::string ReadValue(const ProfileFile& file, const char* key) {
    std::string value = file.ReadString(kSection, key, "");
    // The cut comes before the conversion, so only the first 255 characters of a longer value
    // count.
    if (value.size() > kValueChars) value.resize(kValueChars);
    return value;
}

size_t Convert(const std::string& text, std::array<uint8_t, kResetStringSize>& out) {
    out.fill(0);
    const size_t count = ParseHexBytes(text, out.data(), out.size());
    // Text that does not convert may have left the bytes before its fault behind.
    if (count == 0) out.fill(0);
    return count;
}

ResetString Load(const ProfileFile& file, const char* channelKey, const char* sysexKey) {
    ResetString r;
    Convert(ReadValue(file, channelKey), r.channel);
    const size_t length = Convert(ReadValue(file, sysexKey), r.sysex);
    // A missing, empty or unconvertible text arrives here as length 0 and becomes 1, the mark for
    // no message.
    r.sysexLength = static_cast<uint16_t>(length == 0 ? 1 : length);
    return r;
}

}  // namespace

ResetStrings LoadResetStrings(const ProfileFile& settingsIni) {
    return ResetStrings{Load(settingsIni, "ChannelAuto", "SysExAuto"),
                        Load(settingsIni, "ChannelReset", "SysExReset")};
}

ResetStrings LoadResetStrings(const std::vector<std::string>& files) {
    ProfileFile merged;
    for (const std::string& path : files) {
        const ProfileFile file(path);
        for (const char* key : kKeys)
            if (const std::optional<std::string> value = file.Find(kSection, key))
                merged.WriteString(kSection, key, *value);
    }
    return LoadResetStrings(merged);
}

}  // namespace cx
