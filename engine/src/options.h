#pragma once
// The engine's settings. Those the tick reads are atomics written by client calls and read with
// relaxed loads: each is a single value that means something on its own, and the tick reacts to
// a change on its next read. Client-only settings are plain fields under the client lock.

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>

namespace tb {

struct Options {
    Options();

    // Reset by X40.
    std::atomic<bool> beatMessages{true};
    std::atomic<bool> playNotify{true};  // tempo, time signature and event notifications
    std::atomic<bool> echoStream1{true};
    std::atomic<bool> prepareNotify{true};
    std::atomic<bool> sppOutput{true};
    std::atomic<bool> chaseOnStart{true};
    std::atomic<bool> recording{false};
    std::atomic<bool> sysexRecording{false};
    std::atomic<bool> coalesceBeats{false};
    std::atomic<bool> echoStream2{false};
    std::atomic<bool> sysexEchoForm{false};
    std::atomic<bool> sppResponse{false};
    std::atomic<bool> markers{false};
    std::atomic<bool> freewheel{false};
    std::atomic<int> metronomeMode{0};
    std::atomic<uint32_t> accentClick{0x402499};  // note-on channel 10, key 36, velocity 64
    std::atomic<uint32_t> normalClick{0x403899};  // note-on channel 10, key 56, velocity 64
    std::atomic<uint32_t> playNotifyFilter{0x7F000000};
    std::atomic<uint32_t> echoFilter{0x7F000000};
    std::atomic<uint32_t> recordFilter{0x7F000000};
    std::atomic<int> tempoScale{1000};
    uint32_t stagingFilter = 0x7F000000;
    // Where each received channel's messages go; read by the timer side.
    std::array<std::atomic<uint8_t>, 16> inputMap{};

    // Kept by X40; set when the library loads.
    std::atomic<int> syncMode{0};
    std::atomic<bool> thru{false};
    std::atomic<bool> externalStart{true};
    std::atomic<bool> clockOutput{true};
    std::atomic<bool> startStopOutput{true};
    std::atomic<uint16_t> reportMask{0xE3FF};
    int minTimerPeriod = 1;
    int inputBufferSize = 4096;
    int inputBufferCount = 5;
    int longBufferSize = 4096;
    int longBufferCount = 5;
    std::bitset<128> chased;

    // The per-purpose ports.
    std::atomic<int> metronomePort{0};
    std::atomic<int> immediatePort{0};
    std::atomic<int> clockPort{0};
    std::atomic<int> thruPort{0};
    std::atomic<int> sysexPort{0};
};

Options& Opt();

// The settings X40 establishes.
void ResetOptionsForClaim();
// A start forgets the tempo requests of an earlier play.
void ForgetTempoRequests();

// The device's shortest timer period in milliseconds.
constexpr int kDeviceMinPeriod = 1;

}  // namespace tb
