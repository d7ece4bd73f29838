#include "engine/tests/alsa_check_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tb::alsacheck {

namespace {

// No JACK server or sound server is reached, and no synthesizer is offered: the lists hold the
// machine's ALSA devices alone.
const bool environmentSet = [] {
    unsetenv("CX_TONEBUS_LOOPBACK");
    // The last argument makes setenv replace a value inherited from the shell.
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

// Our clients' one port; on failure the client is closed again and `seq` null.
int CreateCheckPort(snd_seq_t*& seq, const char* name, unsigned capabilities) {
    snd_seq_port_info_t* info;
    // The alloca variants take the structure from this function's stack frame, so nothing is freed
    // and the pointer must not leave the function.
    snd_seq_port_info_alloca(&info);
    snd_seq_port_info_set_name(info, name);
    snd_seq_port_info_set_capability(info, capabilities);
    snd_seq_port_info_set_type(info,
                               SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // `seq` is a reference, so the caller sees the null and knows that neither client nor port is
    // left.
    if (snd_seq_create_port(seq, info) < 0) {
        snd_seq_close(seq);
        seq = nullptr;
        return -1;
    }
    return snd_seq_port_info_get_port(info);
}

// The full name of one of our clients' ports, as device lists show it.
std::string CheckPortName(snd_seq_t* seq, const char* port) {
    snd_seq_client_info_t* info;
    snd_seq_client_info_alloca(&info);
    snd_seq_get_client_info(seq, info);
    return std::string(snd_seq_client_info_get_name(info)) + ":" + port;
}

}  // namespace

std::string ThroughName(int port) {
    return "Midi Through:Midi Through Port-" + std::to_string(port);
}

// Device 1 on card 0 gives "Virtual Raw MIDI 0-1:VirMIDI 0-1". FindPort compares whole names, so
// this has to match ALSA's spelling exactly.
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

// The checks load and unload kernel modules, so they run only where CX_ALSA_VM is exactly "1" and
// the sequencer device can be read and written.
bool InCheckMachine() {
    const char* value = std::getenv("CX_ALSA_VM");
    return environmentSet && value != nullptr && std::string(value) == "1" &&
           access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// True only when the shell ran the command and it exited with 0; a missing command or a nonzero
// exit both count as failure.
bool Guest(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

bool LoadVirmidi() {
    // A module that is already loaded is left as it is: midi_devs takes effect only when modprobe
    // really loads it.
    struct stat info {};
    return stat("/sys/module/snd_virmidi", &info) == 0 ||
           Guest("modprobe snd-virmidi midi_devs=" + std::to_string(kVirmidiDevices));
}

// Adds the characters as signed values, wrapping at 16 bits: "AB" gives 65 + 66 = 131, while a
// byte of 0xC3 in a UTF-8 name counts as -61. ConfigText names devices by this number.
uint16_t Checksum(const std::string& name) {
    uint16_t sum = 0;
    for (char c : name) sum = static_cast<uint16_t>(sum + static_cast<signed char>(c));
    return sum;
}

// Anything that is not a hex digit is skipped, so "90 3C 40" and "903C40" give the same three
// bytes. Digits pair up across separators, and an odd one at the end is dropped.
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

// Walks every client and each of its ports, and the first full-name match wins. `client` and
// `port` are written only on success.
bool FindPort(snd_seq_t* seq, const std::string& name, int& client, int& port) {
    snd_seq_client_info_t* clientInfo;
    snd_seq_port_info_t* portInfo;
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_alloca(&portInfo);
    // The query looks for the next number above the one held here, so -1 starts the walk at client
    // 0; the port query below starts the same way for each client.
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
    // Non-blocking, so that reading an empty queue returns an error that ends the inner loop of
    // Run. A blocking read would keep the thread from seeing stop_.
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
        seq_ = nullptr;
        return;
    }
    snd_seq_set_client_name(seq_, clientName.c_str());
    client_ = snd_seq_client_id(seq_);
    // Everything a song sends may wait here before the thread reads it.
    snd_seq_set_client_pool_input(seq_, 2000);
    snd_seq_set_input_buffer_size(seq_, 1 << 16);

    // Without SUBS_WRITE nobody else connects to the port, so no device list shows it.
    const unsigned capabilities = asDevice ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                           : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT;
    port_ = CreateCheckPort(seq_, "Check In", capabilities);
    // CreateCheckPort has already closed the client. Without a thread or a handle the destructor
    // has nothing to do.
    if (seq_ == nullptr) return;
    // Started last, since Run uses the handle and its buffers from the first moment.
    thread_ = std::thread([this] { Run(); });
}

SeqListener::~SeqListener() {
    stop_.store(true);
    // Run reads from seq_, so the thread must be gone before the handle is closed. It notices
    // stop_ within about one 20 ms poll.
    if (thread_.joinable()) thread_.join();
    if (seq_ != nullptr) snd_seq_close(seq_);
}

std::string SeqListener::DeviceName() const {
    return CheckPortName(seq_, "Check In");
}

// Subscribes our port to what the named port sends. With `exclusive` set the kernel refuses the
// subscription if the port already has a reader, and refuses later readers while ours stands.
bool SeqListener::Listen(const std::string& name, bool exclusive) {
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
    snd_seq_port_subscribe_set_exclusive(subscription, exclusive ? 1 : 0);
    // No time update: what arrives keeps the stamp it was placed on its queue with.
    return snd_seq_subscribe_port(seq_, subscription) == 0;
}

// The reverse of Listen: the named port is the destination here, so it is its writing side that is
// taken. Both need the port to exist at the time of the call.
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
        // The timeout bounds how long a set stop_ goes unnoticed; a timeout and a poll error both
        // lead back to the check.
        if (poll(fds.data(), fds.size(), 20) <= 0) continue;
        // Reads until nothing is left. The library fetches several events from the kernel at once,
        // and poll does not report those already waiting in its buffer.
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int rc = snd_seq_event_input(seq_, &event);
            // The kernel's pool ran full and events were lost. The check fails, but reading goes
            // on with what is still queued.
            if (rc == -ENOSPC) {
                ADD_FAILURE() << "the listener's input overflowed";
                continue;
            }
            if (rc < 0 || event == nullptr) break;
            Arrival arrival;
            arrival.client = event->source.client;
            arrival.port = event->source.port;
            // Only a real-time stamp can be turned into nanoseconds; an event stamped in ticks
            // keeps the default stamp.
            if ((event->flags & SND_SEQ_TIME_STAMP_MASK) == SND_SEQ_TIME_STAMP_REAL) {
                arrival.stamp =
                    Nanos{event->time.time.tv_sec} * 1'000'000'000 + event->time.time.tv_nsec;
            }
            arrival.received = MonotonicNow();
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
                    // ALSA counts pitch bend from -8192 to 8191. Shifted up, the centre 0 becomes
                    // 8192, which splits into the low seven bits 0x00 and the high seven bits
                    // 0x40.
                    const auto bend = static_cast<uint32_t>(control.value + 8192);
                    arrival.message = Msg(0xE0u | control.channel, bend & 0x7F, bend >> 7);
                    break;
                }
                case SND_SEQ_EVENT_SYSEX: {
                    const auto* data = static_cast<const uint8_t*>(event->data.ext.ptr);
                    // The pointer leads into the library's input buffer, which later reads reuse,
                    // so the bytes are copied now. A dump sent in several events becomes several
                    // arrivals.
                    arrival.bytes.assign(data, data + event->data.ext.len);
                    break;
                }
                case SND_SEQ_EVENT_PORT_SUBSCRIBED:
                case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
                    // Continues the reading loop, so connection notices are neither stored nor
                    // counted as activity by WaitQuiet.
                    continue;
                default:
                    arrival.message = 0x100u | event->type;  // shows as an unexpected message
                    break;
            }
            // Taken only for storing, after the decoding, so the waiting test is held up briefly.
            // lastArrival_ changes under the same lock, which WaitQuiet also takes.
            std::lock_guard lock(mutex_);
            arrivals_.push_back(std::move(arrival));
            lastArrival_ = MonotonicNow();
            arrived_.notify_all();
        }
    }
}

// Hands out a copy, so the caller can walk it while the thread keeps appending.
std::vector<Arrival> SeqListener::Arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

// The name is looked up at the time of the call: if the port has gone since, the result is empty
// even though its events are still stored.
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

// lastArrival_ stays as it was, so WaitQuiet still measures from events that have been cleared.
void SeqListener::Clear() {
    std::lock_guard lock(mutex_);
    arrivals_.clear();
}

// Counts what has been stored since the last Clear, so arrivals from before the call count too.
// False means the limit ran out first.
bool SeqListener::WaitForCount(size_t count, milliseconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return arrivals_.size() >= count; });
}

// Silence is measured from the call or the last arrival, whichever is later. With quiet 100 ms and
// a last event 40 ms into the wait, it returns about 140 ms after the call. Reaching the limit
// returns just the same and reports nothing.
void SeqListener::WaitQuiet(milliseconds quiet, milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    Nanos since = MonotonicNow();
    while (std::chrono::steady_clock::now() < end) {
        // Sleeps before taking the lock, so the listening thread can store events in the meantime.
        std::this_thread::sleep_for(milliseconds(10));
        std::lock_guard lock(mutex_);
        const Nanos last = std::max(lastArrival_, since);
        if (MonotonicNow() - last >= quiet.count() * 1'000'000) return;
    }
}

SeqSender::SeqSender(const std::string& clientName, bool asDevice) {
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
        seq_ = nullptr;
        return;
    }
    snd_seq_set_client_name(seq_, clientName.c_str());
    // An event has to fit into the output buffer whole, payload included, so this limits the size
    // of one system-exclusive piece.
    snd_seq_set_output_buffer_size(seq_, 1 << 16);
    port_ = CreateCheckPort(seq_, "Check Out",
                            asDevice ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                     : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT);
}

SeqSender::~SeqSender() {
    if (seq_ != nullptr) snd_seq_close(seq_);
}

std::string SeqSender::DeviceName() const {
    return CheckPortName(seq_, "Check Out");
}

bool SeqSender::ConnectTo(const std::string& name) {
    int client = 0;
    int port = 0;
    return Ready() && FindPort(seq_, name, client, port) &&
           snd_seq_connect_to(seq_, port_, client, port) == 0;
}

// Sends to whoever is subscribed to our port, past any queue, and drains at once so that the event
// leaves before the call returns. With no subscriber it goes nowhere, which is not an error here.
bool SeqSender::Output(snd_seq_event_t& event) {
    event.source.port = static_cast<unsigned char>(port_);
    event.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
    event.dest.port = SND_SEQ_ADDRESS_UNKNOWN;
    event.queue = SND_SEQ_QUEUE_DIRECT;
    return snd_seq_event_output(seq_, &event) >= 0 && snd_seq_drain_output(seq_) >= 0;
}

bool SeqSender::Note(uint8_t channel, uint8_t key, uint8_t velocity) {
    snd_seq_event_t event;
    // Clears the fields that are not set below, such as flags and tag, which would otherwise hold
    // stack garbage.
    snd_seq_ev_clear(&event);
    event.type = SND_SEQ_EVENT_NOTEON;
    event.data.note.channel = channel;
    event.data.note.note = key;
    event.data.note.velocity = velocity;
    return Output(event);
}

// Cuts the dump into events of at most `piece` bytes: 10 bytes with piece 4 go out as 4, 4 and 2.
// `piece` must be above 0 or the loop would not advance.
bool SeqSender::Sysex(const std::vector<uint8_t>& bytes, size_t piece) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_sysex(&event, static_cast<unsigned>(std::min(piece, bytes.size() - at)),
                             const_cast<uint8_t*>(bytes.data() + at));
        if (!Output(event)) return false;
    }
    return true;
}

RawMidiWriter::RawMidiWriter(int device) {
    const std::string path = "/dev/snd/midiC0D" + std::to_string(device);
    fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

RawMidiWriter::~RawMidiWriter() {
    if (fd_ >= 0) close(fd_);
}

bool RawMidiWriter::Write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    // write may accept only part of the data, so the rest is offered again from `done`. A signal
    // merely repeats the call; any other error, or a write of nothing, gives up.
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

RawMidiReader::RawMidiReader(int device) {
    const std::string path = "/dev/snd/midiC0D" + std::to_string(device);
    // Non-blocking, so the first read below returns at once although no data is there yet, and a
    // read in Run cannot hang past stop_.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    // The virtual device passes bytes on only once its input has been started by a read.
    uint8_t ignored[16];
    [[maybe_unused]] const ssize_t none = read(fd_, ignored, sizeof ignored);
    thread_ = std::thread([this] { Run(); });
}

RawMidiReader::~RawMidiReader() {
    stop_.store(true);
    // The thread polls and reads fd_, so it has to end before the descriptor is closed.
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

// Parses a copy of everything received so far, from the start, so each call returns the complete
// list again and a message still incomplete is left out.
std::vector<uint32_t> RawMidiReader::Messages() {
    std::vector<uint32_t> out;
    uint8_t status = 0;
    uint8_t data[2];
    size_t have = 0;
    bool inSysex = false;
    for (const uint8_t byte : Bytes()) {
        // Real-time bytes may fall inside another message. They are listed on their own and leave
        // the status and the data gathered so far untouched.
        if (byte >= 0xF8) {
            out.push_back(byte);
            continue;
        }
        if (byte & 0x80) {
            inSysex = byte == 0xF0;
            // F0 to F7 clear the running status, so data bytes after them are dropped until the
            // next channel status.
            status = byte < 0xF0 ? byte : 0;
            have = 0;
            continue;
        }
        if (inSysex || status == 0) continue;
        data[have++] = byte;
        // The mask joins 0xC0 and 0xD0, the two types with one data byte: 0xD3 & 0xE0 is 0xC0,
        // while 0xE3 & 0xE0 is 0xE0.
        const size_t needed = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (have == needed) {
            out.push_back(Msg(status, data[0], needed == 2 ? data[1] : 0));
            // `status` is kept, so 90 3C 40 3E 40 yields two note-ons.
            have = 0;
        }
    }
    return out;
}

// Polls every 5 ms, as Run signals nothing. The count covers all bytes since the reader was
// opened.
bool RawMidiReader::WaitForBytes(size_t count, milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Bytes().size() < count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// Becomes part of the test's name, where googletest accepts only letters, digits and underscores.
std::string FailureName(const ::testing::TestParamInfo<Failure>& failure) {
    switch (failure.param) {
        case Failure::ClientGone:
            return "ClientGone";
        case Failure::ModuleUnloaded:
            return "ModuleUnloaded";
        case Failure::Occupied:
            return "Occupied";
    }
    return "Unknown";
}

DeviceTrouble::DeviceTrouble(Failure failure, bool input) : failure_(failure), input_(input) {
    switch (failure) {
        case Failure::ClientGone:
            if (!Guest("rmmod snd_virmidi")) return;
            StartClient();
            // The engine reads from a sender and plays to a listener, so the direction decides
            // which of our two clients acts as the device.
            device_ = input ? source_->DeviceName() : receiver_->DeviceName();
            break;
        case Failure::ModuleUnloaded:
        case Failure::Occupied:
            virmidi_ = failure == Failure::Occupied ? 2 : 1;
            device_ = VirmidiName(virmidi_);
            break;
    }
}

DeviceTrouble::~DeviceTrouble() {
    // Ends any exclusive subscription first. LoadVirmidi then restores the module if this trouble
    // removed it, and does nothing otherwise.
    occupier_.reset();
    EXPECT_TRUE(LoadVirmidi()) << "later checks need the raw MIDI devices";
}

// A void function of its own because ASSERT_TRUE returns from the function it stands in, which a
// constructor does not allow. A failure ends only this function, not the caller.
void DeviceTrouble::StartClient() {
    if (input_) {
        source_ = std::make_unique<SeqSender>(kCheckDevice, true);
        ASSERT_TRUE(source_->Ready());
    } else {
        receiver_ = std::make_unique<SeqListener>(kCheckDevice, true);
        ASSERT_TRUE(receiver_->Ready());
    }
}

void DeviceTrouble::Break() {
    switch (failure_) {
        case Failure::ClientGone:
            // StartClient filled one of the two, and resetting the other does nothing. Closing the
            // client takes its port off the sequencer.
            receiver_.reset();
            source_.reset();
            break;
        case Failure::ModuleUnloaded:
            // rmmod refuses a module that is in use, so nobody may hold one of its devices open at
            // this point.
            ASSERT_TRUE(Guest("rmmod snd_virmidi"));
            break;
        case Failure::Occupied:
            occupier_ = std::make_unique<SeqListener>("Cantabrix Occupier");
            // An input is blocked by reading from it exclusively, an output by writing to it
            // exclusively.
            ASSERT_TRUE(input_ ? occupier_->Listen(device_, true) : occupier_->Occupy(device_));
            break;
    }
}

void DeviceTrouble::Repair() {
    switch (failure_) {
        case Failure::ClientGone:
            // The kernel hands out the lowest free number, so something must take the old.
            placeholder_ = std::make_unique<SeqListener>("Cantabrix Placeholder");
            // Uses the same client name as before, so the device returns under its old name but a
            // new number. placeholder_ is a member so that the old number stays taken.
            StartClient();
            break;
        case Failure::ModuleUnloaded:
            ASSERT_TRUE(LoadVirmidi());
            break;
        case Failure::Occupied:
            occupier_.reset();
            break;
    }
}

RecordingWindow::RecordingWindow() {
    // The empty third slot makes the engine treat the window as having no waiting message. `this`
    // becomes the callback context, so the object must stay at its address until the destructor
    // unregisters it.
    const TbWindowProcs procs{&Send, &Post, nullptr, &TakeInternal};
    handle_ = TbRegisterWindow(&procs, this);
}

RecordingWindow::~RecordingWindow() {
    // Takes the lock that posts run under, so a post in progress finishes before the window is
    // removed.
    TbUnregisterWindow(handle_);
}

void RecordingWindow::Keep(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(mutex_);
    kept_.push_back(TbNotification{handle_, message, wParam, lParam});
    changed_.notify_all();
}

intptr_t RecordingWindow::Send(void* ctx, TbWindow, uint16_t message, uintptr_t wParam,
                               intptr_t lParam) {
    auto* self = static_cast<RecordingWindow*>(ctx);
    self->Keep(message, wParam, lParam);
    // Keep has released mutex_ by now, so the engine call made while handling a full buffer does
    // not run under it.
    self->OnTakeMessage(message, wParam, lParam);
    return 0;
}

// Runs with the engine's window mutex held, so it only stores the message. Internal ones are
// queued a second time, for TakeInternal to hand out in order.
bool RecordingWindow::Post(void* ctx, TbWindow, uint16_t message, uintptr_t wParam,
                           intptr_t lParam) {
    auto* self = static_cast<RecordingWindow*>(ctx);
    self->Keep(message, wParam, lParam);
    if (message == TbMsgEngineInternal) {
        std::lock_guard lock(self->mutex_);
        self->internal_.push_back(TbNotification{self->handle_, message, wParam, lParam});
    }
    return true;
}

bool RecordingWindow::TakeInternal(void* ctx, uintptr_t* wParam, intptr_t* lParam) {
    auto* self = static_cast<RecordingWindow*>(ctx);
    std::lock_guard lock(self->mutex_);
    // An empty queue leaves both outputs untouched.
    if (self->internal_.empty()) return false;
    *wParam = self->internal_.front().wParam;
    *lParam = self->internal_.front().lParam;
    self->internal_.pop_front();
    return true;
}

// Looks through everything kept since the window was made, so a message that arrived before the
// call satisfies it at once.
bool RecordingWindow::WaitFor(uint16_t message, milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        return std::any_of(kept_.begin(), kept_.end(),
                           [&](const TbNotification& n) { return n.message == message; });
    });
}

std::vector<TbNotification> RecordingWindow::Of(uint16_t message) {
    std::lock_guard lock(mutex_);
    std::vector<TbNotification> out;
    for (const TbNotification& n : kept_) {
        if (n.message == message) out.push_back(n);
    }
    return out;
}

// Passes queued internal messages to X31 on the calling thread. `done` is tested after the queue
// is drained and before the limit, so it gets at least one chance even with a limit of 0.
bool RecordingWindow::PumpUntil(const std::function<bool()>& done, milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
        while (TakeInternal(this, &wParam, &lParam)) X31(wParam, lParam);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
}

bool RecordingWindow::ArmTake(uint32_t size) {
    // Sized before any pointer is lent: a later resize could move the storage the engine writes
    // to.
    for (std::vector<uint8_t>& buffer : buffers_) buffer.assign(size, 0);
    filling_ = 0;
    take_.clear();
    // The state is reset ahead of X19, since messages about the new take may follow as soon as the
    // buffer is lent. Only the first buffer goes out here; OfferSpare lends the second.
    takeEnded_ = false;
    return X19(TbBlock{buffers_[0].data(), size}, -1) == 1;
}

bool RecordingWindow::OfferSpare() {
    // 1 - filling_ swaps 0 and 1, giving the buffer that is not being filled.
    std::vector<uint8_t>& spare = buffers_[1 - filling_];
    return X36(TbBlock{spare.data(), static_cast<uint32_t>(spare.size())}, -1, 0) == 1;
}

void RecordingWindow::OnTakeMessage(uint16_t message, uintptr_t wParam, intptr_t lParam) {
    const std::vector<uint8_t>& current = buffers_[filling_];
    // lParam holds the number of bytes recorded, cut to the buffer's size so that the copy stays
    // inside it.
    const auto bytes = std::min(static_cast<size_t>(lParam), current.size());
    if (message == TbMsgRecordBufferFull &&
        reinterpret_cast<const void*>(wParam) == current.data()) {
        // The spare took over; the full one follows it as the next spare.
        take_.insert(take_.end(), current.begin(), current.begin() + static_cast<long>(bytes));
        // The order matters: the bytes are saved before the buffer is lent again, and the index
        // flips before OfferSpare, which would otherwise offer the buffer now being filled.
        filling_ = 1 - filling_;
        EXPECT_TRUE(OfferSpare()) << "the buffer handed back is lent again";
    } else if (message == TbMsgRecordEnded && static_cast<int16_t>(wParam) == -1 &&
               !current.empty()) {
        // The last buffer is usually only partly full, so just the reported bytes join the take.
        take_.insert(take_.end(), current.begin(), current.begin() + static_cast<long>(bytes));
        takeEnded_ = true;
    }
}

// Cuts a name to the 31 characters a dialog list shows. "Virtual Raw MIDI 0-1:VirMIDI 0-1" has 32,
// so it loses its final digit, but the first number still tells the devices apart.
std::string Listed(const std::string& name) {
    constexpr size_t kListedLength = 31;
    return name.substr(0, std::min(name.size(), kListedLength));
}

ScriptedDialog::ScriptedDialog(std::function<void(TbWindow)> script) : script_(std::move(script)) {
    const TbDialogUi ui{&Run, [](void*, TbWindow) {}, [](void*, TbWindow) {}};
    TbSetDialogUi(&ui, this);
}

ScriptedDialog::~ScriptedDialog() {
    // The callbacks hold a pointer to this object, so they are removed before it goes.
    TbSetDialogUi(nullptr, nullptr);
}

void ScriptedDialog::Run(void* ctx, TbWindow dialog) {
    X12(dialog, TbDlgShown, 0, 0);
    static_cast<ScriptedDialog*>(ctx)->script_(dialog);
}

std::vector<std::string> Lines(TbWindow dialog, uint16_t control) {
    std::vector<std::string> lines;
    for (uint16_t i = 0; i < TbDialogLineCount(dialog, control); ++i) {
        char text[64] = {};
        TbDialogLine(dialog, control, i, text, sizeof text);
        lines.emplace_back(text);
    }
    return lines;
}

namespace {

// A missing name fails the check and yields the number of lines, one past the last valid index.
intptr_t LineOf(TbWindow dialog, uint16_t control, const std::string& listedName) {
    const auto lines = Lines(dialog, control);
    const auto it = std::find(lines.begin(), lines.end(), listedName);
    EXPECT_NE(it, lines.end()) << listedName;
    return it - lines.begin();
}

}  // namespace

void AddToPorts(TbWindow dialog, const std::string& listedName) {
    X12(dialog, TbDlgSelect, TbDlgAvailablePorts,
        LineOf(dialog, TbDlgAvailablePorts, listedName) | (1 << 16));
    X12(dialog, TbDlgCommand, TbDlgAdd, TbDlgClicked);
}

void ChooseInput(TbWindow dialog, const std::string& listedName) {
    X12(dialog, TbDlgSelect, TbDlgInputPort, LineOf(dialog, TbDlgInputPort, listedName));
}

void AlsaEngineTest::SetUp() {
    SKIP_OUTSIDE_CHECK_MACHINE();
    TbTestUseRealClock();
    TbSetMessageHook(&Capture, this);
    X34();
    TakeError();
}

void AlsaEngineTest::TearDown() {
    // googletest runs TearDown even after SetUp has skipped, so the same condition keeps the
    // engine untouched on other machines.
    if (!InCheckMachine()) return;
    X27();
    X10();
    X34();  // the last client's close: the devices close and the engine is unconfigured
    // The hook goes after X34, so messages shown while closing still reach `shown`, and before the
    // fixture it points to is destroyed.
    TbSetMessageHook(nullptr, nullptr);
    TakeError();
}

// Writes "D", the input's checksum or 0 for none, then the outputs in order. No input and one
// output with checksum 131 give "D0,131".
std::string AlsaEngineTest::ConfigText(const std::vector<std::string>& outputs,
                                       const std::string& input) {
    std::string text = "D" + std::to_string(input.empty() ? 0 : Checksum(input));
    for (const std::string& name : outputs) text += "," + std::to_string(Checksum(name));
    return text;
}

int AlsaEngineTest::PortCount() {
    uint8_t info[TbEngineInfoSize] = {};
    MIDIVERSION(info, sizeof info);
    // Reads a 16-bit count with the low byte first: 02 00 at offset 20 is 2.
    return info[20] | info[21] << 8;
}

uint16_t AlsaEngineTest::TakeError() {
    return static_cast<uint16_t>(X13(nullptr, 0));
}

// A failed ASSERT leaves only this function, and the calling test goes on.
void AlsaEngineTest::Own() {
    ASSERT_EQ(X40(window.Handle()), 1);
    ASSERT_EQ(X49(TbSwExternalStart, 0), 1);  // no external start: nothing sends one
    ASSERT_EQ(X22(TbOptClockOutputOff, 0), 1);
    ASSERT_EQ(X22(TbOptStartStopOutputOff, 0), 1);
    ASSERT_EQ(X49(TbSwSppOutput, 0), 1);
    ASSERT_EQ(X21(96), 1);
    ASSERT_EQ(X43(500000), 1);  // 120 beats per minute: a tick is 5.208 ms
    // A coarse tick, so that messages placed by the tick's own timing would show.
    ASSERT_EQ(X22(TbOptMinTimerPeriod, 50), 1);
}

int16_t AlsaEngineTest::AddTrack(const std::string& hex, int16_t id) {
    // The block passed to X41 points into this vector, so the bytes are kept in lent_ and must not
    // change while the engine has the track.
    lent_.push_back(Bytes(hex));
    auto& bytes = lent_.back();
    return X41(TbBlock{bytes.data(), static_cast<uint32_t>(bytes.size())},
               static_cast<int32_t>(bytes.size()), id);
}

void AlsaEngineTest::FinishPlayback(milliseconds limit) {
    ASSERT_TRUE(window.WaitFor(TbMsgPlayState, limit)) << "playback never stopped";
    // The limit starts afresh here, so the whole call may take up to about twice `limit`.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (X16() != 1) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "X16 kept failing: " << TakeError();
        std::this_thread::sleep_for(milliseconds(5));
    }
}

void AlsaEngineTest::Capture(void* ctx, const char* caption, const char* text) {
    static_cast<AlsaEngineTest*>(ctx)->shown.push_back(std::string(caption) + "|" + text);
}

void AlsaOpenFailureTest::SetUp() {
    AlsaEngineTest::SetUp();
    // Skipping ends only the base SetUp. Without this check, DeviceTrouble would go on to unload
    // kernel modules on a machine not meant for it.
    if (IsSkipped()) return;
    trouble = std::make_unique<DeviceTrouble>(GetParam(), input_);
    ASSERT_TRUE(trouble->Ready());
    device = trouble->Device();
}

void AlsaOpenFailureTest::TearDown() {
    // The engine closes its devices first; only then does destroying the trouble free the port or
    // reload the module. After a skip `trouble` is null and the reset does nothing.
    AlsaEngineTest::TearDown();
    trouble.reset();
}

void AlsaOpenFailureTest::ExpectReopeningFailsUntilRepaired(const std::string& configText) {
    ASSERT_EQ(X04(configText.c_str()), 1) << TakeError();
    ASSERT_EQ(X08(0, 2, 0), 1);
    trouble->Break();
    EXPECT_EQ(X08(0, 1, 0), 0);
    // An occupied port is expected to report error 3, a device that has vanished error 2.
    EXPECT_EQ(TakeError(), GetParam() == Failure::Occupied ? 3 : 2);
    trouble->Repair();
    ASSERT_EQ(X08(0, 1, 0), 1) << TakeError();
}

void AlsaOpenFailureTest::ExpectDialogOkFails(const std::function<void(TbWindow)>& choose,
                                              const std::string& text) {
    std::vector<std::string> assignedAfter;
    ScriptedDialog dialog([&](TbWindow d) {
        choose(d);
        // The device breaks between the choice and OK, so it could still be chosen from the list
        // and fails only on opening.
        trouble->Break();
        X12(d, TbDlgCommand, TbDlgOk, TbDlgClicked);
        // Read before Cancel, while the dialog still shows what the failed OK left assigned.
        assignedAfter = Lines(d, TbDlgOutputPorts);
        X12(d, TbDlgCommand, TbDlgCancel, TbDlgClicked);
    });
    EXPECT_EQ(X11(), 0);
    EXPECT_EQ(TakeError(), 2);
    // Compares the whole list, so a second message box would fail the check as well as a missing
    // one.
    EXPECT_EQ(shown, std::vector<std::string>{"TONEBUS|" + text});
    EXPECT_TRUE(assignedAfter.empty());
    EXPECT_EQ(PortCount(), 0);
}

}  // namespace tb::alsacheck
