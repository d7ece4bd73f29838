/*
 * Keeps the list of named requests in a profile section and turns a request's text into bytes to
 * send. LoadSysexRequests reads the count and then the numbered pairs; when there is no count it
 * stores the defaults through SaveSysexRequests, so the next load finds them in the section.
 * Requests stay text until RequestBytes parses one.
 */
#include "patches/sysex_requests.h"

#include <cstdint>
#include <cstdio>

#include "files/profile_section.h"
#include "options/settings.h"

namespace cx {

namespace {

// The number is padded to three digits, so 7 with "Name%03u" gives "Name007".
std::string Key(const char* format, size_t i) {
    char key[16];
    std::snprintf(key, sizeof key, format, static_cast<unsigned>(i));
    return key;
}

}  // namespace

const std::vector<SysexRequest>& DefaultSysexRequests() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<SysexRequest> requests = {
        {"MT-32 Patch Memory", "F04110161105000003000078F7"},
        {"MT-32 System Area", "F04110161110000000001759F7"},
        {"MT-32 Timbre Area", "F04110161108000002000076F7"},
        {"SC Dump All Parts", "F041104211480000001D100BF7"},
        {"SC Chorus Depth", "F041104211490A000002002BF7"},
        {"SC Drum Map Names", "F041104211490E0000001811F7"},
        {"SC Levels", "F04110421149020000020033F7"},
        {"SC PanPot", "F0411042114906000002002FF7"},
        {"SC Play Key Numbers", "F04110421149000000020035F7"},
        {"SC Reverb Depth", "F0411042114908000002002DF7"},
        {"SC Receive Note On/Off", "F041104211490C0000020029F7"},
        {"SC Assign Group Number", "F04110421149040000020031F7"},
        {"FM MIDI Synth SysParm", "F000005B7F011120000018F7"},
        {"FM MIDI Synth Perc Bank", "F000005B7F011110000868F7"},
        {"FM MIDI Synth Perc Map", "F000005B7F01111100005EF7"},
        {"FM MIDI Synth Perc", "F000005B7F011110000A44F7"},
        {"FM MIDI Synth Bank 1", "F000005B7F011100001800F7"},
        {"FM MIDI Synth Bank 2", "F000005B7F011101001800F7"},
        {"FM MIDI Synth Bank 3", "F000005B7F011102001800F7"},
        {"FM MIDI Synth Bank 4", "F000005B7F011103001800F7"},
        {"FM MIDI Synth Bank 5", "F000005B7F011104001800F7"},
        {"FM MIDI Synth All Banks", "F000005B7F011100007800F7"},
    };
    return requests;
}

std::vector<SysexRequest> LoadSysexRequests(ProfileSection& section) {
    const int32_t count = ReadProfileInt(section, "NumSysExec", 0);
    // A saved empty list has the count 0 and so comes back as the defaults.
    if (count <= 0) {
        SaveSysexRequests(section, DefaultSysexRequests());
        return DefaultSysexRequests();
    }
    std::vector<SysexRequest> requests;
    // Numbers start at 1 and stop at 999, the last with three digits. Each number up to the count
    // makes an entry, whatever its strings hold, so positions in the list match the keys.
    for (size_t i = 1; i <= static_cast<size_t>(count) && i <= 999; ++i) {
        SysexRequest r{section.ReadString(Key("Name%03u", i), ""),
                       section.ReadString(Key("Send%03u", i), "")};
        if (r.title.size() > kMaxRequestTitle) r.title.resize(kMaxRequestTitle);
        requests.push_back(std::move(r));
    }
    return requests;
}

void SaveSysexRequests(ProfileSection& section, const std::vector<SysexRequest>& requests) {
    // The count decides what a load reads: pairs left over from a longer list may remain in the
    // section, but lie beyond it.
    WriteProfileInt(section, "NumSysExec", static_cast<int32_t>(requests.size()));
    for (size_t i = 0; i < requests.size(); ++i) {
        section.WriteString(Key("Name%03u", i + 1), requests[i].title);
        section.WriteString(Key("Send%03u", i + 1), requests[i].hex);
    }
}

std::vector<uint8_t> RequestBytes(const SysexRequest& request) {
    std::vector<uint8_t> bytes(kMaxRequestBytes);
    // The vector starts at the full 128 bytes to give the parser room, then shrinks to the number
    // of bytes it reports.
    bytes.resize(ParseHexBytes(request.hex, bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace cx
