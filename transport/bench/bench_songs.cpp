/*
 * Builds two deterministic format 1 MIDI files in memory and writes each out in one go. Each song
 * picks a key pattern per track, NoteTrack turns it into events, and PutTrack adds the chunk
 * header once the body's size is known. No tempo event is written, so the standard's default of
 * 120 beats per minute applies: at 120 ticks a beat, 60 ticks last a quarter second.
 */
#include "transport/bench/bench_songs.h"

#include <cstdint>
#include <cstdio>

#include "song/vlq.h"

namespace cx {

namespace {

void Put(std::string& out, uint32_t value, int bytes) {
    // Most significant byte first, as MIDI files require: 120 in two bytes is 0x00 0x78.
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutVlq(std::string& out, uint32_t value) {
    // Five bytes hold any 32-bit value at seven bits a byte.
    uint8_t bytes[5];
    out.append(reinterpret_cast<const char*>(bytes), cx::PutVlq(bytes, value));
}

void PutTrack(std::string& file, const std::string& body) {
    file += "MTrk";
    Put(file, static_cast<uint32_t>(body.size()), 4);
    file += body;
}

bool WriteFile(const std::string& path, const std::string& file) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered data may only reach the disk then.
    return std::fclose(f) == 0 && written;
}

std::string Header(uint16_t tracks) {
    std::string file = "MThd";
    Put(file, 6, 4);
    Put(file, 1, 2);
    Put(file, tracks, 2);
    Put(file, 120, 2);
    return file;
}

// A track of one program and `count` notes of `length` ticks, one every `step` ticks, the n-th
// on key(n).
template <typename Key>
std::string NoteTrack(uint8_t channel, uint8_t program, uint32_t count, uint32_t step,
                      uint32_t length, uint8_t velocity, Key key) {
    std::string body;
    PutVlq(body, 0);
    body += {static_cast<char>(0xC0 | channel), static_cast<char>(program)};
    for (uint32_t n = 0; n < count; ++n) {
        // The gap runs from the last note-off, so onsets stay `step` apart: 10 + 50 = 60 in the
        // dense song. A length above step would wrap this unsigned difference.
        PutVlq(body, n == 0 ? 0 : step - length);
        body += {static_cast<char>(0x90 | channel), static_cast<char>(key(n)),
                 static_cast<char>(velocity)};
        PutVlq(body, length);
        body += {static_cast<char>(0x80 | channel), static_cast<char>(key(n)), 0};
    }
    body += {0, static_cast<char>(0xFF), 0x2F, 0};
    return body;
}

}  // namespace

bool WriteDenseSong(const std::string& path) {
    constexpr int kTracks = 64;
    constexpr uint32_t kEighths = 120;
    std::string file = Header(kTracks);
    for (int t = 0; t < kTracks; ++t) {
        const auto key = [t](uint32_t n) {
            // Keys stay within 36 to 83: track 3, note 10 gives 36 + 85 % 48 = 73.
            return 36 + (static_cast<uint32_t>(t) * 5 + n * 7) % 48;
        };
        PutTrack(file, NoteTrack(static_cast<uint8_t>(t % 16), static_cast<uint8_t>((t * 7) % 128),
                                 kEighths, 60, 50, 70, key));
    }
    return WriteFile(path, file);
}

bool WriteSparseSong(const std::string& path) {
    constexpr int kTracks = 4;
    constexpr uint32_t kBeats = 1200;
    constexpr uint8_t kPrograms[kTracks] = {0, 33, 48, 73};
    constexpr uint32_t kLowest[kTracks] = {60, 36, 55, 72};
    std::string file = Header(kTracks);
    for (int t = 0; t < kTracks; ++t) {
        // A slow walk through an octave, so the notes differ without piling up.
        const auto key = [t, &kLowest](uint32_t n) {
            // 5 and 12 share no factor, so all twelve notes come before a repeat; track 1 starts
            // 37, 42, 47, 40.
            return kLowest[t] + (n * 5 + static_cast<uint32_t>(t)) % 12;
        };
        PutTrack(file, NoteTrack(static_cast<uint8_t>(t), kPrograms[t], kBeats, 120, 100, 80, key));
    }
    return WriteFile(path, file);
}

}  // namespace cx
