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

namespace {

std::string ChannelSummary(const cx::Track& t) {
    switch (t.channelMode) {
        case cx::kSeveralChannels:
            return "several";
        case cx::kOneChannel:
        case cx::kUserChannel:
            return std::to_string(t.channel + 1);
        default:
            return "-";
    }
}

std::string DivisionText(const cx::SmfFileInfo& info) {
    if (!info.smpte) return std::to_string(info.division);
    const int rate = -static_cast<int8_t>(info.division >> 8);
    return std::to_string(rate) + " frames/s x " + std::to_string(info.division & 0xFF) +
           " ticks (SMPTE)";
}

int Info(const std::vector<std::string>& args) {
    bool strict = false;
    std::vector<std::string> files;
    if (!cxtool::ParseArguments(args, strict, files) || files.size() != 1)
        return cxtool::kExitUsage;
    cxtool::CliHost host(strict);
    cx::SmfFileInfo info;
    auto song = cxtool::ReadSongOrReport(files[0], &info);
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
        std::printf("%-3d %-32s %4u %-8s %8u %10u  0x%02X\n", i, t.name.c_str(), t.port + 1u,
                    ChannelSummary(t).c_str(), t.eventCount, t.endTime, t.contentFlags);
    }
    return cxtool::kExitOk;
}

const cxtool::RegisterCommand kInfo(
    "info",
    "  info [--strict] FILE\n"
    "                format, division, timebase, length and a summary of every track: name,\n"
    "                port (from 1), channel (from 1, \"several\" or \"-\"), events, end time in\n"
    "                ticks and content flags (01 text, 02 tempo or time signature, 04 system\n"
    "                exclusive, 08 channel messages, 10 program-specific, 20 WAVE).\n"
    "                Messages go to stderr; questions are answered OK or Yes (go on and keep\n"
    "                what can be kept), with --strict Cancel or No\n",
    Info);

}  // namespace
