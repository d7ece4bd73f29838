#include "engine/devices/alsa_seq.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "engine/devices/alsa_seq_codec.h"
#include "engine/devices/midi_bytes.h"

namespace tb {

namespace {

constexpr unsigned kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
// The rawmidi clients split dumps into pieces of this size too.
constexpr size_t kSysexChunk = 256;
constexpr size_t kInputSysexMax = 65536;
// A stop takes back what is due from its cut on, and the engine counts everything before the
// cut as sounded. The kernel sends an event once the queue's clock reaches its stamp, so the cut
// must lie beyond what it may already have sent: the tick read the clock a little earlier, and
// our mapping of its clock to the queue's is good to a timer interrupt's lateness.
constexpr Nanos kStopMargin = 5'000'000;

}  // namespace

class AlsaOutput final : public OutputDevice {
  public:
    AlsaOutput(AlsaSeqBackend& backend, int port, uint8_t tag)
        : backend_(backend), port_(port), tag_(tag) {}

    ~AlsaOutput() override {
        snd_seq_t* seq = backend_.seq_;
        // What the engine flushed before closing (note-offs above all) is still on the queue;
        // the port must outlive it or those events are lost with it.
        for (int i = 0; i < 100 && snd_seq_drain_output(seq) == -EAGAIN; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The queue sends an event at the first timer interrupt after its time, which may come
        // late, so the due time alone proves nothing. The queue holds only our own events: once
        // it is empty, nothing of this port is left. Half a second is the most we wait.
        const Nanos lastDue = lastDue_.load(std::memory_order_relaxed);
        const Nanos giveUp = std::min(lastDue, MonotonicNow() + 500'000'000) + 50'000'000;
        snd_seq_queue_status_t* status;
        snd_seq_queue_status_alloca(&status);
        while (MonotonicNow() < giveUp &&
               snd_seq_get_queue_status(seq, backend_.queue_, status) == 0 &&
               snd_seq_queue_status_get_events(status) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        backend_.ClosePort(port_, tag_);
    }

    bool Send(uint32_t message, Nanos due) noexcept override {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        if (!EncodeAlsaShortMessage(message, event)) return true;
        return Output(event, due) != -EAGAIN;
    }

    bool SendNow(uint32_t message) noexcept override {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        if (!EncodeAlsaShortMessage(message, event)) return true;
        event.source.port = static_cast<unsigned char>(port_);
        event.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
        event.dest.port = SND_SEQ_ADDRESS_UNKNOWN;
        event.tag = tag_;
        // Direct: past the queue and its stamps, so a stop's removal never touches it.
        event.queue = SND_SEQ_QUEUE_DIRECT;
        const int rc = snd_seq_event_output(backend_.seq_, &event);
        if (rc == -EAGAIN) return false;
        snd_seq_drain_output(backend_.seq_);
        return true;
    }

    bool SendLong(const uint8_t* data, size_t size, Nanos due, void (*done)(void*),
                  void* ctx) noexcept override {
        // All pieces or none: a retry may come with the same bytes in another buffer, so
        // nothing may be half sent. The kernel says how many events it can still take.
        // The kernel keeps an event's bytes in further cells of an event's size each.
        const size_t pieces = (size + kSysexChunk - 1) / kSysexChunk;
        const size_t cells =
            pieces + (size + pieces * (sizeof(snd_seq_event_t) - 1)) / sizeof(snd_seq_event_t);
        snd_seq_client_pool_t* pool;
        snd_seq_client_pool_alloca(&pool);
        if (snd_seq_get_client_pool(backend_.seq_, pool) == 0 &&
            snd_seq_client_pool_get_output_free(pool) < cells) {
            return false;
        }
        for (size_t sent = 0; sent < size; sent += kSysexChunk) {
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            snd_seq_ev_set_sysex(&event, static_cast<unsigned>(std::min(kSysexChunk, size - sent)),
                                 const_cast<uint8_t*>(data + sent));
            if (Output(event, due) < 0) break;
        }
        // The library copied the bytes into its own buffer, so the sender may have them back.
        if (done != nullptr) done(ctx);
        return true;
    }

    Nanos Lead() const noexcept override { return kStopMargin; }

    void DropPending(Nanos from) noexcept override {
        snd_seq_remove_events_t* remove;
        snd_seq_remove_events_alloca(&remove);
        snd_seq_remove_events_set_queue(remove, backend_.queue_);
        // "Time after" removes the events stamped at or after the given queue time.
        snd_seq_remove_events_set_condition(
            remove, SND_SEQ_REMOVE_OUTPUT | SND_SEQ_REMOVE_TAG_MATCH | SND_SEQ_REMOVE_TIME_AFTER);
        const Nanos atQueue = std::max<Nanos>(0, from - backend_.queueZero_);
        snd_seq_timestamp_t cut{};
        cut.time.tv_sec = static_cast<unsigned>(atQueue / 1'000'000'000);
        cut.time.tv_nsec = static_cast<unsigned>(atQueue % 1'000'000'000);
        snd_seq_remove_events_set_time(remove, &cut);
        snd_seq_remove_events_set_tag(remove, tag_);
        snd_seq_remove_events(backend_.seq_, remove);
        if (lastDue_.load(std::memory_order_relaxed) > from) {
            lastDue_.store(from, std::memory_order_relaxed);
        }
    }

  private:
    int Output(snd_seq_event_t& event, Nanos due) noexcept {
        // Spelled out rather than through the library's macros, whose int-to-byte stores the
        // compiler rightly questions.
        event.source.port = static_cast<unsigned char>(port_);
        event.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
        event.dest.port = SND_SEQ_ADDRESS_UNKNOWN;
        event.tag = tag_;
        const Nanos atQueue = std::max<Nanos>(0, due - backend_.queueZero_);
        event.flags &=
            static_cast<unsigned char>(~(SND_SEQ_TIME_STAMP_MASK | SND_SEQ_TIME_MODE_MASK));
        event.flags |= SND_SEQ_TIME_STAMP_REAL | SND_SEQ_TIME_MODE_ABS;
        event.time.time.tv_sec = static_cast<unsigned>(atQueue / 1'000'000'000);
        event.time.time.tv_nsec = static_cast<unsigned>(atQueue % 1'000'000'000);
        event.queue = static_cast<unsigned char>(backend_.queue_);
        const int rc = snd_seq_event_output(backend_.seq_, &event);
        if (rc < 0) return rc;
        lastDue_.store(due, std::memory_order_relaxed);
        // A full kernel pool leaves the event in our buffer; the next call pushes it on.
        snd_seq_drain_output(backend_.seq_);
        return 0;
    }

    AlsaSeqBackend& backend_;
    int port_;
    uint8_t tag_;
    std::atomic<Nanos> lastDue_{0};  // written by the tick, read when closing
};

class AlsaInput final : public InputDevice {
  public:
    AlsaInput(AlsaSeqBackend& backend, int port, InputSink* sink)
        : backend_(backend), port_(port), sink_(sink), sysex_(kInputSysexMax) {}
    ~AlsaInput() override { backend_.RemoveInput(this); }

    void Start() override { started_.store(true, std::memory_order_release); }
    void Stop() override { started_.store(false, std::memory_order_release); }

    int Port() const { return port_; }

    // Input thread.
    void Deliver(const snd_seq_event_t& event) noexcept {
        if (!started_.load(std::memory_order_acquire) || sink_ == nullptr) return;
        const Nanos stamp = (event.flags & SND_SEQ_TIME_STAMP_MASK) == SND_SEQ_TIME_STAMP_REAL &&
                                    event.queue == backend_.queue_
                                ? backend_.queueZero_ +
                                      Nanos{event.time.time.tv_sec} * 1'000'000'000 +
                                      event.time.time.tv_nsec
                                : MonotonicNow();
        if (event.type != SND_SEQ_EVENT_SYSEX) {
            if (const uint32_t message = DecodeAlsaShortMessage(event)) {
                sink_->OnShortMessage(message, stamp);
            }
            return;
        }
        AddSysexPiece(static_cast<const uint8_t*>(event.data.ext.ptr), event.data.ext.len, stamp);
    }

  private:
    // Dumps arrive in pieces; the sink gets each one whole. One longer than the assembly buffer
    // reaches it in parts of the buffer's size, the first with the F0 and the last with the F7,
    // as a device's long-data buffers would bring it: nothing of it is dropped.
    void AddSysexPiece(const uint8_t* bytes, size_t length, Nanos stamp) noexcept {
        if (length == 0) return;
        // A dump that never got its F7 still goes on, as far as it came, before the next.
        if (bytes[0] == 0xF0) FlushSysex();
        const bool ends = bytes[length - 1] == 0xF7;
        while (length > 0) {
            if (sysexLength_ == 0) sysexStamp_ = stamp;
            const size_t n = std::min(length, sysex_.size() - sysexLength_);
            std::copy_n(bytes, n, sysex_.begin() + static_cast<std::ptrdiff_t>(sysexLength_));
            sysexLength_ += n;
            bytes += n;
            length -= n;
            if (sysexLength_ == sysex_.size()) FlushSysex();
        }
        if (ends) FlushSysex();
    }

    void FlushSysex() noexcept {
        if (sysexLength_ == 0) return;
        sink_->OnLongMessage(sysex_.data(), sysexLength_, sysexStamp_);
        sysexLength_ = 0;
    }

    AlsaSeqBackend& backend_;
    int port_;
    InputSink* sink_;
    std::atomic<bool> started_{false};
    std::vector<uint8_t> sysex_;
    size_t sysexLength_ = 0;
    Nanos sysexStamp_ = 0;
};

AlsaSeqBackend::~AlsaSeqBackend() {
    StopInputThread();
    // The input's port stamps with the output client's queue, so it goes first.
    if (inputSeq_ != nullptr) snd_seq_close(inputSeq_);
    if (seq_ != nullptr) snd_seq_close(seq_);
}

bool AlsaSeqBackend::ConnectLocked() {
    if (seq_ != nullptr) return true;
    // Without the kernel's sequencer there are no devices; the library would say so on stderr.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) return false;
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
        seq_ = nullptr;
        return false;
    }
    snd_seq_set_client_name(seq_, "Cantabrix");
    ownClient_ = snd_seq_client_id(seq_);
    snd_seq_set_output_buffer_size(seq_, 1 << 16);
    snd_seq_set_client_pool_output(seq_, 2000);
    queue_ = snd_seq_alloc_named_queue(seq_, "Cantabrix");
    if (queue_ < 0) {
        snd_seq_close(seq_);
        seq_ = nullptr;
        return false;
    }
    // The high-resolution timer, where the kernel has it, places events to the microsecond
    // instead of the system tick.
    snd_timer_id_t* timerId;
    snd_timer_id_alloca(&timerId);
    snd_timer_id_set_class(timerId, SND_TIMER_CLASS_GLOBAL);
    snd_timer_id_set_sclass(timerId, SND_TIMER_SCLASS_NONE);
    snd_timer_id_set_card(timerId, -1);
    snd_timer_id_set_device(timerId, SND_TIMER_GLOBAL_HRTIMER);
    snd_timer_id_set_subdevice(timerId, 0);
    snd_seq_queue_timer_t* queueTimer;
    snd_seq_queue_timer_alloca(&queueTimer);
    if (snd_seq_get_queue_timer(seq_, queue_, queueTimer) == 0) {
        snd_seq_queue_timer_set_type(queueTimer, SND_SEQ_TIMER_ALSA);
        snd_seq_queue_timer_set_id(queueTimer, timerId);
        snd_seq_set_queue_timer(seq_, queue_, queueTimer);
    }
    snd_seq_start_queue(seq_, queue_, nullptr);
    for (int i = 0; i < 100 && snd_seq_drain_output(seq_) == -EAGAIN; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Our clock at queue time zero, from the tightest of a few bracketed readings.
    snd_seq_queue_status_t* status;
    snd_seq_queue_status_alloca(&status);
    Nanos bestSpan = std::numeric_limits<Nanos>::max();
    for (int i = 0; i < 50 && bestSpan == std::numeric_limits<Nanos>::max(); ++i) {
        for (int sample = 0; sample < 8; ++sample) {
            const Nanos before = MonotonicNow();
            if (snd_seq_get_queue_status(seq_, queue_, status) < 0) break;
            const Nanos after = MonotonicNow();
            const snd_seq_real_time_t* real = snd_seq_queue_status_get_real_time(status);
            if (real->tv_sec == 0 && real->tv_nsec == 0) break;  // not started yet
            if (after - before < bestSpan) {
                bestSpan = after - before;
                queueZero_ = before + (after - before) / 2 -
                             (Nanos{real->tv_sec} * 1'000'000'000 + real->tv_nsec);
            }
        }
        if (bestSpan == std::numeric_limits<Nanos>::max()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (bestSpan == std::numeric_limits<Nanos>::max()) queueZero_ = MonotonicNow();
    return true;
}

bool AlsaSeqBackend::ConnectInputLocked() {
    if (inputSeq_ != nullptr) return true;
    if (snd_seq_open(&inputSeq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) {
        inputSeq_ = nullptr;
        return false;
    }
    snd_seq_set_client_name(inputSeq_, "Cantabrix In");
    inputClient_ = snd_seq_client_id(inputSeq_);
    // What arrives while the input thread is held up waits in the kernel, which drops events
    // once its pool is full: the largest pool it allows holds a few dozen kilobytes of dump.
    snd_seq_set_client_pool_input(inputSeq_, 2000);
    snd_seq_set_input_buffer_size(inputSeq_, 1 << 16);
    return true;
}

void AlsaSeqBackend::List(unsigned capabilities, std::vector<Address>& into,
                          std::vector<DeviceDesc>& out) {
    into.clear();
    if (!ConnectLocked()) return;
    snd_seq_client_info_t* clientInfo;
    snd_seq_port_info_t* portInfo;
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_alloca(&portInfo);
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(seq_, clientInfo) >= 0) {
        const int client = snd_seq_client_info_get_client(clientInfo);
        if (client == SND_SEQ_CLIENT_SYSTEM || client == ownClient_ || client == inputClient_) {
            continue;
        }
        snd_seq_port_info_set_client(portInfo, client);
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(seq_, portInfo) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(portInfo);
            if ((caps & capabilities) != capabilities || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) {
                continue;
            }
            Address address{std::string(snd_seq_client_info_get_name(clientInfo)) + ":" +
                                snd_seq_port_info_get_name(portInfo),
                            client, snd_seq_port_info_get_port(portInfo)};
            out.push_back(DeviceDesc{address.name, false});
            into.push_back(std::move(address));
        }
    }
}

void AlsaSeqBackend::ListOutputs(std::vector<DeviceDesc>& out) {
    std::lock_guard lock(mutex_);
    List(kWritable, outputs_, out);
}

void AlsaSeqBackend::ListInputs(std::vector<DeviceDesc>& out) {
    std::lock_guard lock(mutex_);
    List(kReadable, inputs_, out);
}

bool AlsaSeqBackend::Resolve(Address& address, unsigned capabilities) {
    // Client and port numbers change when a device is plugged in again; the name is what the
    // configuration chose, so it decides.
    std::vector<Address> now;
    std::vector<DeviceDesc> ignored;
    List(capabilities, now, ignored);
    for (const Address& candidate : now) {
        if (candidate.client == address.client && candidate.port == address.port &&
            candidate.name == address.name) {
            return true;
        }
    }
    for (const Address& candidate : now) {
        if (candidate.name == address.name) {
            address = candidate;
            return true;
        }
    }
    return false;
}

int AlsaSeqBackend::CreateOwnPort(snd_seq_t* seq, const char* name, unsigned capabilities) {
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    snd_seq_port_info_set_name(info, name);
    snd_seq_port_info_set_capability(info, capabilities);
    snd_seq_port_info_set_type(info,
                               SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // Input ports stamp arrivals with our queue's real time, which maps straight to our clock.
    snd_seq_port_info_set_timestamping(info, 1);
    snd_seq_port_info_set_timestamp_real(info, 1);
    snd_seq_port_info_set_timestamp_queue(info, queue_);
    if (snd_seq_create_port(seq, info) < 0) return -1;
    return snd_seq_port_info_get_port(info);
}

OpenError AlsaSeqBackend::OpenOutput(size_t index, std::unique_ptr<OutputDevice>& device) {
    std::lock_guard lock(mutex_);
    if (!ConnectLocked() || index >= outputs_.size()) return OpenError::Vanished;
    Address target = outputs_[index];
    if (!Resolve(target, kWritable)) return OpenError::Vanished;
    const auto freeTag = std::find(tagsInUse_.begin() + 1, tagsInUse_.end(), 0);
    if (freeTag == tagsInUse_.end()) return OpenError::InUse;
    const int port = CreateOwnPort(seq_, "Cantabrix Out", kReadable);
    if (port < 0) return OpenError::Other;
    const int rc = snd_seq_connect_to(seq_, port, target.client, target.port);
    if (rc < 0) {
        snd_seq_delete_port(seq_, port);
        return rc == -EBUSY ? OpenError::InUse : OpenError::Other;
    }
    *freeTag = 1;
    device = std::make_unique<AlsaOutput>(*this, port,
                                          static_cast<uint8_t>(freeTag - tagsInUse_.begin()));
    return OpenError::None;
}

OpenError AlsaSeqBackend::OpenInput(size_t index, InputSink* sink,
                                    std::unique_ptr<InputDevice>& device) {
    std::lock_guard lock(mutex_);
    if (!ConnectLocked() || index >= inputs_.size()) return OpenError::Vanished;
    Address source = inputs_[index];
    if (!Resolve(source, kReadable)) return OpenError::Vanished;
    if (!ConnectInputLocked()) return OpenError::Other;
    // The input thread reads the input client's handle; nothing else may use it meanwhile.
    StopInputThread();
    OpenError error = OpenError::None;
    const int port = CreateOwnPort(inputSeq_, "Cantabrix In", kWritable);
    if (port < 0) {
        error = OpenError::Other;
    } else if (const int rc = snd_seq_connect_from(inputSeq_, port, source.client, source.port);
               rc < 0) {
        snd_seq_delete_port(inputSeq_, port);
        error = rc == -EBUSY ? OpenError::InUse : OpenError::Other;
    } else {
        auto input = std::make_unique<AlsaInput>(*this, port, sink);
        openInputs_.push_back(input.get());
        device = std::move(input);
    }
    StartInputThread();
    return error;
}

void AlsaSeqBackend::ClosePort(int port, uint8_t tag) {
    std::lock_guard lock(mutex_);
    if (seq_ != nullptr) snd_seq_delete_port(seq_, port);
    if (tag != 0) tagsInUse_[tag] = 0;
}

void AlsaSeqBackend::RemoveInput(AlsaInput* input) {
    std::lock_guard lock(mutex_);
    StopInputThread();
    openInputs_.erase(std::remove(openInputs_.begin(), openInputs_.end(), input),
                      openInputs_.end());
    snd_seq_delete_port(inputSeq_, input->Port());
    StartInputThread();
}

void AlsaSeqBackend::StartInputThread() {
    if (openInputs_.empty() || inputThread_.joinable()) return;
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) return;
    inputThread_ = std::thread([this] { InputLoop(); });
}

void AlsaSeqBackend::StopInputThread() {
    if (!inputThread_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
    inputThread_.join();
    close(stopFd_);
    stopFd_ = -1;
}

void AlsaSeqBackend::InputLoop() noexcept {
    pollfd fds[8];
    const int seqFds = std::min(snd_seq_poll_descriptors_count(inputSeq_, POLLIN), 7);
    snd_seq_poll_descriptors(inputSeq_, fds, static_cast<unsigned>(seqFds), POLLIN);
    fds[seqFds] = pollfd{stopFd_, POLLIN, 0};
    for (;;) {
        if (poll(fds, static_cast<nfds_t>(seqFds + 1), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[seqFds].revents & POLLIN) return;
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int rc = snd_seq_event_input(inputSeq_, &event);
            if (rc == -ENOSPC) continue;  // the kernel dropped some on overrun; read on
            if (rc < 0 || event == nullptr) break;
            for (AlsaInput* input : openInputs_) {
                if (input->Port() == event->dest.port) input->Deliver(*event);
            }
        }
    }
}

}  // namespace tb
