#pragma once
// The seam between the engine core and the device backends (ALSA sequencer, JACK, the built-in
// synthesizer, the test loopback). Backends never see ports, tracks or the client; the core never
// sees a backend's own types.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tb {

// CLOCK_MONOTONIC nanoseconds, or the virtual clock's when tests drive time by hand.
using Nanos = int64_t;

struct DeviceDesc {
    std::string name;  // as shown to the user ("client:port" for ALSA)
    bool caching = false;
};

// How opening a device failed; each kind has its own text and error code (open_failure.h).
enum class OpenError { None, Vanished, InUse, SynthSetup, Other };

// One open output. Send, SendLong and DropPending run on the tick thread (or, under the virtual
// clock, on the test's thread) and never on two threads at once.
class OutputDevice {
  public:
    virtual ~OutputDevice() = default;
    // Places a short message (status in bits 7..0, data 1 in 15..8, data 2 in 23..16) to sound at
    // `due`, which is a little in the future and never earlier than the previous due time handed
    // to this device. Never blocks, locks or allocates. false = not ready: the caller keeps it.
    virtual bool Send(uint32_t message, Nanos due) noexcept = 0;
    // Thru: a short message to sound at once, ahead of whatever the device holds to sound later,
    // and untouched by DropPending. Never blocks, locks or allocates. false = not ready.
    virtual bool SendNow(uint32_t message) noexcept = 0;
    // A system-exclusive message; the bytes stay valid until the device calls `done(ctx)` (from
    // any thread, once).
    virtual bool SendLong(const uint8_t* data, size_t size, Nanos due, void (*done)(void* ctx),
                          void* ctx) noexcept = 0;
    // Removes everything placed to sound at or after `from`, which is at least Lead() ahead of
    // now; what is due before it still sounds, and what is handed over afterwards is kept. The
    // engine stops this way, so it knows exactly which notes sounded.
    virtual void DropPending(Nanos from) noexcept = 0;
    // Patch caching, called on a client thread just before playback starts: each word's bit n
    // asks for that program (or drum key) on channel n; the device clears the bits it could not
    // cache. false when the device does not cache.
    virtual bool CachePatches(uint16_t* programWords128, uint16_t* drumKeyWords128) {
        (void)programWords128;
        (void)drumKeyWords128;
        return false;
    }
    // Channels the device serves (bit n = channel n), for masking patch usage.
    virtual uint16_t ChannelMask() const { return 0xFFFF; }
    // How far ahead of its due time a message must be handed over to be placed exactly (a JACK
    // period, an audio buffer); a message handed over later sounds up to that much late.
    virtual Nanos Lead() const noexcept { return 0; }
};

// Where an input delivers what arrives. Called on the backend's input thread under the tick's
// rules: no allocation, no lock, no blocking.
class InputSink {
  public:
    virtual ~InputSink() = default;
    virtual void OnShortMessage(uint32_t message, Nanos stamp) noexcept = 0;
    virtual void OnLongMessage(const uint8_t* data, size_t size, Nanos stamp) noexcept = 0;
};

class InputDevice {
  public:
    virtual ~InputDevice() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// Told when devices a backend has open are gone for good (a server that stopped); `what` is one
// of tonebus.h's TbLost... codes. Called on any thread, a backend's real-time ones included, so
// it never blocks, locks or allocates.
class LossListener {
  public:
    virtual ~LossListener() = default;
    virtual void OnDevicesLost(uint16_t what) noexcept = 0;
};

// Told, on the JACK process thread, each time the JACK transport starts, stops or jumps; never
// for the frames it advances by rolling on.
class TransportListener {
  public:
    virtual ~TransportListener() = default;
    virtual void OnTransport(bool rolling, uint32_t frame, uint32_t frameRate,
                             Nanos stamp) noexcept = 0;
};

// One source of devices; lives for the library's lifetime.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual void ListOutputs(std::vector<DeviceDesc>& out) = 0;  // appends
    virtual void ListInputs(std::vector<DeviceDesc>& out) = 0;   // appends
    // `index` counts within this backend's own lists.
    virtual OpenError OpenOutput(size_t index, std::unique_ptr<OutputDevice>& device) = 0;
    virtual OpenError OpenInput(size_t index, InputSink* sink,
                                std::unique_ptr<InputDevice>& device) = 0;
    // The built-in synthesizer: listed last, under code kSynthCode.
    virtual bool IsBuiltInSynth() const { return false; }
};

}  // namespace tb
