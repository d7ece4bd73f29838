#pragma once
// The information block MIDIVERSION copies out.

#include <cstdint>

namespace tb {

constexpr uint16_t kEngineVersion = 0x0241;
constexpr uint16_t kOldestClient = 0x020A;
constexpr int kEngineInfoSize = 172;

// Writes the first min(length, 172) bytes of the block, little-endian, byte by byte.
void WriteEngineInfo(uint8_t* buffer, uint16_t length);

}  // namespace tb
