/*
 * Checks what the core needs from its surroundings: printf-style texts, fatal errors, numbered
 * strings, the wait cursor, the progress meter and reading a number from a field. Where a test
 * makes a TestHost, the free functions reach it without being handed it, and the test reads back
 * what it recorded, such as host.meter or host.waitCursorOn. The host must therefore exist before
 * the first such call.
 */
#include "song/host.h"

#include <gtest/gtest.h>

#include "song/string_table.h"
#include "song/testing/test_host.h"

namespace cx {
namespace {

TEST(FormatPrintf, FillsConversionsLikePrintf) {
    struct Case {
        const char* format;
        // A conversion with no argument left stays in the text as written, and so does a lone % at
        // the end. -1 under %u gives 4294967295.
        std::initializer_list<MsgArg> args;
        const char* expected;
    };
    const Case cases[] = {
        {"Invalid running status byte: %02X", {0xF4}, "Invalid running status byte: F4"},
        {"Event time %ld < output time %ld", {10u, 20u}, "Event time 10 < output time 20"},
        {"Track %d is too big", {-3}, "Track -3 is too big"},
        {"%s%2d", {"C#", 5}, "C# 5"},
        {"%d.%d:%03d", {1, 2, 10}, "1.2:010"},
        {"%s%ld:%03ld", {"-", 1, 10}, "-1:010"},
        {"100%% done", {}, "100% done"},
        {"%-4s|%5s|%.2s", {"ab", "cd", "efgh"}, "ab  |   cd|ef"},
        {"%u %x %#x", {-1, 255, 255}, "4294967295 ff 0xff"},
        {"missing %d and %s", {7}, "missing 7 and %s"},
        {"trailing %", {}, "trailing %"},
        {"%c%c", {'O', 'K'}, "OK"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatPrintf(c.format, c.args), c.expected) << c.format;
}

TEST(FatalError, EndsThroughTheHost) {
    TestHost host;
    EXPECT_THROW(FatalError("Internal Error: %s", {"test"}), FatalErrorRaised);
}

TEST(StringTable, HoldsTheNumberedTextsAndNothingElse) {
    EXPECT_EQ(LoadProgramString(8041), LoadProgramString(8092));
    EXPECT_EQ(*LoadProgramString(8127), "Nothing was recorded.");
    EXPECT_FALSE(LoadProgramString(8002).has_value());
}

TEST(WaitCursor, NestsAndRestores) {
    TestHost host;
    {
        WaitCursor outer;
        {
            WaitCursor inner;
            EXPECT_TRUE(host.waitCursorShown);
        }
        EXPECT_TRUE(host.waitCursorShown);
    }
    EXPECT_FALSE(host.waitCursorShown);
    // Two nested cursors switch the host's on once; the end of the inner one leaves it shown.
    EXPECT_EQ(host.waitCursorOn, 1);
}

TEST(OperationProgress, SongPositionWaitsWhileAnOperationRuns) {
    TestHost host;
    ShowOperationProgress(5, 3, 0);  // total below position
    ShowOperationProgress(2, 0, 0);  // no total
    EXPECT_TRUE(host.meter.empty());

    ShowOperationProgress(0, 0, 0);  // meter follows the song position
    host.meter.clear();
    ShowOperationProgress(10, 100, 1);
    EXPECT_EQ(host.meter, (std::vector<std::string>{"range 100", "pos 10"}));

    host.meter.clear();
    ShowOperationProgress(1, 64, 0);    // an operation takes the meter
    ShowOperationProgress(20, 100, 1);  // saved, not shown
    // A total of 0xFFFF keeps the range already set, so just the position moves.
    ShowOperationProgress(2, 0xFFFF, 0);
    EXPECT_EQ(host.meter, (std::vector<std::string>{"range 64", "pos 1", "pos 2"}));

    host.meter.clear();
    // The zero position and total end the operation, and the song position saved meanwhile, 20 of
    // 100, is shown with its range.
    ShowOperationProgress(0, 0, 0);
    EXPECT_EQ(host.meter, (std::vector<std::string>{"range 100", "pos 20"}));
}

TEST(ReadIntInRange, ClampsWritesBackAndReports) {
    struct Case {
        const char* text;
        int32_t expected;
        const char* fieldAfter;
        bool reported;
    };
    const Case cases[] = {
        {"42", 42, "42", false},    {"  -7x", -7, "  -7x", false}, {"200", 127, "127", true},
        {"-500", -10, "-10", true}, {"abc", 0, "0", true},         {"", 0, "0", true},
    };
    for (const Case& c : cases) {
        TestField field(c.text);
        Report report;
        // Text without a number counts as 0 and is reported even though 0 is in range. The field
        // is rewritten just when a message is added, so "  -7x" keeps its spaces and its letter.
        EXPECT_EQ(ReadIntInRange(field, -10, 127, report), c.expected) << c.text;
        EXPECT_EQ(field.Text(), c.fieldAfter);
        if (c.reported) {
            EXPECT_EQ(report.Texts(),
                      std::vector<std::string>{"Value must be between -10 and 127"});
        } else {
            EXPECT_TRUE(report.Empty());
        }
    }
}

}  // namespace
}  // namespace cx
