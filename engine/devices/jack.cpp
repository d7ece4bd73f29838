/*
 * Shares one JACK client between MIDI outputs, MIDI inputs and an audio renderer, and follows or
 * drives the JACK transport. Client threads work under mutex_: they connect on demand, list ports,
 * and publish each opened device in an atomic slot. JACK's process thread takes no lock; each
 * cycle it loads the slots and calls whatever it finds there. Closing runs the other way: clear
 * the slot, wait for the cycles to pass, then lower openDevices_. That count decides when a client
 * whose server has gone may be closed.
 */
#include "engine/devices/jack.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/devices/jack_clock.h"
#include "engine/devices/jack_ports.h"
#include "engine/devices/midi_bytes.h"
#include "tonebus.h"

namespace tb {

namespace {

// libjack reports every failed connection attempt on stderr; with no server running that is
// the normal case, not an error worth showing.
void Quiet(const char*) {}

constexpr const char* kClientName = "Cantabrix";

}  // namespace

JackBackend::~JackBackend() {
    std::lock_guard lock(mutex_);
    DisconnectLocked();
}

bool JackBackend::Connect() {
    std::lock_guard lock(mutex_);
    return ConnectLocked();
}

// Caller holds mutex_. True means a live client, either the present one or a new one.
bool JackBackend::ConnectLocked() {
    if (client_ != nullptr && Alive()) return true;
    // A server that went away leaves a dead client; start afresh once nothing uses it.
    if (client_ != nullptr && openDevices_ == 0) DisconnectLocked();
    // A dead client that still has open devices is kept, because they hold ports of it. Connecting
    // fails until the last of them is withdrawn.
    if (client_ != nullptr) return false;

    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    jack_status_t status{};
    // JackNoStartServer joins a running server but never launches one, so merely listing devices
    // has no such side effect.
    client_ = jack_client_open(kClientName, JackNoStartServer, &status);
    if (client_ == nullptr) return false;
    jack_set_process_callback(client_, ProcessThunk, this);
    jack_on_shutdown(client_, ShutdownThunk, this);

    const JackClockReading clock = ReadJackClock(8);
    // The offset is JACK's microseconds less ours: JACK at 5,000,000 while the monotonic clock
    // reads 4,000,000,000 ns gives 1,000,000. It is stored before activation because the first
    // cycle may already convert times with it.
    clockOffsetMicros_.store(clock.jackMicros - clock.monotonic / 1000, std::memory_order_relaxed);
    // Set before activation, as the shutdown callback may come right after it; setting it later
    // could overwrite that callback's false and make a dead client look alive.
    alive_.store(true, std::memory_order_release);
    if (jack_activate(client_) != 0) {
        alive_.store(false, std::memory_order_release);
        jack_client_close(client_);
        client_ = nullptr;
        return false;
    }
    return true;
}

// Caller holds mutex_. Closing the client also ends its ports and its timebase role, so both are
// forgotten here; AttachAudio and StartTransport then set them up again on the next client.
void JackBackend::DisconnectLocked() {
    if (client_ == nullptr) return;
    alive_.store(false, std::memory_order_release);
    jack_client_close(client_);
    client_ = nullptr;
    audioPorts_[0] = audioPorts_[1] = nullptr;
    timebaseMaster_ = false;
}

uint32_t JackBackend::SampleRate() const {
    return client_ != nullptr ? jack_get_sample_rate(client_) : 0;
}

uint32_t JackBackend::BufferSize() const {
    return client_ != nullptr ? jack_get_buffer_size(client_) : 0;
}

// Refills names and appends to out in step, so a position in this backend's list is also the index
// into names that the open calls use. When there is no connection names stays empty, and a later
// open reports Vanished. Caller holds mutex_.
void JackBackend::ListPorts(unsigned long flags, std::vector<std::string>& names,
                            std::vector<DeviceDesc>& out) {
    names.clear();
    if (!ConnectLocked()) return;
    // The name is asked of JACK, which may have altered the requested one to keep it unique. The
    // colon keeps a client whose name merely begins like ours from being skipped as our own.
    const std::string own = std::string(jack_get_client_name(client_)) + ":";
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    if (ports == nullptr) return;
    for (const char** p = ports; *p != nullptr; ++p) {
        if (std::strncmp(*p, own.c_str(), own.size()) == 0) continue;
        names.emplace_back(*p);
        out.push_back(DeviceDesc{*p, false});
    }
    jack_free(ports);
}

void JackBackend::ListOutputs(std::vector<DeviceDesc>& out) {
    std::lock_guard lock(mutex_);
    // JACK's flags are seen from the port's side: a port that takes input is one we can play to.
    ListPorts(JackPortIsInput, outputNames_, out);
}

void JackBackend::ListInputs(std::vector<DeviceDesc>& out) {
    std::lock_guard lock(mutex_);
    ListPorts(JackPortIsOutput, inputNames_, out);
}

// Returns null when the numbers up to 999 are all taken or when JACK refuses the registration.
// With midi_out_1 in use and midi_out_2 free, the result is midi_out_2. Caller holds mutex_ and
// has a client.
jack_port_t* JackBackend::RegisterOwnPort(const char* prefix, const char* type,
                                          unsigned long flags) {
    // Names only need to be unique among our own ports; try the lowest free number.
    for (int n = 1; n < 1000; ++n) {
        const std::string name = std::string(prefix) + std::to_string(n);
        // JACK looks ports up by their full "client:port" name, while registration takes the short
        // one.
        if (jack_port_by_name(client_,
                              (std::string(jack_get_client_name(client_)) + ":" + name).c_str()) !=
            nullptr) {
            continue;
        }
        return jack_port_register(client_, name.c_str(), type, flags, 0);
    }
    return nullptr;
}

OpenError JackBackend::OpenOutput(size_t index, std::unique_ptr<OutputDevice>& device) {
    std::lock_guard lock(mutex_);
    // The index refers to the latest ListOutputs. Only the name is kept from then, so the port is
    // looked up again below: it may have gone since, or the client may be a new one.
    if (index >= outputNames_.size() || !ConnectLocked()) return OpenError::Vanished;
    const std::string& target = outputNames_[index];
    jack_port_t* other = jack_port_by_name(client_, target.c_str());
    if (other == nullptr || (jack_port_flags(other) & JackPortIsInput) == 0) {
        return OpenError::Vanished;
    }
    // A slot is sought before a port is registered, so a full table leaves nothing to undo. It
    // stays free until the store below, because slots are filled only under mutex_.
    auto slot = std::find(outputs_.begin(), outputs_.end(), nullptr);
    if (slot == outputs_.end()) return OpenError::InUse;
    jack_port_t* own = RegisterOwnPort("midi_out_", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    if (own == nullptr) return OpenError::Other;
    const int rc = jack_connect(client_, jack_port_name(own), target.c_str());
    // EEXIST means the two ports are already connected, which is the state wanted.
    if (rc != 0 && rc != EEXIST) {
        jack_port_unregister(client_, own);
        return OpenError::Other;
    }
    auto output = std::make_unique<JackOutput>(*this, own);
    // From this store on the process thread may call the output, so it comes after construction.
    // Nothing after it can fail, which keeps openDevices_ in step with the published devices.
    slot->store(output.get(), std::memory_order_seq_cst);
    ++openDevices_;
    device = std::move(output);
    return OpenError::None;
}

OpenError JackBackend::OpenInput(size_t index, InputSink* sink,
                                 std::unique_ptr<InputDevice>& device) {
    std::lock_guard lock(mutex_);
    if (index >= inputNames_.size() || !ConnectLocked()) return OpenError::Vanished;
    const std::string& source = inputNames_[index];
    jack_port_t* other = jack_port_by_name(client_, source.c_str());
    if (other == nullptr || (jack_port_flags(other) & JackPortIsOutput) == 0) {
        return OpenError::Vanished;
    }
    auto slot = std::find(inputs_.begin(), inputs_.end(), nullptr);
    if (slot == inputs_.end()) return OpenError::InUse;
    jack_port_t* own = RegisterOwnPort("midi_in_", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (own == nullptr) return OpenError::Other;
    // jack_connect takes the source first, so the arguments are the reverse of OpenOutput's.
    const int rc = jack_connect(client_, source.c_str(), jack_port_name(own));
    if (rc != 0 && rc != EEXIST) {
        jack_port_unregister(client_, own);
        return OpenError::Other;
    }
    auto input = std::make_unique<JackInput>(*this, own, sink);
    slot->store(input.get(), std::memory_order_seq_cst);
    ++openDevices_;
    device = std::move(input);
    return OpenError::None;
}

bool JackBackend::AttachAudio(JackAudioRenderer* renderer) {
    std::lock_guard lock(mutex_);
    if (!ConnectLocked()) return false;
    // DetachAudio leaves the ports registered, so a later attach on the same client finds them
    // again, along with their connections.
    if (audioPorts_[0] == nullptr) {
        audioPorts_[0] = RegisterOwnPort("audio_out_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        audioPorts_[1] = RegisterOwnPort("audio_out_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        if (audioPorts_[0] == nullptr || audioPorts_[1] == nullptr) return false;
        const char** playback = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsPhysical | JackPortIsInput);
        if (playback != nullptr) {
            // The first two physical playback ports get left and right. A refused connection does
            // not fail the attach; the ports can still be connected from outside.
            for (int i = 0; i < 2 && playback[i] != nullptr; ++i) {
                jack_connect(client_, jack_port_name(audioPorts_[i]), playback[i]);
            }
            jack_free(playback);
        }
    }
    // Published last, because Process reads both audio ports whenever it finds a renderer.
    audio_.store(renderer, std::memory_order_seq_cst);
    ++openDevices_;
    return true;
}

// Call it only after the slot is cleared: Process loads the slots and uses the devices between
// Enter and Exit on cycles_, so after the wait no cycle still holds the withdrawn one. The wait
// comes before the lock, so other client threads are not held up by it.
void JackBackend::Withdrawn() noexcept {
    cycles_.WaitForPasses();
    std::lock_guard lock(mutex_);
    if (openDevices_ > 0) --openDevices_;
    // A server that went away leaves a dead client whose threads have ended and wait to be
    // joined: once nothing is open on it, it is closed now, not only at the next connection.
    if (openDevices_ == 0 && client_ != nullptr && !Alive()) DisconnectLocked();
}

void JackBackend::DetachAudio() {
    audio_.store(nullptr, std::memory_order_seq_cst);
    Withdrawn();
}

// Call once for each opened output, since Withdrawn lowers the count whether or not a slot
// matched. On return the process thread has finished with the output and it may be destroyed.
void JackBackend::Unpublish(JackOutput* output) noexcept {
    for (auto& slot : outputs_) {
        // Set anew for each slot, because a failed exchange overwrites expected with the slot's
        // content.
        JackOutput* expected = output;
        slot.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst);
    }
    Withdrawn();
}

void JackBackend::Unpublish(JackInput* input) noexcept {
    for (auto& slot : inputs_) {
        JackInput* expected = input;
        slot.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst);
    }
    Withdrawn();
}

// One cycle on JACK's real-time thread. Enter precedes the first slot load and Exit follows the
// last use of a device; a load outside that span would not be covered by the wait in Withdrawn.
int JackBackend::Process(uint32_t frames) noexcept {
    cycles_.Enter();
    jack_nframes_t cycleStart = 0;
    jack_time_t startMicros = 0;
    jack_time_t nextMicros = 0;
    float periodMicros = 0;
    // Only cycleStart is used from this call. If it fails, jack_last_frame_time supplies the frame
    // at which the current cycle began.
    if (jack_get_cycle_times(client_, &cycleStart, &startMicros, &nextMicros, &periodMicros) != 0) {
        cycleStart = jack_last_frame_time(client_);
    }
    for (auto& slot : outputs_) {
        if (JackOutput* output = slot.load(std::memory_order_seq_cst)) {
            output->Process(frames, cycleStart);
        }
    }
    for (auto& slot : inputs_) {
        if (JackInput* input = slot.load(std::memory_order_seq_cst)) {
            input->Process(frames, cycleStart);
        }
    }
    WatchTransportFromProcess(frames);
    if (JackAudioRenderer* audio = audio_.load(std::memory_order_seq_cst)) {
        auto* left = static_cast<float*>(jack_port_get_buffer(audioPorts_[0], frames));
        auto* right = static_cast<float*>(jack_port_get_buffer(audioPorts_[1], frames));
        // The renderer is given the cycle's start on the engine's clock, converted from JACK
        // frames to JACK microseconds and then by the stored offset.
        audio->RenderJack(left, right, frames,
                          FromJackMicros(jack_frames_to_time(client_, cycleStart)));
    }
    cycles_.Exit();
    // Any other value would make JACK drop the client.
    return 0;
}

// A start, a stop or a locate shows as a change of state or a frame other than where the last
// cycle's rolling would have brought the transport. A listener new to the cycle is told the
// state as it is, so that it need not ask JACK from another thread.
void JackBackend::WatchTransportFromProcess(uint32_t frames) noexcept {
    TransportListener* listener = transport_.load(std::memory_order_acquire);
    if (listener == nullptr) {
        // Forgetting the listener means that the same one, set again later, is told the current
        // state afresh.
        transportTold_ = nullptr;
        return;
    }
    jack_position_t position{};
    const jack_transport_state_t state = jack_transport_query(client_, &position);
    const bool rolling = state == JackTransportRolling;
    // Starting is JACK's wait for slow-sync clients: the transport has not moved yet.
    if (state == JackTransportStarting) return;
    // Rolling at frame 48000 with 256-frame cycles, the next cycle is expected at 48256. Finding
    // 48256 there is silent; finding 96000 is reported as a jump.
    const bool changed =
        listener != transportTold_ || rolling != wasRolling_ || position.frame != expectedFrame_;
    transportTold_ = listener;
    wasRolling_ = rolling;
    expectedFrame_ = rolling ? position.frame + frames : position.frame;
    if (!changed) return;
    listener->OnTransport(rolling, position.frame, position.frame_rate,
                          FromJackMicros(position.usecs));
}

// Returns false without a live client and does not try to connect. True means that the requests
// were made, not that the transport is already rolling.
bool JackBackend::StartTransport(uint32_t frame, const Metre& metre) {
    std::lock_guard lock(mutex_);
    if (client_ == nullptr || !Alive()) return false;
    // DescribeTimebase divides by the tempo, ticks and beats, so none may be zero. A missing tempo
    // becomes 500000 microseconds per quarter, or 120 beats per minute. The values are stored
    // before the callback is installed, as it may run on the process thread at once.
    metreTempo_.store(metre.tempo > 0 ? metre.tempo : 500000, std::memory_order_relaxed);
    metreTicksPerBeat_.store(std::max(metre.ticksPerBeat, 1), std::memory_order_relaxed);
    metreBeatsPerBar_.store(std::max(metre.beatsPerBar, 1), std::memory_order_relaxed);
    metreBeatType_.store(std::max(metre.beatType, 1), std::memory_order_relaxed);
    // The callback is installed once per client. Later starts only change the stored metre, and a
    // refused request is tried again at the next start.
    if (!timebaseMaster_) {
        // Not conditional: the program that is asked to play says where the bars are.
        timebaseMaster_ =
            jack_set_timebase_callback(
                client_, 0,
                [](jack_transport_state_t, jack_nframes_t, jack_position_t* position, int,
                   void* self) { static_cast<JackBackend*>(self)->DescribeTimebase(position); },
                this) == 0;
    }
    // Locating first makes the transport roll from the requested frame instead of from where it
    // last stood.
    jack_transport_locate(client_, frame);
    jack_transport_start(client_);
    return true;
}

void JackBackend::StopTransport() {
    std::lock_guard lock(mutex_);
    if (client_ == nullptr || !Alive()) return;
    jack_transport_stop(client_);
}

// The bar, beat and tick at the frame JACK asks about, at the song's tempo and metre.
void JackBackend::DescribeTimebase(void* where) const noexcept {
    const JackBackend* backend = this;
    auto* position = static_cast<jack_position_t*>(where);
    // Bars are counted from frame 0 as if this one tempo and metre held throughout.
    const int64_t tempo = backend->metreTempo_.load(std::memory_order_relaxed);
    const int64_t ticksPerBeat = backend->metreTicksPerBeat_.load(std::memory_order_relaxed);
    const int64_t beatsPerBar = backend->metreBeatsPerBar_.load(std::memory_order_relaxed);
    const uint32_t rate = position->frame_rate != 0 ? position->frame_rate : 48000;
    // Widened to 64 bits because the product outgrows 32 bits after frame 4294. At 48000 Hz, tempo
    // 500000, 480 ticks and 4 beats per bar, frame 132000 is 2750000 microseconds, or 2640 ticks.
    // That is 5 whole beats, so bar 2, beat 2, tick 240, with the bar starting at tick 1920.
    const int64_t micros = static_cast<int64_t>(position->frame) * 1000000 / rate;
    const int64_t ticks = micros * ticksPerBeat / tempo;
    const int64_t beats = ticks / ticksPerBeat;
    position->valid = JackPositionBBT;
    position->bar = static_cast<int32_t>(beats / beatsPerBar + 1);
    position->beat = static_cast<int32_t>(beats % beatsPerBar + 1);
    position->tick = static_cast<int32_t>(ticks % ticksPerBeat);
    position->bar_start_tick = static_cast<double>((beats - beats % beatsPerBar) * ticksPerBeat);
    position->beats_per_bar = static_cast<float>(beatsPerBar);
    position->beat_type =
        static_cast<float>(backend->metreBeatType_.load(std::memory_order_relaxed));
    position->ticks_per_beat = static_cast<double>(ticksPerBeat);
    position->beats_per_minute = 60000000.0 / static_cast<double>(tempo);
}

int JackBackend::ProcessThunk(uint32_t frames, void* self) noexcept {
    return static_cast<JackBackend*>(self)->Process(frames);
}

// libjack calls this, on one of its own threads, when the server goes away; like a signal
// handler it may not call JACK or wait, so it only marks the client dead and passes the news on.
void JackBackend::ShutdownThunk(void* self) noexcept {
    // The dead client is not closed here; ConnectLocked or Withdrawn does that later under mutex_,
    // once nothing is open on it.
    auto* backend = static_cast<JackBackend*>(self);
    backend->alive_.store(false, std::memory_order_release);
    // A client kept only for listing ports loses nothing anyone plays through.
    bool open = backend->audio_.load(std::memory_order_acquire) != nullptr;
    // openDevices_ is guarded by mutex_, which this thread must not wait for, so the atomic slots
    // show whether anything is open.
    for (const auto& slot : backend->outputs_) open = open || slot.load() != nullptr;
    for (const auto& slot : backend->inputs_) open = open || slot.load() != nullptr;
    LossListener* listener = backend->loss_.load(std::memory_order_acquire);
    if (open && listener != nullptr) listener->OnDevicesLost(TbLostJackServer);
}

}  // namespace tb
