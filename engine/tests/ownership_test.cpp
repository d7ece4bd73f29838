// Ownership by task, the last error and its texts, and the information block.
#include <thread>

#include "engine_test_support.h"

namespace tbtest {
namespace {

// Runs `body` on a thread of its own: another task, as far as the engine is concerned.
template <class F>
void InOtherTask(F&& body) {
    // Engine calls in `body` run under this thread's identity, not the test's.
    std::thread other(std::forward<F>(body));
    // Joining before returning lets bodies capture locals by reference: they outlive the thread,
    // and what it wrote can be read afterwards without a lock.
    other.join();
}

class Ownership : public EngineTest {};

TEST_F(Ownership, AnotherTaskGetsCode5WhileOwnedAnd4AfterRelease) {
    ASSERT_EQ(AddTrack("00 90 3C 40 78 80 3C 00", 0), 1);
    // -1 differs from both codes expected here, 5 and 4, so a value never filled in fails the
    // check.
    int16_t whileOwned = -1;
    std::string text;
    InOtherTask([&] {
        EXPECT_EQ(X45(), 0);
        text = LastErrorText(&whileOwned);
    });
    EXPECT_EQ(whileOwned, 5);
    EXPECT_EQ(text, "This program does not have the MIDI device");
    // Nothing changed: the owner still has its track and is idle.
    EXPECT_EQ(X27(), 1);
    EXPECT_EQ(window.Of(TbMsgPlayState).size(), 1u);
    EXPECT_EQ(window.Of(TbMsgPlayState)[0].wParam, 5u);

    // With no owner left, the same X45 call from another task now fails with 4 instead of 5.
    ASSERT_EQ(X10(), 1);
    int16_t afterRelease = -1;
    InOtherTask([&] {
        EXPECT_EQ(X45(), 0);
        text = LastErrorText(&afterRelease);
    });
    EXPECT_EQ(afterRelease, 4);
    EXPECT_EQ(text, "MIDI Devices have not been opened");
}

TEST_F(Ownership, ClaimingTwiceFailsWithCode3EvenForTheOwner) {
    EXPECT_EQ(X40(window.Handle()), 0);
    EXPECT_EQ(LastErrorText(), "Another program is using the MIDI devices");
    int16_t code = 0;
    InOtherTask([&] {
        EXPECT_EQ(X15(), 0);
        code = X13(nullptr, 0);
    });
    EXPECT_EQ(code, 3);
}

TEST_F(Ownership, ClaimRefusesAWindowThatDoesNotExist) {
    // Without this release the claim would meet the fixture's own ownership, which fails with 3 as
    // in the test above.
    ASSERT_EQ(X10(), 1);
    EXPECT_EQ(X40(0x7777), 0);
    EXPECT_EQ(X13(nullptr, 0), 10);
    EXPECT_EQ(X40(0), 1);  // no window at all is allowed
}

TEST_F(Ownership, LastErrorIsReadOnceAndCutToTheBuffer) {
    EXPECT_EQ(X21(100), 0);
    // Eight bytes hold seven characters and the terminator, so "No Error" is cut to "No Erro". The
    // code is returned whole, and the first read resets it to 0.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(X13(small, sizeof small), 10);
    EXPECT_STREQ(small, "Invalid");
    EXPECT_EQ(X13(small, sizeof small), 0);
    EXPECT_STREQ(small, "No Erro");

    EXPECT_EQ(X21(1000), 0);
    // Reading without a buffer also uses up the error.
    EXPECT_EQ(X13(nullptr, 0), 10);
    EXPECT_EQ(X13(nullptr, 0), 0);

    // A success leaves an earlier failure in place.
    EXPECT_EQ(X21(100), 0);
    EXPECT_EQ(X21(480), 1);
    EXPECT_EQ(X13(nullptr, 0), 10);
}

TEST(ErrorTexts, FailuresLeaveTheirOwnTexts) {
    TestWindow window;
    const std::string config = LoopbackConfig();
    ASSERT_EQ(X04(config.c_str()), 1);
    // Configuring again still returns 1 and yet records an error, so the result alone does not
    // show it.
    ASSERT_EQ(X04(config.c_str()), 1);
    EXPECT_EQ(LastErrorText(), "MIDI Library has already been configured");
    EXPECT_EQ(X27(), 0);
    EXPECT_EQ(LastErrorText(), "MIDI Devices have not been opened");
    ASSERT_EQ(X40(window.Handle()), 1);
    EXPECT_EQ(X27(), 0);
    EXPECT_EQ(LastErrorText(), "Cannot stop when library is not running");
    std::vector<uint8_t> track = Bytes("00 FF 2F 00");
    // Ids 0 to 63 fill the table, so the next add fails.
    for (int16_t id = 0; id < 64; ++id) {
        ASSERT_EQ(X41(TbBlock{track.data(), 4}, 4, id), 1);
    }
    EXPECT_EQ(X41(TbBlock{track.data(), 4}, 4, 64), 0);
    EXPECT_EQ(LastErrorText(), "Maximum number of tracks reached");
    EXPECT_EQ(X41(TbBlock{nullptr, 0}, 4, 65), 0);
    EXPECT_EQ(X13(nullptr, 0), 14);  // the table is checked before the block
    // Releasing the tracks makes room in the table, so the next add gets as far as the length
    // check: 8 bytes claimed of a 4-byte block.
    ASSERT_EQ(X16(), 1);
    EXPECT_EQ(X41(TbBlock{track.data(), 4}, 8, 1), 0);  // longer than the block
    EXPECT_EQ(LastErrorText(), "Memory error occured");
    EXPECT_EQ(X10(), 1);
}

// Low byte first: 41 02 reads as 0x0241. The index is unchecked, so `at + 1` must lie inside the
// block.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST_F(Ownership, InformationBlockHoldsTheConstantsAndTheConfiguration) {
    ASSERT_EQ(X22(TbOptThruOff, 0), 1);  // thru off: claiming keeps whatever an earlier owner left
    // The filler is not zero, so a field expected to be 0 passes only if the call really wrote it.
    std::vector<uint8_t> info(172, 0xEE);
    EXPECT_EQ(MIDIVERSION(info.data(), 172), 0x0241);
    EXPECT_EQ(Word(info, 0), 172);
    EXPECT_EQ(Word(info, 2), 0x0241);
    EXPECT_EQ(info[4] | info[5] << 8 | info[6] << 16 | info[7] << 24, 19930819);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&info[8])), "MME");
    for (size_t i = 12; i < 20; ++i) EXPECT_EQ(info[i], 0) << i;
    EXPECT_EQ(Word(info, 20), 2);  // both loopback outputs
    EXPECT_EQ(Word(info, 22), 1);
    EXPECT_EQ(Word(info, 24), 1124);
    EXPECT_EQ(Word(info, 26), 1139);  // TbMsgDeviceLost
    EXPECT_EQ(Word(info, 28), 49);
    EXPECT_EQ(Word(info, 30), 0);
    for (size_t at = 32; at < 40; at += 2) EXPECT_EQ(Word(info, at), 1);
    EXPECT_EQ(Word(info, 40), 0x020A);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&info[42])), LoopbackConfig());
    EXPECT_EQ(Word(info, 170), 0);
    ASSERT_EQ(X22(TbOptThruOn, 0), 1);
    // The block is a copy made at the call, so it must be fetched again to show the changed
    // setting.
    MIDIVERSION(info.data(), 172);
    EXPECT_EQ(Word(info, 170), 1);
    ASSERT_EQ(X22(TbOptThruOff, 0), 1);
}

TEST(EngineInfo, CopiesAtMostTheBlock) {
    struct Case {
        uint16_t length;
        size_t copied;
    };
    for (const Case c : {Case{10, 10}, Case{400, 172}, Case{0, 0}}) {
        std::vector<uint8_t> buffer(400, 0xEE);
        EXPECT_EQ(MIDIVERSION(buffer.data(), c.length), 0x0241);
        size_t untouched = 0;
        // Counts filler bytes from the end: for length 400, 228 remain, so 172 were copied. This
        // needs the last copied byte to differ from 0xEE. The size test comes first because with
        // length 0 the whole buffer is filler and the index would wrap.
        while (untouched < buffer.size() && buffer[buffer.size() - 1 - untouched] == 0xEE) {
            ++untouched;
        }
        EXPECT_EQ(buffer.size() - untouched, c.copied) << c.length;
    }
    // A null block is accepted whatever the length, and the version is still returned.
    EXPECT_EQ(MIDIVERSION(nullptr, 172), 0x0241);
}

}  // namespace
}  // namespace tbtest
