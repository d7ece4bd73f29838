// The librarian's transfers through the engine's loopback device: a dump received byte
// for byte after its request went out, what a silent or overflowing device leaves in the
// buffer, a buffer sent message by message with the pause between them, and a send that gets
// no timer.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/fixtures/fixture_files.h"
#include "transport/sysex_transfer.h"
#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers assert that the
// dump is not empty before they compare anything with it.
std::vector<uint8_t> ReadDump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The loopback input hands over one message at a time, as a device's driver does.
void FeedDump(const std::vector<uint8_t>& dump) {
    // Each piece is an offset and a length into the dump, so the bytes are fed from the caller's
    // vector in their file order.
    for (const SysexPiece& m : SplitSysexMessages(dump.data(), dump.size()))
        TestExports().LoopbackFeedLong(dump.data() + m.offset, m.length);
}

// The message at this index among the long ones sent on an output. The 64 KB vector is cut to the
// count the loopback returns, and the tests read an empty result as "not sent yet".
std::vector<uint8_t> LongData(int16_t output, size_t index) {
    std::vector<uint8_t> bytes(1 << 16);
    bytes.resize(TestExports().LoopbackLongData(output, index, bytes.data(), bytes.size()));
    return bytes;
}

using Librarian = TransportTest;

TEST_F(Librarian, ADumpAskedForArrivesByteForByte) {
    for (const std::string& file :
         cx::fixtures::CaseFiles("syx", "patch-memory.syx", "Carnaval.syx")) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> dump = ReadDump(file);
        ASSERT_FALSE(dump.empty());
        SysexBuffer buffer(64);
        SysexTransfer transfer(*transport, engine);
        const std::vector<uint8_t> request = Hex("F0 41 10 16 11 05 00 00 03 00 00 78 F7");
        // StartReceive and the other transfer calls return an empty string for success and the
        // error text otherwise. The request must be out when the call returns, since it is looked
        // up before the clock moves.
        ASSERT_EQ(transfer.StartReceive(buffer, 0, request), "");
        EXPECT_TRUE(transfer.Receiving());
        EXPECT_EQ(LongData(0, 0), request);
        FeedDump(dump);
        Advance(10);
        EXPECT_EQ(transfer.ReceivedBytes(), dump.size());
        std::string status;
        EXPECT_EQ(transfer.StopReceive(&status), "");
        EXPECT_EQ(status, std::to_string(dump.size()) + " bytes in buffer");
        // The buffer is compared only after StopReceive; until then the test asks the transfer
        // alone for its count.
        ASSERT_EQ(buffer.Length(), dump.size());
        EXPECT_TRUE(std::equal(dump.begin(), dump.end(), buffer.Data()));
        EXPECT_TRUE(transport->EngineClaimed());
    }
}

TEST_F(Librarian, SilenceOrADumpTooBigLeavesTheBufferAsItWas) {
    for (const std::string& file : cx::fixtures::CaseFiles("syx", "big-dump.syx", "29_layer.syx")) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> dump = ReadDump(file);
        ASSERT_FALSE(dump.empty());
        SysexBuffer buffer(1);  // 1 K: the 8383-byte dump cannot fit
        // Known contents, so that both failed receives below can show they left them untouched.
        ASSERT_EQ(buffer.Paste("F0 01 02 F7"), "");
        SysexTransfer transfer(*transport, engine);

        // With an empty request the transfer only listens. Nothing is fed, so this receive ends
        // without a byte.
        ASSERT_EQ(transfer.StartReceive(buffer, 0, {}), "");
        Advance(500);
        EXPECT_EQ(transfer.StopReceive(), "Nothing was received; the buffer is as it was.");
        EXPECT_EQ(buffer.CopyText(), "F0 01 02 F7\r\n");

        // The same transfer object must be able to start again after a receive that got nothing.
        ASSERT_EQ(transfer.StartReceive(buffer, 0, {}), "");
        FeedDump(dump);
        Advance(10);
        EXPECT_EQ(transfer.ReceiveStatus(), "Buffer Full!");
        EXPECT_NE(transfer.StopReceive().find("did not fit in the 1K buffer"), std::string::npos);
        EXPECT_EQ(buffer.CopyText(), "F0 01 02 F7\r\n");
    }
}

// A dump of `total` bytes in messages of at most 200: F0 7D, counting data bytes, F7.
std::vector<uint8_t> MadeDump(size_t total) {
    std::vector<uint8_t> dump;
    while (dump.size() < total) {
        // The last message takes what is left: 1025 bytes become five messages of 200 and one of
        // 25. Data bytes are masked to 7 bits so that none can pass for a status byte such as F0
        // or F7.
        const size_t length = std::min<size_t>(200, total - dump.size());
        dump.push_back(0xF0);
        for (size_t i = 1; i + 1 < length; ++i)
            dump.push_back(i == 1 ? 0x7D : static_cast<uint8_t>((dump.size() + i) & 0x7F));
        // A remainder of one byte is a lone F0, with no room for the closing F7; the total must
        // come out exact.
        if (length > 1) dump.push_back(0xF7);
    }
    return dump;
}

// A dump as big as the buffer fits in it; one byte more does not.
TEST_F(Librarian, ADumpOfExactlyTheBuffersSizeIsKept) {
    // One byte under, exactly at and one byte over the 1024 bytes of a 1K buffer.
    for (const size_t size : {size_t{1023}, size_t{1024}, size_t{1025}}) {
        SysexBuffer buffer(1);
        ASSERT_EQ(buffer.Paste("F0 01 02 F7"), "");
        SysexTransfer transfer(*transport, engine);
        ASSERT_EQ(transfer.StartReceive(buffer, 0, {}), "");
        const std::vector<uint8_t> dump = MadeDump(size);
        FeedDump(dump);
        Advance(10);
        // The status already says full at exactly 1024 bytes, although that dump is kept. Only the
        // result of StopReceive tells a full buffer from an overflow.
        EXPECT_EQ(transfer.ReceiveStatus(),
                  size >= 1024 ? "Buffer Full!" : std::to_string(size) + " bytes in buffer")
            << size;
        const std::string refusal = transfer.StopReceive();
        if (size > 1024) {
            EXPECT_NE(refusal.find("did not fit in the 1K buffer"), std::string::npos);
            EXPECT_EQ(buffer.CopyText(), "F0 01 02 F7\r\n");
            continue;
        }
        EXPECT_EQ(refusal, "") << size;
        ASSERT_EQ(buffer.Length(), size);
        EXPECT_TRUE(std::equal(dump.begin(), dump.end(), buffer.Data())) << size;
    }
}

TEST_F(Librarian, SendingPausesBetweenMessagesAndSendsTheTailLast) {
    SysexBuffer buffer(1);
    // Three complete messages of 3, 4 and 5 bytes and an unterminated tail of 2, which make the 14
    // bytes in the statuses.
    ASSERT_EQ(buffer.Paste("F0 01 F7 F0 02 02 F7 F0 03 03 03 F7 F0 04"), "");
    SysexTransfer transfer(*transport, engine);
    std::vector<std::string> statuses;
    int ended = 0;
    transfer.onStatus = [&](const std::string& s) { statuses.push_back(s); };
    transfer.onSendEnded = [&](const std::string& error) {
        EXPECT_EQ(error, "");
        ++ended;
    };
    // Output 1 with a pause of 20 ms. The first message goes out inside the call, before any time
    // passes.
    ASSERT_EQ(transfer.StartSend(buffer, 1, 20), "");
    EXPECT_EQ(LongData(1, 0), Hex("F0 01 F7"));
    // Stepping 19 ms and then 1 pins the pause to the millisecond: a message sent early fails the
    // first check, one sent late the second.
    Advance(19);
    EXPECT_TRUE(LongData(1, 1).empty()) << "the second waits for the pause";
    Advance(1);
    EXPECT_EQ(LongData(1, 1), Hex("F0 02 02 F7"));
    Advance(19);
    EXPECT_TRUE(LongData(1, 2).empty());
    Advance(1);
    EXPECT_EQ(LongData(1, 2), Hex("F0 03 03 03 F7"));
    Advance(20);
    EXPECT_EQ(LongData(1, 3), Hex("F0 04"));
    // The send ends together with the tail, without a further pause, and reports its end once.
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(transfer.Sending());
    // The counts are running totals after each message: 3, 3 + 4, 7 + 5 and 12 + 2.
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"0 bytes sent", "3 of 14 bytes sent", "7 of 14 bytes sent",
                                        "12 of 14 bytes sent", "14 of 14 bytes sent"}));
    EXPECT_TRUE(transport->EngineClaimed());
}

TEST_F(Librarian, AStoppedSendIgnoresItsLastPauseAndASendWithoutATimerEnds) {
    SysexBuffer buffer(1);
    ASSERT_EQ(buffer.Paste("F0 01 F7 F0 02 F7"), "");
    SysexTransfer transfer(*transport, engine);
    ASSERT_EQ(transfer.StartSend(buffer, 1, 5), "");
    // Stopped during the 5 ms pause after the first message. The clock then runs past the end of
    // that pause, and the second message must still not appear.
    transfer.StopSend();
    Advance(10);
    EXPECT_TRUE(LongData(1, 1).empty());

    // Every one of the engine's timers taken.
    while (engine.StartTimer(transport->Window(), 100) != 0) {
    }
    std::string error;
    transfer.onSendEnded = [&](const std::string& e) { error = e; };
    // StartSend itself succeeds here; the missing timer is reported through onSendEnded before the
    // call returns, as the error is read without advancing the clock. Even a pause of 0 needs a
    // timer.
    ASSERT_EQ(transfer.StartSend(buffer, 1, 0), "");
    EXPECT_EQ(error, "A timer could not be obtained for the send operation.");
    EXPECT_FALSE(transfer.Sending());
    Advance(100);  // the timers run out with nobody waiting for them
}

}  // namespace
}  // namespace cx::transport_test
