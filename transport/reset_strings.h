#pragma once
// The MIDI messages that Reset and Auto Reset send to every port: a channel-message template
// walked for each channel, and a system-exclusive message. They come from the "Reset Strings"
// section of settings.ini: the one the installation ships and the user's own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cx {

class ProfileFile;

inline constexpr size_t kResetStringSize = 140;

struct ResetString {
    // Status bytes of channel 0 with their data; the walk ends at the first byte that is not one.
    std::array<uint8_t, kResetStringSize> channel{};
    std::array<uint8_t, kResetStringSize> sysex{};
    uint16_t sysexLength = 1;  // 1 for none: only a message of more than 2 bytes is sent
};

struct ResetStrings {
    ResetString automatic;  // ChannelAuto, SysExAuto: after each stop
    ResetString command;    // ChannelReset, SysExReset: the Reset command
};

// Reads the four values of section "Reset Strings" (hexadecimal byte text; a text that does
// not convert gives nothing).
ResetStrings LoadResetStrings(const ProfileFile& settingsIni);
// The same from several files in turn: each key a later file has (even empty) replaces the
// earlier files' value. Missing files give nothing.
ResetStrings LoadResetStrings(const std::vector<std::string>& files);

}  // namespace cx
