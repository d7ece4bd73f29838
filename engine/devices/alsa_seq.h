// The ALSA sequencer: every writable port of another client is an output device, every readable
// one an input device, named "client:port". Our own client owns one queue; output events carry
// real-time stamps on it, so the device, not the tick period, sets the timing. Input comes through
// a second client of ours: alsa-lib leaves serialising the calls on one handle to the program,
// and the tick (writing) and the input thread (reading) take no lock, so each has a handle of its
// own. The input's port stamps arrivals with the output client's queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/devices/device.h"

typedef struct _snd_seq snd_seq_t;

namespace tb {

class AlsaInput;

class AlsaSeqBackend final : public Backend {
  public:
    AlsaSeqBackend() = default;
    ~AlsaSeqBackend() override;
    AlsaSeqBackend(const AlsaSeqBackend&) = delete;
    AlsaSeqBackend& operator=(const AlsaSeqBackend&) = delete;

    void ListOutputs(std::vector<DeviceDesc>& out) override;
    void ListInputs(std::vector<DeviceDesc>& out) override;
    OpenError OpenOutput(size_t index, std::unique_ptr<OutputDevice>& device) override;
    OpenError OpenInput(size_t index, InputSink* sink,
                        std::unique_ptr<InputDevice>& device) override;

    // Closing: an output hands back its port and tag; an input its port on the input client.
    void ClosePort(int port, uint8_t tag);
    void RemoveInput(AlsaInput* input);

  private:
    struct Address {
        std::string name;  // "client:port", in full
        int client = 0;
        int port = 0;
    };

    bool ConnectLocked();
    bool ConnectInputLocked();
    void List(unsigned capabilities, std::vector<Address>& into, std::vector<DeviceDesc>& out);
    bool Resolve(Address& address, unsigned capabilities);
    int CreateOwnPort(snd_seq_t* seq, const char* name, unsigned capabilities);
    void InputLoop() noexcept;
    void StartInputThread();
    void StopInputThread();

    std::mutex mutex_;  // client threads; never taken by the tick or the input thread
    snd_seq_t* seq_ = nullptr;
    int ownClient_ = -1;
    int queue_ = -1;
    Nanos queueZero_ = 0;  // our clock at queue time 0
    std::vector<Address> outputs_;
    std::vector<Address> inputs_;
    std::vector<uint8_t> tagsInUse_ = std::vector<uint8_t>(256, 0);

    // Input: one thread waits in poll() on the input client and an eventfd that stops it. The
    // input client's handle and the list of open inputs change only while that thread is
    // stopped, so it uses them without a lock.
    snd_seq_t* inputSeq_ = nullptr;
    int inputClient_ = -1;
    std::vector<AlsaInput*> openInputs_;
    std::thread inputThread_;
    int stopFd_ = -1;

    friend class AlsaOutput;
    friend class AlsaInput;
};

}  // namespace tb
