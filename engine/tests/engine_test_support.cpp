/*
 * Supplies a client window whose callbacks write to a mutex-guarded log, and a fixture that brings
 * the engine to a known state before a test and takes it down afterwards. A test lends tracks as
 * hex text, starts playback and advances the virtual clock, then compares what the loopback
 * outputs and the window recorded. Setup configures the devices before it hands over the window,
 * and clears both records last.
 */
#include "engine_test_support.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace tbtest {

std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    unsigned value = 0;
    int digits = 0;
    for (char c : hex) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        // Separators are skipped without ending a pair, so "9 0" reads as 0x90 just like "90".
        if (d < 0) continue;
        value = value * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    // A single digit left over is discarded: "90 3" gives only 0x90.
    return out;
}

// The sum wraps at 16 bits. The signed cast makes bytes from 0x80 up count as negative on every
// platform: 0xE9 adds -23, while "AB" gives 65 + 66 = 131.
uint16_t Checksum(const std::string& name) {
    uint16_t sum = 0;
    for (char c : name) sum = static_cast<uint16_t>(sum + static_cast<signed char>(c));
    return sum;
}

std::string LoopbackConfig() {
    return "D" + std::to_string(Checksum("Tonebus Loopback In")) + "," +
           std::to_string(Checksum("Tonebus Loopback A")) + "," +
           std::to_string(Checksum("Tonebus Loopback B"));
}

// The static callbacks get `this` back as ctx, so the window must stay at its address until the
// destructor unregisters it.
TestWindow::TestWindow() {
    const TbWindowProcs procs{&Send, &Post, &HasWaiting, &TakeInternal};
    handle_ = TbRegisterWindow(&procs, this);
}

TestWindow::~TestWindow() {
    TbUnregisterWindow(handle_);
}

std::vector<Received> TestWindow::All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::vector<Received> TestWindow::Of(uint16_t message) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Received> out;
    for (const auto& r : log_) {
        if (r.message == message) out.push_back(r);
    }
    return out;
}

void TestWindow::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

intptr_t TestWindow::Send(void* ctx, TbWindow, uint16_t message, uintptr_t wParam,
                          intptr_t lParam) {
    auto* self = static_cast<TestWindow*>(ctx);
    const Received received{message, wParam, lParam, true};
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->log_.push_back(received);
    }
    // Called with the mutex released, so that the hook can use All, Of or Clear without
    // deadlocking; the message is already in the log by then.
    if (self->onSend) self->onSend(*self, received);
    return 0;
}

bool TestWindow::Post(void* ctx, TbWindow, uint16_t message, uintptr_t wParam, intptr_t lParam) {
    auto* self = static_cast<TestWindow*>(ctx);
    while (self->holdPosts.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Locked only after the hold ends, so a test can read the log while a post is kept waiting. A
    // refused post leaves no entry.
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (self->failPosts) return false;
    self->log_.push_back(Received{message, wParam, lParam, false});
    return true;
}

bool TestWindow::HasWaiting(void* ctx) {
    return static_cast<TestWindow*>(ctx)->waitingMessage;
}

// Hands back posted engine-internal messages the test has not looked at, oldest first.
bool TestWindow::TakeInternal(void* ctx, uintptr_t* wParam, intptr_t* lParam) {
    auto* self = static_cast<TestWindow*>(ctx);
    std::lock_guard<std::mutex> lock(self->mutex_);
    for (auto it = self->log_.begin(); it != self->log_.end(); ++it) {
        if (it->message == TbMsgEngineInternal && !it->sent) {
            *wParam = it->wParam;
            *lParam = it->lParam;
            // Removing the entry hands each message out once, and it no longer shows in All or Of.
            self->log_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<TbSentMessage> Sent(int16_t output, bool channelOnly) {
    // The first call only asks for the count; the second fills the buffer, which is then cut to
    // the count it returns.
    std::vector<TbSentMessage> all(TbTestLoopbackRead(output, nullptr, 0));
    all.resize(TbTestLoopbackRead(output, all.data(), all.size()));
    if (!channelOnly) return all;
    std::vector<TbSentMessage> out;
    for (const auto& m : all) {
        if (m.length == 0 && (m.message & 0xFF) < 0xF0) out.push_back(m);
    }
    return out;
}

std::string LastErrorText(int16_t* code) {
    char text[300] = {};
    const int16_t c = X13(text, sizeof text);
    if (code) *code = c;
    return text;
}

void EngineTest::SetUp() {
    TbTestUseVirtualClock(TbTestNow() + 1000);
    const std::string config = LoopbackConfig();
    ASSERT_EQ(X04(config.c_str()), 1);
    X13(nullptr, 0);
    ASSERT_EQ(X40(window.Handle()), 1) << LastErrorText();
    ASSERT_EQ(X49(TbSwExternalStart, 0),
              1);  // no external start: there is no sync source in a test
    ASSERT_EQ(X22(TbOptClockOutputOff, 0), 1);
    ASSERT_EQ(X22(TbOptStartStopOutputOff, 0), 1);
    ASSERT_EQ(X49(TbSwSppOutput, 0), 1);
    // Relies on the option constants between these two being consecutive.
    for (uint16_t purpose = TbOptMetronomePort; purpose <= TbOptSysexPort; ++purpose)
        ASSERT_EQ(X22(purpose, 0), 1);
    TbTestLoopbackClear();
    for (const int16_t output : {int16_t{0}, int16_t{1}}) {
        TbTestLoopbackRefuse(output, false);
        TbTestLoopbackLead(output, 0);
    }
    window.Clear();
}

// Also runs when an assertion in SetUp failed, so it may meet a half-configured engine.
void EngineTest::TearDown() {
    for (const int16_t output : {int16_t{0}, int16_t{1}}) {
        TbTestLoopbackRefuse(output, false);
        TbTestLoopbackLead(output, 0);
    }
    X10();
    X13(nullptr, 0);
}

TbBlock EngineTest::Lend(const std::string& hex) {
    // Growing the outer vector moves the inner ones without moving their bytes, so blocks lent
    // earlier stay valid.
    lent_.push_back(Bytes(hex));
    auto& bytes = lent_.back();
    return TbBlock{bytes.data(), static_cast<uint32_t>(bytes.size())};
}

int16_t EngineTest::AddTrack(const std::string& hex, int16_t id) {
    const TbBlock block = Lend(hex);
    return X41(block, static_cast<int32_t>(block.size), id);
}

void EngineTest::PlayFor(uint32_t ms) {
    // Read before playback starts, so that due times can be measured from it.
    start = TbTestNow();
    ASSERT_EQ(X45(), 1) << LastErrorText();
    TbTestAdvance(ms);
}

void EngineTest::StopAndRelease() {
    X27();
    TbTestAdvance(50);
    ASSERT_EQ(X16(), 1) << LastErrorText();
}

}  // namespace tbtest
