// cxtool info: the song's format, timebase and a summary of every track, as the reader leaves
// them.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cxtool/cli_host.h"
#include "cxtool/command.h"
#include "files/smf_reader.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "song/song_text.h"

namespace {

// Reads one song and prints its header facts and a table with a row per track. Info takes
// --encoding out of a copy of the arguments, lets ParseArguments handle the rest, and has
// ReadSongOrReport fill both the song and the SmfFileInfo. Format and division come from that file
// info, the other figures from the song in memory. The helpers turn stored values into column
// text.
std::string ChannelSummary(const cx::Track& t) {
    switch (t.channelMode) {
        case cx::kSeveralChannels:
            return "several";
        case cx::kOneChannel:
        case cx::kUserChannel:
            // Stored channels count from 0, so a stored 9 prints as 10.
            return std::to_string(t.channel + 1);
        default:
            return "-";
    }
}

std::string DivisionText(const cx::SmfFileInfo& info) {
    if (!info.smpte) return std::to_string(info.division);
    // An SMPTE division holds the negated frame rate in its high byte and the ticks per frame in
    // its low byte. For 0xE728 the high byte 0xE7 is -25 as a signed byte, giving 25 frames, and
    // 0x28 gives 40 ticks.
    const int rate = -static_cast<int8_t>(info.division >> 8);
    return std::to_string(rate) + " frames/s x " + std::to_string(info.division & 0xFF) +
           " ticks (SMPTE)";
}

// --encoding=NAME forces the encoding song texts are shown in, as the TextEncoding option does.
bool TakeEncoding(std::vector<std::string>& args, cx::TextEncoding& encoding) {
    static constexpr std::string_view kFlag = "--encoding=";
    // The position of a name is the number passed to TextEncodingSetting, so the order matters,
    // and the list must reach index kLastTextEncoding.
    static const char* const kNames[] = {"auto", "utf-8", "windows-1252", "shift-jis"};
    // Stops at the end-of-options mark, so a file with such a name can still be given after it.
    for (auto a = args.begin(); a != args.end() && *a != cxtool::kEndOfOptions; ++a) {
        if (a->rfind(kFlag, 0) != 0) continue;
        const std::string name = a->substr(kFlag.size());
        // The name was copied out first because erase invalidates the iterator; both ways out of
        // here return without using it again. A second --encoding stays in args for
        // ParseArguments.
        args.erase(a);
        for (uint16_t i = 0; i <= cx::kLastTextEncoding; ++i)
            if (name == kNames[i]) {
                encoding = cx::TextEncodingSetting(i);
                return true;
            }
        return false;
    }
    return true;
}

// A song text as the windows show it, padded to `width` characters.
std::string ShownText(const std::string& bytes, cx::TextEncoding encoding, size_t width) {
    std::string shown = cx::SongTextToUtf8(bytes, encoding);
    size_t characters = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter
    // counts once. A printf width would count bytes and push the columns out of line. Longer text
    // is not cut.
    for (const char c : shown) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters < width) shown.append(width - characters, ' ');
    return shown;
}

int Info(const std::vector<std::string>& arguments) {
    bool strict = false;
    std::vector<std::string> args = arguments;
    std::vector<std::string> files;
    cx::TextEncoding encoding = cx::TextEncoding::Automatic;
    // The order of the tests matters: TakeEncoding must remove its option before ParseArguments
    // sees the list.
    if (!TakeEncoding(args, encoding) || !cxtool::ParseArguments(args, strict, files) ||
        files.size() != 1)
        return cxtool::kExitUsage;
    cxtool::CliHost host(strict);
    cx::SmfFileInfo info;
    auto song = cxtool::ReadSongOrReport(host, files[0], &info);
    if (!song) return cxtool::kExitFileError;
    const uint32_t length = cx::SongLength(*song);
    std::printf("file      %s\nformat    %u\ndivision  %s\ntimebase  %u\ntracks    %d\n",
                files[0].c_str(), info.format, DivisionText(info).c_str(), song->ticksPerBeat,
                song->trackCount);
    std::printf("waves     %zu\nlength    %u ticks (%s)\n", song->waves.size(), length,
                cx::FormatTime(*song, static_cast<int32_t>(length), true).c_str());
    std::printf("%-3s %-32s %4s %-8s %8s %10s %5s\n", "#", "name", "port", "channel", "events",
                "end", "flags");
    for (int i = 0; i < song->trackCount; ++i) {
        const cx::Track& t = song->tracks[i];
        std::printf("%-3d %s %4u %-8s %8u %10u  0x%02X\n", i,
                    ShownText(t.name, encoding, cx::kMaxTrackName).c_str(), t.port + 1u,
                    ChannelSummary(t).c_str(), t.eventCount, t.endTime, t.contentFlags);
    }
    return cxtool::kExitOk;
}

const cxtool::RegisterCommand kInfo(
    "info",
    "  info [--strict] [--encoding=auto|utf-8|windows-1252|shift-jis] FILE\n"
    "                format, division, timebase, length and a summary of every track: name\n"
    "                (in UTF-8: a name that is valid UTF-8 as it is, any other as Windows-1252,\n"
    "                unless --encoding says how the song's texts are encoded),\n"
    "                port (from 1), channel (from 1, \"several\" or \"-\"), events, end time in\n"
    "                ticks and content flags (01 text, 02 tempo or time signature, 04 system\n"
    "                exclusive, 08 channel messages, 10 program-specific, 20 WAVE).\n"
    "                Messages go to stderr; questions are answered OK or Yes (go on and keep\n"
    "                what can be kept), with --strict Cancel or No\n",
    Info);

}  // namespace
