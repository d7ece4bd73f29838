// The librarian's buffer: .syx files in and out (and the ones refused), the filter, and the
// hexadecimal text of copy and paste. A failure never changes what the buffer holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/fixtures/fixture_files.h"
#include "patches/sysex_buffer.h"
#include "song/testing/temp_folder.h"

namespace cx {
namespace {

// Binary mode keeps bytes such as 0D 0A as they are, which a byte-for-byte comparison needs.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SyxFiles : public ::testing::Test {
  protected:
    scratch::TempFolder folder;
};

// A dump of the tree's fixtures, and the corpus's where it is.
TEST_F(SyxFiles, ADumpLoadsAndSavesByteForByte) {
    for (const std::string& dump : fixtures::CaseFiles("syx", "patch-memory.syx", "Carnaval.syx")) {
        SCOPED_TRACE(dump);
        SysexBuffer buffer(64);
        ASSERT_EQ(buffer.Load(dump), "");
        EXPECT_EQ(buffer.Length(), std::filesystem::file_size(dump));
        const std::string copy = folder.Path("copy.syx");
        ASSERT_EQ(buffer.Save(copy), "");
        EXPECT_EQ(ReadAll(copy), ReadAll(dump));
        // The temporary file beside the target must be gone after a save that succeeded.
        EXPECT_FALSE(std::filesystem::exists(copy + ".tmp"));
    }
}

// Whatever a file holds is loaded whole, as long as it fits; Filter then keeps the messages.
TEST_F(SyxFiles, AnyFileThatFitsLoadsWholeAndFilterCleansIt) {
    // The last case has 1 + 1022 + 1 = 1024 bytes, which fills the buffer to its last byte. Its
    // filtered text is left empty because it is not compared.
    const struct {
        std::string name, bytes, filtered;
    } cases[] = {
        {"junk first.syx", "SYX\x01\xF0\x41\x10\xF7", "F0 41 10 F7\r\n"},
        {"open end.syx", "\xF0\x01\x02", "F0 01 02\r\n"},
        {"text.syx", "hello", ""},
        {"empty.syx", "", ""},
        {"exactly 1K.syx", "\xF0" + std::string(1022, '\x01') + "\xF7", ""},
    };
    for (const auto& c : cases) {
        SysexBuffer buffer(1);
        // The buffer starts with other content, so a load that added to it or left it alone would
        // show, above all with the empty file.
        ASSERT_EQ(buffer.Paste("F0 7E F7"), "");
        EXPECT_EQ(buffer.Load(folder.Write(c.name, c.bytes)), "") << c.name;
        // This has to stop the test on a mismatch, since the comparison below reads that many
        // bytes from Data().
        ASSERT_EQ(buffer.Length(), c.bytes.size()) << c.name;
        // Both sides are compared as char. Where char is signed, F0 is -16 there but 240 as an
        // unsigned byte, and the two would differ.
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(),
                               reinterpret_cast<const char*>(buffer.Data())))
            << c.name;
        buffer.Filter();
        if (c.bytes.size() < 1024) {
            EXPECT_EQ(buffer.CopyText(), c.filtered) << c.name;
        }
    }
}

TEST_F(SyxFiles, AFileTooBigOrMissingIsRefused) {
    SysexBuffer buffer(1);
    ASSERT_EQ(buffer.Paste("F0 7E F7"), "");
    // 1 + 1023 + 1 = 1025 bytes, one more than the buffer holds.
    const std::string message =
        buffer.Load(folder.Write("big.syx", "\xF0" + std::string(1023, '\x01') + "\xF7"));
    EXPECT_NE(message.find("is too big to load."), std::string::npos) << message;
    EXPECT_NE(message.find("big.syx"), std::string::npos) << "the message names the file";
    EXPECT_EQ(buffer.CopyText(), "F0 7E F7\r\n");
    EXPECT_NE(buffer.Load(folder.Path("none.syx")).find("An error occured while opening"),
              std::string::npos);
    EXPECT_EQ(buffer.CopyText(), "F0 7E F7\r\n");
    // The folder does not exist, so the save fails at opening; the system's own error text follows
    // on a second line.
    EXPECT_EQ(buffer.Save(folder.Path("no/such/folder.syx")),
              "An error occured while writing the sysex file: " +
                  folder.Path("no/such/folder.syx") + "\nNo such file or directory");
}

TEST(SysexBuffer, FilterKeepsOnlySystemExclusiveMessages) {
    SysexBuffer buffer(1);
    // The F8 in front and the one inside the first message are dropped without ending that
    // message. 90 40 7F lies outside a message and goes. The status byte C0 cuts the second
    // message off, so F0 01 stays without an F7, and the 05 F7 after it belongs to nothing.
    ASSERT_EQ(buffer.Paste("F8 F0 41 F8 10 F7 90 40 7F F0 01 C0 05 F7"), "");
    buffer.Filter();
    EXPECT_EQ(buffer.CopyText(), "F0 41 10 F7 F0 01\r\n");
}

TEST(SysexBuffer, CopyWritesSixteenValuesALine) {
    SysexBuffer buffer(1);
    // Twenty values make a line of 16 and one of 4; a line ends in CRLF with no blank before it.
    ASSERT_EQ(buffer.Paste("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13"), "");
    EXPECT_EQ(buffer.CopyText(),
              "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n10 11 12 13\r\n");
    SysexBuffer empty(1);
    EXPECT_EQ(empty.CopyText(), "");
}

TEST(SysexBuffer, PasteStopsAtTheBufferAndRefusesIllegalText) {
    SysexBuffer buffer(1);
    // The G is harmless because it stands in a comment, which runs to the end of its line. Three
    // values on either line give 6.
    ASSERT_EQ(buffer.Paste("f0 41 10 ; a comment G\r\n16 11 f7"), "");
    EXPECT_EQ(buffer.Length(), 6u);
    // F0 and 41 are valid and come before the G, yet they must not reach the buffer.
    EXPECT_EQ(buffer.Paste("F0 41 G7"),
              "The data in the clipboard is invalid - an illegal character was seen while "
              "reading it.");
    EXPECT_EQ(buffer.Length(), 6u) << "an invalid paste keeps the buffer";
    std::string big;
    for (int i = 0; i < 1100; ++i) big += "7F ";
    // Too many values are not an error: 1100 are pasted, 1024 are kept and the result is still
    // empty.
    ASSERT_EQ(buffer.Paste(big), "");
    EXPECT_EQ(buffer.Length(), 1024u);
}

TEST(SysexBuffer, MessagesSplitAtEachF7WithTheTailLast) {
    // The pieces start at 0, 3, 6 and 9. The last one, 5 6, has no F7 and is returned as it is.
    const uint8_t data[] = {0xF0, 1, 0xF7, 0xF0, 2, 0xF7, 0xF0, 3, 0xF7, 5, 6};
    const std::vector<SysexPiece> pieces = SplitSysexMessages(data, sizeof data);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[2].offset, 6u);
    EXPECT_EQ(pieces[3].length, 2u);
}

}  // namespace
}  // namespace cx
