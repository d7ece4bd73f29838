#include "engine/tests/alsa_check_support.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace tb::alsacheck {

namespace {

// No JACK server or sound server is reached, and no synthesizer is offered: the lists hold the
// machine's ALSA devices alone.
const bool environmentSet = [] {
    unsetenv("CX_TONEBUS_LOOPBACK");
    setenv("JACK_DEFAULT_SERVER", "cantabrix-no-server", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("CX_SOUNDFONT", "none", 1);
    return true;
}();

std::string FullName(snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
    return std::string(snd_seq_client_info_get_name(client)) + ":" +
           snd_seq_port_info_get_name(port);
}

}  // namespace

std::string ThroughName(int port) {
    return "Midi Through:Midi Through Port-" + std::to_string(port);
}

std::string VirmidiName(int device) {
    const std::string n = "0-" + std::to_string(device);
    return "Virtual Raw MIDI " + n + ":VirMIDI " + n;
}

std::vector<std::string> MachineOutputs() {
    std::vector<std::string> names;
    for (int i = 0; i < kThroughPorts; ++i) names.push_back(ThroughName(i));
    for (int i = 0; i < kVirmidiDevices; ++i) names.push_back(VirmidiName(i));
    return names;
}

bool InCheckMachine() {
    const char* value = std::getenv("CX_ALSA_VM");
    return environmentSet && value != nullptr && std::string(value) == "1" &&
           access("/dev/snd/seq", R_OK | W_OK) == 0;
}

bool Guest(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

Nanos MonotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanos{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

uint16_t Checksum(const std::string& name) {
    uint16_t sum = 0;
    for (char c : name) sum = static_cast<uint16_t>(sum + static_cast<signed char>(c));
    return sum;
}

std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
        if (digits.size() == 2) {
            out.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

bool FindPort(snd_seq_t* seq, const std::string& name, int& client, int& port) {
    snd_seq_client_info_t* clientInfo;
    snd_seq_port_info_t* portInfo;
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_alloca(&portInfo);
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(seq, clientInfo) >= 0) {
        snd_seq_port_info_set_client(portInfo, snd_seq_client_info_get_client(clientInfo));
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(seq, portInfo) >= 0) {
            if (FullName(clientInfo, portInfo) == name) {
                client = snd_seq_port_info_get_client(portInfo);
                port = snd_seq_port_info_get_port(portInfo);
                return true;
            }
        }
    }
    return false;
}

SeqListener::SeqListener(const std::string& clientName, bool asDevice) {
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
        seq_ = nullptr;
        return;
    }
    snd_seq_set_client_name(seq_, clientName.c_str());
    client_ = snd_seq_client_id(seq_);
    // Everything a song sends may wait here before the thread reads it.
    snd_seq_set_client_pool_input(seq_, 2000);
    snd_seq_set_input_buffer_size(seq_, 1 << 16);

    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    snd_seq_port_info_set_name(info, "Check In");
    // Without SUBS_WRITE nobody else connects to the port, so no device list shows it.
    const unsigned capabilities = asDevice ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                           : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT;
    snd_seq_port_info_set_capability(info, capabilities);
    snd_seq_port_info_set_type(info,
                               SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (snd_seq_create_port(seq_, info) < 0) {
        snd_seq_close(seq_);
        seq_ = nullptr;
        return;
    }
    port_ = snd_seq_port_info_get_port(info);
    thread_ = std::thread([this] { Run(); });
}

SeqListener::~SeqListener() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (seq_ != nullptr) snd_seq_close(seq_);
}

std::string SeqListener::DeviceName() const {
    snd_seq_client_info_t* info;
    snd_seq_client_info_alloca(&info);
    snd_seq_get_client_info(seq_, info);
    return std::string(snd_seq_client_info_get_name(info)) + ":Check In";
}

bool SeqListener::Listen(const std::string& name) {
    int client = 0;
    int port = 0;
    if (!Ready() || !FindPort(seq_, name, client, port)) return false;
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    const snd_seq_addr_t sender{static_cast<unsigned char>(client),
                                static_cast<unsigned char>(port)};
    const snd_seq_addr_t dest{static_cast<unsigned char>(client_),
                              static_cast<unsigned char>(port_)};
    snd_seq_port_subscribe_set_sender(subscription, &sender);
    snd_seq_port_subscribe_set_dest(subscription, &dest);
    // No time update: what arrives keeps the stamp it was placed on its queue with.
    return snd_seq_subscribe_port(seq_, subscription) == 0;
}

bool SeqListener::Occupy(const std::string& name) {
    int client = 0;
    int port = 0;
    if (!Ready() || !FindPort(seq_, name, client, port)) return false;
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    // Our port plays to theirs, exclusively.
    const snd_seq_addr_t sender{static_cast<unsigned char>(client_),
                                static_cast<unsigned char>(port_)};
    const snd_seq_addr_t dest{static_cast<unsigned char>(client), static_cast<unsigned char>(port)};
    snd_seq_port_subscribe_set_sender(subscription, &sender);
    snd_seq_port_subscribe_set_dest(subscription, &dest);
    snd_seq_port_subscribe_set_exclusive(subscription, 1);
    return snd_seq_subscribe_port(seq_, subscription) == 0;
}

void SeqListener::Run() {
    const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
    std::vector<pollfd> fds(static_cast<size_t>(count));
    snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
    while (!stop_.load()) {
        if (poll(fds.data(), fds.size(), 20) <= 0) continue;
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int rc = snd_seq_event_input(seq_, &event);
            if (rc == -ENOSPC) {
                ADD_FAILURE() << "the listener's input overflowed";
                continue;
            }
            if (rc < 0 || event == nullptr) break;
            Arrival arrival;
            arrival.client = event->source.client;
            arrival.port = event->source.port;
            if ((event->flags & SND_SEQ_TIME_STAMP_MASK) == SND_SEQ_TIME_STAMP_REAL) {
                arrival.stamp =
                    Nanos{event->time.time.tv_sec} * 1'000'000'000 + event->time.time.tv_nsec;
            }
            arrival.received = MonotonicNanos();
            const auto& note = event->data.note;
            const auto& control = event->data.control;
            // Decoded here on its own terms rather than with the backend's codec, so a fault
            // the two shared would still show.
            switch (event->type) {
                case SND_SEQ_EVENT_NOTEON:
                    arrival.message = Msg(0x90u | note.channel, note.note, note.velocity);
                    break;
                case SND_SEQ_EVENT_NOTEOFF:
                    arrival.message = Msg(0x80u | note.channel, note.note, note.velocity);
                    break;
                case SND_SEQ_EVENT_CONTROLLER:
                    arrival.message = Msg(0xB0u | control.channel, control.param,
                                          static_cast<uint32_t>(control.value));
                    break;
                case SND_SEQ_EVENT_PGMCHANGE:
                    arrival.message =
                        Msg(0xC0u | control.channel, static_cast<uint32_t>(control.value));
                    break;
                case SND_SEQ_EVENT_PITCHBEND: {
                    const auto bend = static_cast<uint32_t>(control.value + 8192);
                    arrival.message = Msg(0xE0u | control.channel, bend & 0x7F, bend >> 7);
                    break;
                }
                case SND_SEQ_EVENT_SYSEX: {
                    const auto* data = static_cast<const uint8_t*>(event->data.ext.ptr);
                    arrival.bytes.assign(data, data + event->data.ext.len);
                    break;
                }
                case SND_SEQ_EVENT_PORT_SUBSCRIBED:
                case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
                    continue;
                default:
                    arrival.message = 0x100u | event->type;  // shows as an unexpected message
                    break;
            }
            std::lock_guard lock(mutex_);
            arrivals_.push_back(std::move(arrival));
            lastArrival_ = MonotonicNanos();
            arrived_.notify_all();
        }
    }
}

std::vector<Arrival> SeqListener::Arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

std::vector<Arrival> SeqListener::From(const std::string& name) {
    int client = 0;
    int port = 0;
    std::vector<Arrival> out;
    if (!FindPort(seq_, name, client, port)) return out;
    for (const Arrival& a : Arrivals()) {
        if (a.client == client && a.port == port) out.push_back(a);
    }
    return out;
}

void SeqListener::Clear() {
    std::lock_guard lock(mutex_);
    arrivals_.clear();
}

bool SeqListener::WaitForCount(size_t count, milliseconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return arrivals_.size() >= count; });
}

void SeqListener::WaitQuiet(milliseconds quiet, milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    Nanos since = MonotonicNanos();
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(milliseconds(10));
        std::lock_guard lock(mutex_);
        const Nanos last = std::max(lastArrival_, since);
        if (MonotonicNanos() - last >= quiet.count() * 1'000'000) return;
    }
}

RawMidiReader::RawMidiReader(int device) {
    const std::string path = "/dev/snd/midiC0D" + std::to_string(device);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    // The virtual device passes bytes on only once its input has been started by a read.
    uint8_t ignored[16];
    [[maybe_unused]] const ssize_t none = read(fd_, ignored, sizeof ignored);
    thread_ = std::thread([this] { Run(); });
}

RawMidiReader::~RawMidiReader() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
}

void RawMidiReader::Run() {
    pollfd fd{fd_, POLLIN, 0};
    while (!stop_.load()) {
        if (poll(&fd, 1, 20) <= 0) continue;
        uint8_t buffer[256];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) continue;
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), buffer, buffer + got);
    }
}

std::vector<uint8_t> RawMidiReader::Bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::vector<uint32_t> RawMidiReader::Messages() {
    std::vector<uint32_t> out;
    uint8_t status = 0;
    uint8_t data[2];
    size_t have = 0;
    bool inSysex = false;
    for (const uint8_t byte : Bytes()) {
        if (byte >= 0xF8) {
            out.push_back(byte);
            continue;
        }
        if (byte & 0x80) {
            inSysex = byte == 0xF0;
            status = byte < 0xF0 ? byte : 0;
            have = 0;
            continue;
        }
        if (inSysex || status == 0) continue;
        data[have++] = byte;
        const size_t needed = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (have == needed) {
            out.push_back(Msg(status, data[0], needed == 2 ? data[1] : 0));
            have = 0;
        }
    }
    return out;
}

bool RawMidiReader::WaitForBytes(size_t count, milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Bytes().size() < count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

RecordingWindow::RecordingWindow() {
    const TbWindowProcs procs{&Send, &Post, nullptr, nullptr};
    handle_ = TbRegisterWindow(&procs, this);
}

RecordingWindow::~RecordingWindow() {
    TbUnregisterWindow(handle_);
}

intptr_t RecordingWindow::Send(void* ctx, TbWindow, uint16_t message, uintptr_t, intptr_t) {
    Post(ctx, 0, message, 0, 0);
    return 0;
}

bool RecordingWindow::Post(void* ctx, TbWindow, uint16_t message, uintptr_t, intptr_t) {
    auto* self = static_cast<RecordingWindow*>(ctx);
    std::lock_guard lock(self->mutex_);
    self->messages_.push_back(message);
    self->changed_.notify_all();
    return true;
}

bool RecordingWindow::WaitFor(uint16_t message, milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        return std::find(messages_.begin(), messages_.end(), message) != messages_.end();
    });
}

void AlsaEngineTest::SetUp() {
    SKIP_OUTSIDE_CHECK_MACHINE();
    TbTestUseRealClock();
    TbSetMessageHook(&Capture, this);
    X34();
    TakeError();
}

void AlsaEngineTest::TearDown() {
    if (!InCheckMachine()) return;
    X27();
    X10();
    X34();  // the last client's close: the devices close and the engine is unconfigured
    TbSetMessageHook(nullptr, nullptr);
    TakeError();
}

std::string AlsaEngineTest::ConfigText(const std::vector<std::string>& outputs) {
    std::string text = "D0";
    for (const std::string& name : outputs) text += "," + std::to_string(Checksum(name));
    return text;
}

int AlsaEngineTest::PortCount() {
    uint8_t info[TbEngineInfoSize] = {};
    MIDIVERSION(info, sizeof info);
    return info[20] | info[21] << 8;
}

uint16_t AlsaEngineTest::TakeError() {
    return static_cast<uint16_t>(X13(nullptr, 0));
}

void AlsaEngineTest::Own() {
    ASSERT_EQ(X40(window.Handle()), 1);
    ASSERT_EQ(X49(1, 0), 1);   // no external start: nothing sends one
    ASSERT_EQ(X22(18, 0), 1);  // no MIDI clock output
    ASSERT_EQ(X22(16, 0), 1);  // no start/stop output
    ASSERT_EQ(X49(14, 0), 1);  // no song position pointer
    ASSERT_EQ(X21(96), 1);
    ASSERT_EQ(X43(500000), 1);  // 120 beats per minute: a tick is 5.208 ms
    // A coarse tick, so that messages placed by the tick's own timing would show.
    ASSERT_EQ(X22(26, 50), 1);
}

int16_t AlsaEngineTest::AddTrack(const std::string& hex, int16_t id) {
    lent_.push_back(Bytes(hex));
    auto& bytes = lent_.back();
    return X41(TbBlock{bytes.data(), static_cast<uint32_t>(bytes.size())},
               static_cast<int32_t>(bytes.size()), id);
}

void AlsaEngineTest::FinishPlayback(milliseconds limit) {
    ASSERT_TRUE(window.WaitFor(TbMsgPlayState, limit)) << "playback never stopped";
    const auto end = std::chrono::steady_clock::now() + limit;
    while (X16() != 1) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "X16 kept failing: " << TakeError();
        std::this_thread::sleep_for(milliseconds(5));
    }
}

void AlsaEngineTest::Capture(void* ctx, const char* caption, const char* text) {
    static_cast<AlsaEngineTest*>(ctx)->shown.push_back(std::string(caption) + "|" + text);
}

}  // namespace tb::alsacheck
