// Binding the engine: the information block the sequencer accepts, and the refusal (message
// 8089) of a library that is missing, lacks exports or is too old.
#include <array>

#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

// Takes the real engine's information block, changes one word at a time and checks the verdict of
// EngineInfoAcceptable, then binds libraries by path and by default. On a failed bind, BindEngine
// leaves in a string what EngineRefusal needs to build the message, and the tests compare that
// text with the two constants around the folder.
const std::string kRefusalStart =
    "An incompatible version of libtonebus.so has been loaded.  Please ensure there is only one "
    "copy of this file in the ";
const std::string kRefusalEnd = " directory, and nowhere else.";

struct InfoCase {
    const char* name;
    // A byte offset; the byte after it is written too, so it must stay below the block's size less
    // one.
    size_t at;  // the 16-bit word changed
    uint16_t value;
    bool accepted;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in failures instead
// of its raw bytes.
void PrintTo(const InfoCase& c, std::ostream* out) {
    *out << c.name;
}

class EngineInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(EngineInfo, IsCheckedBeforeTheEngineIsUsed) {
    std::array<uint8_t, TbEngineInfoSize> info{};
    RealEngine().ReadInfo(info.data(), static_cast<uint16_t>(info.size()));
    // The untouched block must pass first, or a case expecting a refusal could succeed for another
    // reason than its changed word.
    ASSERT_TRUE(EngineInfoAcceptable(info.data(), info.size()));
    const InfoCase& c = GetParam();
    // Low byte first: 0x0240 at offset 2 stores 0x40 in byte 2 and 0x02 in byte 3.
    info[c.at] = static_cast<uint8_t>(c.value);
    info[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
    EXPECT_EQ(EngineInfoAcceptable(info.data(), info.size()), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineInfo,
                         ::testing::Values(InfoCase{"Version240", 2, 0x0240, false},
                                           InfoCase{"Version300", 2, 0x0300, true},
                                           InfoCase{"ServesOnlyNewerClients", 40, 0x0242, false},
                                           InfoCase{"ServesOlderClients", 40, 0x0100, true},
                                           InfoCase{"MessagesFromTooHigh", 24, 1125, false},
                                           InfoCase{"MessagesToTooLow", 26, 1137, false},
                                           InfoCase{"MessagesBeyond", 26, 1200, true},
                                           InfoCase{"TooFewTrackCommands", 28, 48, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(EngineInfo, AShortBlockIsRefused) {
    std::array<uint8_t, TbEngineInfoSize> info{};
    RealEngine().ReadInfo(info.data(), static_cast<uint16_t>(info.size()));
    // The contents are the engine's own; only the length passed is one short, so the length alone
    // decides.
    EXPECT_FALSE(EngineInfoAcceptable(info.data(), info.size() - 1));
}

TEST(Binding, AMissingLibraryIsRefusedWithTheFolderItWasLookedFor) {
    std::string refused;
    EXPECT_EQ(BindEngine("/nonexistent/folder/libtonebus.so", &refused), nullptr);
    EXPECT_EQ(EngineRefusal(refused).Text(), kRefusalStart + "/nonexistent/folder" + kRefusalEnd);
}

TEST(Binding, ALibraryWithoutTheExportsIsRefused) {
    std::string refused;
    // A real library that loads by its bare name, so the refusal comes from the exports. Its
    // folder differs between systems, hence the looser checks below; neither constant contains a
    // slash, so one found must come from the folder.
    EXPECT_EQ(BindEngine("libm.so.6", &refused), nullptr);
    const std::string text = EngineRefusal(refused).Text();
    EXPECT_EQ(text.rfind(kRefusalStart, 0), 0u) << text;
    EXPECT_NE(text.find("/"), std::string::npos) << text;  // the folder libm came from
}

TEST(Binding, TheEngineOfThisBuildIsFoundWithoutAPathAndBindsEveryExport) {
    std::string refused;
    const std::unique_ptr<EngineBinding> binding = BindEngine({}, &refused);
    ASSERT_NE(binding, nullptr) << EngineRefusal(refused).Text();
    const EngineApi& api = binding->Api();
// Expands once per entry of the export list, so an export added there is checked here too.
#define CX_TEST_BOUND(name) \
    EXPECT_NE(reinterpret_cast<const void*>(api.exports.name), nullptr) << #name;
    CX_ENGINE_EXPORTS(CX_TEST_BOUND)
#undef CX_TEST_BOUND
    // The same library as the tests': one engine in the process.
    EXPECT_EQ(reinterpret_cast<const void*>(api.exports.X40),
              reinterpret_cast<const void*>(RealEngine().exports.X40));
    EXPECT_TRUE(refused.empty());
}

}  // namespace
}  // namespace cx::transport_test
