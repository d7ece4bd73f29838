#pragma once
// The engine as its tests see it: the loopback outputs, the virtual clock, and a client window
// that records what it is sent.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/include/tonebus_test.h"

namespace tbtest {

// Hex text ("00 90 3C 40") as bytes.
std::vector<uint8_t> Bytes(const std::string& hex);

// The checksum by which a configuration text names a device.
uint16_t Checksum(const std::string& name);
std::string LoopbackConfig();  // "D" + loopback in + "," + loopback A + "," + loopback B

struct Received {
    uint16_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    bool sent = false;  // synchronous
};

class TestWindow {
  public:
    TestWindow();
    ~TestWindow();
    TbWindow Handle() const { return handle_; }

    std::vector<Received> All();
    std::vector<Received> Of(uint16_t message);
    void Clear();

    bool failPosts = false;
    bool waitingMessage = false;
    // While set, a post waits, as a client busy elsewhere keeps the engine's delivery waiting.
    std::atomic<bool> holdPosts{false};
    // Called for every message sent synchronously, on the sending thread.
    void (*onSend)(TestWindow& window, const Received& received) = nullptr;

  private:
    static intptr_t Send(void* ctx, TbWindow, uint16_t message, uintptr_t wParam, intptr_t lParam);
    static bool Post(void* ctx, TbWindow, uint16_t message, uintptr_t wParam, intptr_t lParam);
    static bool HasWaiting(void* ctx);
    static bool TakeInternal(void* ctx, uintptr_t* wParam, intptr_t* lParam);

    std::mutex mutex_;
    std::vector<Received> log_;
    TbWindow handle_ = 0;
};

// The channel messages (status below 0xF0) one loopback output received, with due times.
std::vector<TbSentMessage> Sent(int16_t output, bool channelOnly = true);
// A short message word from its bytes.
constexpr uint32_t Msg(uint32_t status, uint32_t data1 = 0, uint32_t data2 = 0) {
    return status | data1 << 8 | data2 << 16;
}
std::string LastErrorText(int16_t* code = nullptr);

// Every test starts configured with both loopback outputs, owning the engine through `window`,
// with the virtual clock, external start control off and MIDI clock output off.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Lends a track (kept alive by the fixture) and adds it.
    int16_t AddTrack(const std::string& hex, int16_t id);
    TbBlock Lend(const std::string& hex);
    // Starts playback and runs the virtual clock for `ms` milliseconds.
    void PlayFor(uint32_t ms);
    void StopAndRelease();

    TestWindow window;
    int64_t start = 0;  // the virtual time playback started at

  private:
    std::vector<std::vector<uint8_t>> lent_;
};

}  // namespace tbtest
