// cxtool info: the song's format, timebase and a summary of every track.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "song/codec.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"

#include "cxtool/command.h"

namespace {

uint32_t BigEndian(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

struct SongFileInfo {
    uint16_t format = 0;
    uint16_t announcedTracks = 0;
    uint16_t division = 0;
};

// Splits a Standard MIDI File into its track chunks and loads them into the song. The full
// reader with its questions and repairs replaces this.
bool LoadChunks(const std::vector<uint8_t>& file, cx::Song& song, SongFileInfo& info) {
    if (file.size() < 14 || std::memcmp(file.data(), "MThd", 4) != 0) {
        std::fprintf(stderr, "This file does not start with a valid MIDI file header.\n");
        return false;
    }
    const uint32_t headerLength = BigEndian(&file[4], 4);
    if (headerLength < 6 || headerLength > file.size() - 8) {
        std::fprintf(stderr, "The MIDI file header is too short.  This MIDI file is not usable.\n");
        return false;
    }
    info.format = static_cast<uint16_t>(BigEndian(&file[8], 2));
    info.announcedTracks = static_cast<uint16_t>(BigEndian(&file[10], 2));
    info.division = static_cast<uint16_t>(BigEndian(&file[12], 2));
    if (info.division == 0 || (info.division & 0x8000) != 0) {
        std::fprintf(stderr, "Unsupported timebase %u.\n", info.division);
        return false;
    }
    song.ticksPerBeat = info.division;
    size_t pos = 8 + headerLength;
    int slot = 0;
    while (slot < cx::kMaxTracks && slot < info.announcedTracks && file.size() - pos >= 8) {
        const uint32_t length = BigEndian(&file[pos + 4], 4);
        const bool isTrack = std::memcmp(&file[pos], "MTrk", 4) == 0;
        pos += 8;
        const size_t available = std::min<size_t>(length, file.size() - pos);
        if (isTrack) {
            cx::Track& t = song.tracks[slot];
            t.packed.emplace(file.begin() + static_cast<std::ptrdiff_t>(pos),
                             file.begin() + static_cast<std::ptrdiff_t>(pos + available));
            song.trackCount = slot + 1;
            if (cx::ExpandTrack(song, slot) != 0)
                std::fprintf(stderr, "Track %d is too big for Cantabrix to handle.\n", slot);
            ++slot;
        }
        pos += available;
    }
    return true;
}

std::string ChannelSummary(const cx::Track& t) {
    switch (t.channelMode) {
        case cx::kSeveralChannels: return "several";
        case cx::kOneChannel:
        case cx::kUserChannel: return std::to_string(t.channel + 1);
        default: return "-";
    }
}

int Info(const std::vector<std::string>& args) {
    if (args.size() != 1) return cxtool::kExitUsage;
    const char* path = args[0].c_str();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "An error occured opening the file: %s\n", path);
        return 1;
    }
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto song = std::make_unique<cx::Song>();
    SongFileInfo info;
    if (!LoadChunks(file, *song, info)) return 1;
    std::printf("file      %s\nformat    %u\ntimebase  %u\ntracks    %d\nlength    %u ticks (%s)\n", path,
                info.format, song->ticksPerBeat, song->trackCount, cx::SongLength(*song),
                cx::FormatTime(*song, static_cast<int32_t>(cx::SongLength(*song)), true).c_str());
    std::printf("%-3s %-32s %4s %-8s %8s %10s %5s\n", "#", "name", "port", "channel", "events", "end",
                "flags");
    for (int i = 0; i < song->trackCount; ++i) {
        const cx::Track& t = song->tracks[i];
        std::printf("%-3d %-32s %4u %-8s %8u %10u  0x%02X\n", i, t.name.c_str(), t.port + 1u,
                    ChannelSummary(t).c_str(), t.eventCount, t.endTime, t.contentFlags);
    }
    return 0;
}

const cxtool::RegisterCommand kInfo(
    "info", "  info FILE     format, timebase, length and a summary of every track: name, port,\n"
            "                channel, events, end time and content flags\n",
    Info);

}  // namespace
