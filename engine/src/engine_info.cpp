/*
 * Describes the engine to a client as a fixed-layout block of little-endian fields: version,
 * limits, configuration text and the thru setting. The block is built in full locally, and then as
 * much as the caller asked for is copied out.
 */
#include "engine/src/engine_info.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/src/engine_state.h"
#include "engine/src/options.h"
#include "tonebus.h"

namespace tb {

namespace {

constexpr uint32_t kBuildDate = 19930819;
constexpr size_t kConfigOffset = 42;
constexpr size_t kConfigSize = 128;

// Stores the low byte first on any host: 1124 (0x0464) becomes 0x64, 0x04.
void Put16(std::array<uint8_t, kEngineInfoSize>& block, size_t at, uint16_t value) {
    block[at] = static_cast<uint8_t>(value);
    block[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::array<uint8_t, kEngineInfoSize>& block, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void WriteEngineInfo(uint8_t* buffer, uint16_t length) {
    std::array<uint8_t, kEngineInfoSize> block{};
    Put16(block, 0, kEngineInfoSize);
    Put16(block, 2, kEngineVersion);
    Put32(block, 4, kBuildDate);
    // A fixed tag that clients may compare, so it stays; it names no layer of this engine.
    std::memcpy(&block[8], "MME", 4);
    Put16(block, 20, static_cast<uint16_t>(ConfiguredPortCount()));
    Put16(block, 22, 1);
    Put16(block, 24, 1124);
    Put16(block, 26, TbMsgDeviceLost);
    Put16(block, 28, 49);
    Put16(block, 30, 0);
    for (size_t i = 0; i < 4; ++i) Put16(block, 32 + 2 * i, 1);
    Put16(block, 40, kOldestClient);
    const std::string config = BuildConfigString();
    // At most 127 bytes are copied into the zeroed field, so the text stays terminated. The field
    // covers offsets 42 to 169, just before the thru flag at 170.
    std::memcpy(&block[kConfigOffset], config.data(), std::min(config.size(), kConfigSize - 1));
    Put16(block, 170, Opt().thru.load(std::memory_order_relaxed) ? 1 : 0);
    std::memcpy(buffer, block.data(), std::min<size_t>(length, kEngineInfoSize));
}

}  // namespace tb
