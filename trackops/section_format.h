#pragma once
// The "Cantabrix Section" clipboard image: a 16-byte header and one block per track, each a
// 12-byte block header and a PackedStream piece; numbers little-endian. The image may come
// from another running copy of the program through the system clipboard, so the reader
// checks every length against the bytes it has before anything is pasted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace cx {

inline constexpr size_t kSectionHeaderSize = 16;
inline constexpr size_t kSectionBlockHeaderSize = 12;

struct SectionHeader {
    uint16_t blockCount = 0;
    uint16_t timebase = 0;   // ticks per beat of the song it came from
    uint32_t length = 0;     // ticks the section spans in that song; 0 for a selection
    uint16_t instance = 0;   // the running program that made it
    uint16_t waveCount = 0;  // waves of that song when it was copied
};

struct SectionBlock {
    uint32_t eventCount = 0;  // room to reserve; never more than the stream has bytes
    const uint8_t* stream = nullptr;
    uint32_t streamLength = 0;
};

struct SectionImage {
    SectionHeader header;
    std::vector<SectionBlock> blocks;  // header.blockCount of them, pointing into the image
};

// Puts the header at the start of `out`, which holds at least kSectionHeaderSize bytes.
void WriteSectionHeader(std::vector<uint8_t>& out, const SectionHeader& header);
// Puts a block header at `offset`, which leaves kSectionBlockHeaderSize bytes.
void WriteSectionBlockHeader(std::vector<uint8_t>& out, size_t offset, uint32_t streamLength,
                             uint32_t eventCount);

// The header and the blocks of an image; nothing when a tag is wrong, the timebase is 0, a
// block runs past the end or the image holds fewer blocks than its header counts. Bytes
// after the last block are ignored, as a clipboard may round a block up.
std::optional<SectionImage> ReadSectionImage(const uint8_t* data, size_t size);

}  // namespace cx
