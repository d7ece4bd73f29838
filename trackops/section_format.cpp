/*
 * Turns section headers and blocks into little-endian bytes and back. The writers fill fixed
 * offsets in a buffer the caller has already sized, while ReadSectionImage walks the bytes front
 * to back with one cursor that passes block header and stream in turn. The blocks it returns point
 * into the caller's bytes, so those must outlive the image.
 */
#include "trackops/section_format.h"

#include <algorithm>
#include <cstring>

namespace cx {

namespace {

constexpr char kHeaderTag[4] = {'C', 'X', ' ', 'H'};
constexpr char kBlockTag[4] = {'C', 'X', ' ', 'T'};

void Put(std::vector<uint8_t>& out, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Widening a byte to 32 bits before the shift keeps 0x80 and above out of an int's sign bit when
// the shift is 24.
uint32_t Get(const uint8_t* p, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= uint32_t{p[i]} << (8 * i);
    return value;
}

}  // namespace

void WriteSectionHeader(std::vector<uint8_t>& out, const SectionHeader& header) {
    std::memcpy(out.data(), kHeaderTag, 4);
    Put(out, 4, header.blockCount, 2);
    Put(out, 6, header.timebase, 2);
    Put(out, 8, header.length, 4);
    Put(out, 12, header.instance, 2);
    Put(out, 14, header.waveCount, 2);
}

void WriteSectionBlockHeader(std::vector<uint8_t>& out, size_t offset, uint32_t streamLength,
                             uint32_t eventCount) {
    std::memcpy(out.data() + offset, kBlockTag, 4);
    Put(out, offset + 4, streamLength, 4);
    Put(out, offset + 8, eventCount, 4);
}

std::optional<SectionImage> ReadSectionImage(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kSectionHeaderSize || std::memcmp(data, kHeaderTag, 4) != 0)
        return std::nullopt;
    SectionImage image;
    SectionHeader& h = image.header;
    h.blockCount = static_cast<uint16_t>(Get(data + 4, 2));
    h.timebase = static_cast<uint16_t>(Get(data + 6, 2));
    h.length = Get(data + 8, 4);
    h.instance = static_cast<uint16_t>(Get(data + 12, 2));
    h.waveCount = static_cast<uint16_t>(Get(data + 14, 2));
    if (h.timebase == 0) return std::nullopt;

    size_t at = kSectionHeaderSize;
    for (uint16_t i = 0; i < h.blockCount; ++i) {
        // The cursor never passes size, because both advances are checked first, so this unsigned
        // subtraction cannot wrap. With 40 bytes and a first stream of 12 the cursor goes 16, 28,
        // 40; a second counted block then finds 0 bytes left and the image is refused.
        if (size - at < kSectionBlockHeaderSize || std::memcmp(data + at, kBlockTag, 4) != 0)
            return std::nullopt;
        SectionBlock block;
        block.streamLength = Get(data + at + 4, 4);
        // From here on the event count, at offset 8 of the 12-byte block header, is reached as at
        // - 4.
        at += kSectionBlockHeaderSize;
        if (block.streamLength > size - at) return std::nullopt;
        // Every event takes bytes of the stream, so a larger count is a damaged image; capping
        // it keeps such an image from reserving room it can never fill.
        block.eventCount = std::min(Get(data + at - 4, 4), block.streamLength);
        block.stream = data + at;
        at += block.streamLength;
        image.blocks.push_back(block);
    }
    return image;
}

}  // namespace cx
