#pragma once
// Small helpers of the Standard MIDI File tests: byte fixtures written as hex text, files built
// from track bodies, and a scratch folder.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_source.h"
#include "files/smf_reader.h"
#include "files/song_dump.h"
#include "song/song.h"

namespace cx::testing {

// "4D 54 68 64" and "4D546864" both give the four bytes; anything but hex digits separates.
inline std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        const int v =
            std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

inline void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline std::vector<uint8_t> Chunk(const char* tag, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(tag, tag + 4);
    AppendBigEndian(out, static_cast<uint32_t>(body.size()), 4);
    Append(out, body);
    return out;
}

// A complete file: the header, then one track chunk per body (hex text). The track count of
// the header is the number of bodies unless given.
inline std::vector<uint8_t> Smf(uint16_t format, uint16_t division,
                                const std::vector<std::string>& tracks, int announced = -1) {
    std::vector<uint8_t> header;
    AppendBigEndian(header, format, 2);
    AppendBigEndian(header, static_cast<uint32_t>(announced < 0 ? tracks.size() : announced), 2);
    AppendBigEndian(header, division, 2);
    std::vector<uint8_t> out = Chunk("MThd", header);
    for (const std::string& t : tracks) Append(out, Chunk("MTrk", Hex(t)));
    return out;
}

// FF 7F 06 00 00 5B 10 nn nn: a WAVE event.
inline std::string WaveEvent(int number) {
    char hex[64];
    std::snprintf(hex, sizeof hex, "FF 7F 06 00 00 5B 10 %02X 00", number);
    return hex;
}

// A wave track with the given waves, each a name and whether it has a fact chunk.
inline std::vector<uint8_t> WaveTrack(const std::vector<std::pair<std::string, bool>>& waves,
                                      bool cut = false) {
    std::vector<uint8_t> body;
    uint16_t number = 0;
    for (const auto& [name, fact] : waves) {
        // PCM, 1 channel, 8000 samples and bytes per second, 8 bits.
        const auto format = Hex("0100 0100 401F0000 401F0000 0100 0800");
        Append(body, Hex("00 FF 7F 52 00 00 5B 12"));  // 66 + 16 bytes
        std::vector<uint8_t> field(60, 0);
        std::copy(name.begin(), name.end(), field.begin());
        Append(body, field);
        body.push_back(static_cast<uint8_t>(number++));
        body.push_back(0);
        Append(body, format);
        if (fact) Append(body, Hex("00 FF 7F 08 00 00 5B 14  A0 0F 00 00"));
        Append(body, Hex("00 FF 7F 08 00 00 5B 13  80 81 82 83"));
    }
    if (cut)
        body.resize(body.size() - 3);
    else
        Append(body, Hex("00 FF 2F 00"));
    return Chunk("MTrk", body);
}

// Reads an image as a new song (slot 0, not clipboard); the result of ReadTracks.
inline int ReadNew(Song& song, const std::vector<uint8_t>& bytes, SmfFileInfo* info = nullptr) {
    ByteSource source(bytes);
    return ReadTracks(song, source, 0, false, info);
}

inline std::unique_ptr<Song> NewSongPtr() {
    auto song = std::make_unique<Song>();
    NewSong(*song);
    return song;
}

inline std::string Dump(Song& song) {
    std::string out;
    DumpSong(song, out);
    return out;
}

// The event lines of one track in the dump, without the track index.
inline std::vector<std::string> EventLines(Song& song, int track) {
    std::vector<std::string> lines;
    const std::string prefix = std::to_string(track) + "\t";
    const std::string all = Dump(song);
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find('\n', start);
        const std::string line = all.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return lines;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// What the independent reader (python3-mido) says about saved files against the files they were
// read from: scripts/smf_round_trip_check.py over the pairs. `status` is its exit status (0 all
// match, 1 some differ, 77 mido is missing); `lines` one per pair, "ok", "fail" or "skip", the
// original's name and what differs.
struct MidoVerdict {
    int status = -1;
    std::vector<std::string> lines;
};

inline MidoVerdict MidoRoundTrip(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string command = "/usr/bin/python3 '" CX_SCRIPTS_DIR "/smf_round_trip_check.py'";
    for (const auto& [original, saved] : pairs) command += " '" + original + "' '" + saved + "'";
    command += " 2>&1";
    MidoVerdict verdict;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return verdict;
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    verdict.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        verdict.lines.push_back(output.substr(start, end - start));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return verdict;
}

// A fresh folder under the system's temporary folder, removed with its contents.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "cx-smf-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::string path_;
};

}  // namespace cx::testing
