// A second JACK client for the JACK checks and the timing benchmark: MIDI input ports that log
// every arrival with its frame, and the frame each numbered note was due at, worked out in the
// cycle it arrived in (so both come from the same clock estimate).
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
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
    // Atomic: the note reaches the process callback through JACK's graph, whose handing over
    // between clients ThreadSanitizer does not see.
    void SetDue(int port, uint32_t id, uint64_t jackMicros) {
        due_[static_cast<size_t>(port) * kIdsPerPort + id].store(jackMicros,
                                                                 std::memory_order_release);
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
    // Empties the log. The process callback does it at the start of its next cycle, so that no
    // cycle logs into a log being emptied (or puts back the count of one that was); returns
    // once that cycle has begun, or false when no cycle came within kJackPatience.
    bool Clear();

  private:
    int Process(jack_nframes_t frames) noexcept;

    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> inputs_;
    jack_port_t* output_ = nullptr;
    std::unique_ptr<std::atomic<uint64_t>[]> due_;
    std::vector<Arrival> log_;
    std::atomic<size_t> count_{0};
    std::atomic<size_t> missed_{0};
    bool cycled_ = false;  // process thread only: lastCycle_ holds a cycle
    jack_nframes_t lastCycle_ = 0;
    std::vector<uint8_t> longBytes_ = std::vector<uint8_t>(1 << 20);
    size_t longUsed_ = 0;  // process thread only
    // Clear's requests, counted; the callback serves each by emptying the log.
    std::atomic<uint64_t> clearsAsked_{0};
    std::atomic<uint64_t> clearsServed_{0};
    // One pending emission, handed over through an atomic flag.
    std::atomic<bool> emitPending_{false};
    uint32_t emitFrame_ = 0;
    uint32_t emitMessage_ = 0;
};

}  // namespace tb::testing
