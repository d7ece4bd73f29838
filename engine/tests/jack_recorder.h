// A second JACK client for the JACK checks and the timing benchmark: MIDI input ports that log
// every arrival with its frame, and the frame each numbered note was due at, worked out in the
// cycle it arrived in (so both come from the same clock estimate).
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tb::testing {

// A note that carries its number: key = id bits 6..0, velocity = id bits 13..7.
inline uint32_t NumberedNote(uint32_t id, int channel) {
    return 0x90u | static_cast<uint32_t>(channel) | (id & 0x7F) << 8 | ((id >> 7) & 0x7F) << 16;
}

struct Arrival {
    uint16_t port = 0;
    uint16_t size = 0;
    uint8_t bytes[3] = {0, 0, 0};
    uint32_t frame = 0;       // absolute frame the event was placed at
    uint64_t micros = 0;      // that frame on JACK's clock, as estimated in the arrival cycle
    int32_t lateness = 0;     // frame minus the frame it was due at (numbered notes only)
    uint32_t id = 0;          // numbered notes only
    uint32_t longOffset = 0;  // long events: where their bytes start in LongBytes()
};

class JackRecorder {
  public:
    static constexpr uint32_t kIdsPerPort = 1u << 14;

    ~JackRecorder();
    // Registers `ports` MIDI inputs ("in_1" ...) and one MIDI output ("out"), and activates.
    bool Open(const char* clientName, int ports, size_t capacity = 1 << 16);
    void Close();

    std::string InputName(int port) const;
    std::string OutputName() const;
    const jack_port_t* InputPort(int port) const { return inputs_[static_cast<size_t>(port)]; }
    const jack_port_t* OutputPort() const { return output_; }
    jack_client_t* Client() const { return client_; }
    uint32_t SampleRate() const { return jack_get_sample_rate(client_); }
    uint32_t BufferSize() const { return jack_get_buffer_size(client_); }

    // Before the notes are sent: when note `id` on `port` is due, in JACK's microseconds.
    void SetDue(int port, uint32_t id, uint64_t jackMicros) {
        due_[static_cast<size_t>(port) * kIdsPerPort + id] = jackMicros;
    }
    // Queues one short message on the output, to leave at the given absolute frame.
    void EmitAt(uint32_t frame, uint32_t message);

    size_t Count() const { return count_.load(std::memory_order_acquire); }
    std::vector<Arrival> Arrivals() const;
    const std::vector<uint8_t>& LongBytes() const { return longBytes_; }
    // Cycles since Clear() in which the recorder itself was not run in time: the cycle after
    // the one before it was left out or came twice, or the server began the next cycle while
    // this one was still being logged. What arrived around such a cycle may be lost, and its
    // frames may have been worked out with another cycle's clock estimate than the sender's.
    size_t Missed() const { return missed_.load(std::memory_order_acquire); }
    void Clear();

  private:
    int Process(jack_nframes_t frames) noexcept;

    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> inputs_;
    jack_port_t* output_ = nullptr;
    std::vector<uint64_t> due_;
    std::vector<Arrival> log_;
    std::atomic<size_t> count_{0};
    std::atomic<size_t> missed_{0};
    bool cycled_ = false;  // process thread only: lastCycle_ holds a cycle
    jack_nframes_t lastCycle_ = 0;
    std::vector<uint8_t> longBytes_ = std::vector<uint8_t>(1 << 20);
    size_t longUsed_ = 0;
    // One pending emission, handed over through an atomic flag.
    std::atomic<bool> emitPending_{false};
    uint32_t emitFrame_ = 0;
    uint32_t emitMessage_ = 0;
};

}  // namespace tb::testing
