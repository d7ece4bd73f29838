// The stored request messages: the defaults replace an empty list, and a list round-trips.
#include <gtest/gtest.h>

#include "files/profile_section.h"
#include "patches/sysex_requests.h"

namespace cx {
namespace {

TEST(SysexRequests, AnEmptyListBecomesTheDefaultsAndAListRoundTrips) {
    MemoryProfileSection section;
    section.WriteString("NumSysExec", "0");
    // This load also writes, which the next checks read back from the section.
    const std::vector<SysexRequest> defaults = LoadSysexRequests(section);
    ASSERT_EQ(defaults.size(), 22u);
    EXPECT_EQ(section.ReadString("NumSysExec", ""), "22");
    EXPECT_EQ(section.ReadString("Name001", ""), "MT-32 Patch Memory");
    EXPECT_EQ(section.ReadString("Send022", ""), "F000005B7F011100007800F7");
    // 26 hexadecimal digits make 13 bytes.
    EXPECT_EQ(RequestBytes(defaults[0]).size(), 13u);

    // One request is saved over 22, so a result of one shows that the stored count decides and not
    // the pairs present.
    SaveSysexRequests(section, {{"Mine", "F0 7E 7F 06 01 F7"}});
    const std::vector<SysexRequest> mine = LoadSysexRequests(section);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].title, "Mine");
    EXPECT_EQ(RequestBytes(mine[0]), (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
    // F0 is valid, yet one bad digit later in the text empties the whole result.
    EXPECT_TRUE(RequestBytes({"Bad", "F0 G1"}).empty());
}

}  // namespace
}  // namespace cx
