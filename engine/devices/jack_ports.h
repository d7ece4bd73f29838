// One open JACK MIDI port each: the output side takes timed messages from the tick thread through
// a ring and writes them at their frames in the process callback; the input side hands what
// arrives to its sink with the frame's time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/devices/device.h"
#include "engine/devices/jack.h"
#include "engine/devices/midi_bytes.h"
#include "engine/devices/spsc_ring.h"

namespace tb {

class JackOutput final : public OutputDevice {
  public:
    JackOutput(JackBackend& backend, jack_port_t* port) : backend_(backend), port_(port) {}
    ~JackOutput() override;

    bool Send(uint32_t message, Nanos due) noexcept override;
    bool SendNow(uint32_t message) noexcept override;
    bool SendLong(const uint8_t* data, size_t size, Nanos due, void (*done)(void* ctx),
                  void* ctx) noexcept override;
    void DropPending(Nanos from) noexcept override { ring_.RequestDrop(from); }
    // The cycle a message falls in must not have begun: one period, and a little for wake-ups.
    Nanos Lead() const noexcept override;

    // Process thread.
    void Process(uint32_t frames, uint32_t cycleStart) noexcept;

  private:
    JackBackend& backend_;
    jack_port_t* port_;
    SpscRing<TimedMessage, 4096> ring_;
    // Thru, written at the start of the next cycle ahead of what the ring holds.
    SpscRing<TimedMessage, 256> nowRing_;
    size_t longSent_ = 0;  // process thread: bytes of the front long message already written
};

class JackInput final : public InputDevice {
  public:
    JackInput(JackBackend& backend, jack_port_t* port, InputSink* sink)
        : backend_(backend), port_(port), sink_(sink) {}
    ~JackInput() override;

    void Start() override { started_.store(true, std::memory_order_release); }
    void Stop() override { started_.store(false, std::memory_order_release); }

    void Process(uint32_t frames, uint32_t cycleStart) noexcept;

  private:
    JackBackend& backend_;
    jack_port_t* port_;
    InputSink* sink_;
    std::atomic<bool> started_{false};
};

}  // namespace tb
