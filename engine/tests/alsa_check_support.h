#pragma once
// What the ALSA checks share. They run inside the check machine (scripts/alsa-vm.sh), where the
// kernel's virtual devices stand in for MIDI hardware: a sequencer client of our own that records
// what the devices pass on, with the kernel's time stamps; a reader for the virtual raw MIDI
// devices' byte side; and the engine driven through its interface on the real clock.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tonebus.h"

namespace tb::alsacheck {

using Nanos = int64_t;
using std::chrono::milliseconds;

inline constexpr Nanos kMs = 1'000'000;
// How early a message may seem to arrive under emulation: the backend maps our clock to its
// queue's from a reading taken when it connected, and a queue's clock lags by the lateness of its
// last timer interrupt. A mapping gone wrong, or a message sent at once instead of placed on the
// queue, is off by far more.
inline constexpr Nanos kEarlyTolerance = 30 * kMs;

// The check machine's devices (scripts/alsa_vm/init): 12 through ports and 4 virtual raw MIDI
// devices, which make exactly the 16 outputs a configuration can hold.
inline constexpr int kThroughPorts = 12;
inline constexpr int kVirmidiDevices = 4;
std::string ThroughName(int port);    // "Midi Through:Midi Through Port-N"
std::string VirmidiName(int device);  // "Virtual Raw MIDI 0-N:VirMIDI 0-N"
// Every writable device of the machine, in the sequencer's client and port order.
std::vector<std::string> MachineOutputs();

// True inside the check machine, where the checks may load and unload modules.
bool InCheckMachine();
// A shell command of the check machine (busybox's modprobe and rmmod); true on success.
bool Guest(const std::string& command);

Nanos MonotonicNanos();
// The checksum by which a configuration text names a device: its characters as signed bytes.
uint16_t Checksum(const std::string& name);
std::vector<uint8_t> Bytes(const std::string& hex);
constexpr uint32_t Msg(uint32_t status, uint32_t data1 = 0, uint32_t data2 = 0) {
    return status | data1 << 8 | data2 << 16;
}

struct Arrival {
    int client = 0;  // where it came from
    int port = 0;
    uint32_t message = 0;        // a short message; 0 for a piece of system exclusive
    std::vector<uint8_t> bytes;  // the piece of system exclusive
    // The real-time stamp it was placed on its sender's queue with, in nanoseconds of that
    // queue's time (-1 without one). A through port passes it on unchanged.
    Nanos stamp = -1;
    // When our thread read it (CLOCK_MONOTONIC): never before it arrived. The queues' own
    // times are no measure here: under emulation a queue's clock lags by the lateness of its
    // last timer interrupt, which can be tens of milliseconds.
    Nanos received = 0;
};

// A sequencer client of our own with one port that records, on a thread of its own, everything
// that reaches it, with the stamps it was sent with. Hidden from device lists, it listens to
// other ports' output; `asDevice` instead makes it a device of the user's that programs can play
// to.
class SeqListener {
  public:
    explicit SeqListener(const std::string& clientName = "Cantabrix Listener",
                         bool asDevice = false);
    ~SeqListener();
    SeqListener(const SeqListener&) = delete;
    SeqListener& operator=(const SeqListener&) = delete;

    bool Ready() const { return seq_ != nullptr; }
    int Client() const { return client_; }
    std::string DeviceName() const;  // "client:port" as device lists show it
    // Subscribes to the output of the port with that full "client:port" name.
    bool Listen(const std::string& name);
    // Takes the port's input for itself alone: nobody else can connect to it.
    bool Occupy(const std::string& name);

    std::vector<Arrival> Arrivals();
    std::vector<Arrival> From(const std::string& name);
    void Clear();
    bool WaitForCount(size_t count, milliseconds limit);
    // Returns once nothing has arrived for `quiet` (or `limit` passed).
    void WaitQuiet(milliseconds quiet, milliseconds limit);

  private:
    void Run();

    snd_seq_t* seq_ = nullptr;
    int client_ = -1;
    int port_ = -1;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Arrival> arrivals_;
    Nanos lastArrival_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Finds a port by its full "client:port" name.
bool FindPort(snd_seq_t* seq, const std::string& name, int& client, int& port);

// The byte side of one virtual raw MIDI device: what the sequencer plays to its port comes out
// here as MIDI bytes, converted by the kernel.
class RawMidiReader {
  public:
    explicit RawMidiReader(int device);
    ~RawMidiReader();
    RawMidiReader(const RawMidiReader&) = delete;
    RawMidiReader& operator=(const RawMidiReader&) = delete;

    bool Ready() const { return fd_ >= 0; }
    std::vector<uint8_t> Bytes();
    // The bytes as short messages (running status undone); system exclusive is left out.
    std::vector<uint32_t> Messages();
    bool WaitForBytes(size_t count, milliseconds limit);

  private:
    void Run();

    int fd_ = -1;
    std::mutex mutex_;
    std::vector<uint8_t> bytes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A client window that records what the engine posts and sends.
class RecordingWindow {
  public:
    RecordingWindow();
    ~RecordingWindow();
    TbWindow Handle() const { return handle_; }
    bool WaitFor(uint16_t message, milliseconds limit);

  private:
    static intptr_t Send(void* ctx, TbWindow, uint16_t message, uintptr_t, intptr_t);
    static bool Post(void* ctx, TbWindow, uint16_t message, uintptr_t, intptr_t);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint16_t> messages_;
    TbWindow handle_ = 0;
};

// The engine through its interface with the real clock and the machine's ALSA devices only; every
// test starts and ends unconfigured.
class AlsaEngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    static std::string ConfigText(const std::vector<std::string>& outputs);
    static int PortCount();       // from EngineInfo
    static uint16_t TakeError();  // X13's code, cleared
    // Owns the engine with `window`, with nothing on the ports but what the tracks play.
    void Own();
    int16_t AddTrack(const std::string& hex, int16_t id);
    // Waits until playback has stopped, then releases the tracks.
    void FinishPlayback(milliseconds limit);

    RecordingWindow window;
    std::vector<std::string> shown;  // "caption|text" of every engine message box

  private:
    static void Capture(void* ctx, const char* caption, const char* text);
    std::vector<std::vector<uint8_t>> lent_;
};

}  // namespace tb::alsacheck

// Every check needs the machine's devices; elsewhere the checks skip.
#define SKIP_OUTSIDE_CHECK_MACHINE()                                                       \
    do {                                                                                   \
        if (!::tb::alsacheck::InCheckMachine())                                            \
            GTEST_SKIP() << "runs inside the ALSA check machine: bash scripts/alsa-vm.sh"; \
    } while (0)
