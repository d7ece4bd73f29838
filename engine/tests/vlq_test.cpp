// The variable-length numbers of a record take: every width, including the five bytes a delta
// clamped to 32 bits needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/src/vlq.h"

namespace {

struct VlqCase {
    uint32_t value;
    std::vector<uint8_t> bytes;
};

TEST(Vlq, WritesTheShortestFormOfEveryWidth) {
    const VlqCase cases[] = {
        {0x00000000, {0x00}},
        {0x0000007F, {0x7F}},
        {0x00000080, {0x81, 0x00}},
        {0x00003FFF, {0xFF, 0x7F}},
        {0x00004000, {0x81, 0x80, 0x00}},
        {0x001FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x00200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x81, 0x80, 0x80, 0x80, 0x00}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const VlqCase& c : cases) {
        uint8_t out[tb::kMaxVlqBytes + 1] = {};
        out[c.bytes.size()] = 0xAA;  // nothing is written past the number
        const size_t n = tb::PutVlq(out, c.value);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << std::hex << c.value;
        EXPECT_EQ(out[c.bytes.size()], 0xAA) << std::hex << c.value;
    }
}

}  // namespace
