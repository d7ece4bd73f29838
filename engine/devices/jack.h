// JACK MIDI: the MIDI ports of other JACK clients as devices, and the audio ports the built-in
// synthesizer plays through while a JACK server runs. A server is never started for us.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/devices/device.h"
#include "engine/devices/use_gate.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace tb {

class JackOutput;
class JackInput;

// Renders one JACK period of audio; called on the JACK process thread.
class JackAudioRenderer {
  public:
    virtual ~JackAudioRenderer() = default;
    virtual void RenderJack(float* left, float* right, uint32_t frames, Nanos start) noexcept = 0;
};

class JackBackend final : public Backend {
  public:
    JackBackend() = default;
    ~JackBackend() override;
    JackBackend(const JackBackend&) = delete;
    JackBackend& operator=(const JackBackend&) = delete;

    void ListOutputs(std::vector<DeviceDesc>& out) override;
    void ListInputs(std::vector<DeviceDesc>& out) override;
    OpenError OpenOutput(size_t index, std::unique_ptr<OutputDevice>& device) override;
    OpenError OpenInput(size_t index, InputSink* sink,
                        std::unique_ptr<InputDevice>& device) override;

    // True while connected to a running server (connecting first if needed).
    bool Connect();
    uint32_t SampleRate() const;
    uint32_t BufferSize() const;
    // Registers a stereo pair of audio outputs, wires them to the system's playback ports and
    // starts calling `renderer` every period. false when no server runs.
    bool AttachAudio(JackAudioRenderer* renderer);
    void DetachAudio();

    // Our clock and JACK's microsecond clock differ by a fixed offset measured on connecting.
    int64_t ToJackMicros(Nanos t) const noexcept {
        return t / 1000 + clockOffsetMicros_.load(std::memory_order_relaxed);
    }
    Nanos FromJackMicros(uint64_t micros) const noexcept {
        return (static_cast<int64_t>(micros) - clockOffsetMicros_.load(std::memory_order_relaxed)) *
               1000;
    }
    bool Alive() const noexcept { return alive_.load(std::memory_order_acquire); }
    // Told when the server goes away while a port or the audio is open.
    void WatchLoss(LossListener* listener) noexcept {
        loss_.store(listener, std::memory_order_release);
    }
    // Told of the transport's starts, stops and jumps while a process cycle runs; nullptr stops it.
    void WatchTransport(TransportListener* listener) noexcept {
        transport_.store(listener, std::memory_order_release);
    }
    // The song's tempo and metre, for the bar, beat and tick this client publishes as the
    // transport's timebase master. Client threads.
    struct Metre {
        int64_t tempo = 500000;  // microseconds per quarter note
        int32_t ticksPerBeat = 120;
        int32_t beatsPerBar = 4;
        int32_t beatType = 4;
    };
    // Becomes (or stays) timebase master with this metre, moves the transport to `frame` and
    // starts it; false when no server is connected.
    bool StartTransport(uint32_t frame, const Metre& metre);
    void StopTransport();
    // Process thread: fills a jack_position_t's bar, beat and tick from the metre.
    void DescribeTimebase(void* position) const noexcept;
    jack_client_t* Client() const noexcept { return client_; }

    // Open devices leave the process callback's view here before they are destroyed.
    void Unpublish(JackOutput* output) noexcept;
    void Unpublish(JackInput* input) noexcept;

  private:
    static constexpr size_t kSlots = 32;

    bool ConnectLocked();
    void DisconnectLocked();
    void ListPorts(unsigned long flags, std::vector<std::string>& names,
                   std::vector<DeviceDesc>& out);
    jack_port_t* RegisterOwnPort(const char* prefix, const char* type, unsigned long flags);
    // Waits until no process cycle still sees what was just taken out of its view, then counts
    // one open device fewer.
    void Withdrawn() noexcept;
    int Process(uint32_t frames) noexcept;
    void WatchTransportFromProcess(uint32_t frames) noexcept;
    static int ProcessThunk(uint32_t frames, void* self) noexcept;
    static void ShutdownThunk(void* self) noexcept;

    std::mutex mutex_;  // client threads only; the process callback never takes it
    jack_client_t* client_ = nullptr;
    std::atomic<bool> alive_{false};
    std::atomic<LossListener*> loss_{nullptr};
    std::atomic<int64_t> clockOffsetMicros_{0};
    UseGate cycles_;
    std::array<std::atomic<JackOutput*>, kSlots> outputs_{};
    std::array<std::atomic<JackInput*>, kSlots> inputs_{};
    std::atomic<JackAudioRenderer*> audio_{nullptr};
    std::atomic<TransportListener*> transport_{nullptr};
    // Read by the timebase callback on the process thread; each one whole, as the callback only
    // ever needs a consistent tempo with its own ticks per beat.
    std::atomic<int64_t> metreTempo_{500000};
    std::atomic<int32_t> metreTicksPerBeat_{120};
    std::atomic<int32_t> metreBeatsPerBar_{4};
    std::atomic<int32_t> metreBeatType_{4};
    bool timebaseMaster_ = false;  // under mutex_
    // Process thread only: the transport as the previous cycle saw it.
    TransportListener* transportTold_ = nullptr;
    bool wasRolling_ = false;
    uint32_t expectedFrame_ = 0;
    jack_port_t* audioPorts_[2] = {nullptr, nullptr};
    size_t openDevices_ = 0;
    std::vector<std::string> outputNames_;  // full port names of the last listing
    std::vector<std::string> inputNames_;

    friend class JackOutput;
    friend class JackInput;
};

}  // namespace tb
