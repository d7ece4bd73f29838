/*
 * Logs what arrives on a set of JACK MIDI inputs and can send one queued short message at a chosen
 * frame. Open sizes the tables and activates the client; from then on Process runs once a cycle on
 * JACK's thread, sends the pending message if its frame has come, then appends the arrivals to a
 * preallocated log. Readers see the log through an atomic count that is published after the
 * entries. Due times must be set before the notes they belong to arrive, since lateness is worked
 * out on arrival.
 */
#include "engine/tests/jack_recorder.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cstring>

#include "engine/tests/jack_test_client.h"

namespace tb::testing {

JackRecorder::~JackRecorder() {
    Close();
}

bool JackRecorder::Open(const char* clientName, int ports, size_t capacity) {
    client_ = OpenJackClient(clientName);
    if (client_ == nullptr) return false;
    // One flat table, indexed port * kIdsPerPort + id, so id 5 on port 1 is entry 16389. Zero
    // means no due time was set.
    due_.assign(static_cast<size_t>(ports) * kIdsPerPort, 0);
    log_.assign(capacity, Arrival{});
    for (int i = 0; i < ports; ++i) {
        const std::string name = "in_" + std::to_string(i + 1);
        inputs_.push_back(
            jack_port_register(client_, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));
    }
    output_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(
        client_,
        [](jack_nframes_t n, void* self) { return static_cast<JackRecorder*>(self)->Process(n); },
        this);
    return jack_activate(client_) == 0;
}

void JackRecorder::Close() {
    // Makes a second call harmless, such as the destructor's after an explicit Close. The log is
    // kept, so arrivals can still be read afterwards.
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
    inputs_.clear();
}

std::string JackRecorder::InputName(int port) const {
    return jack_port_name(inputs_[static_cast<size_t>(port)]);
}

std::string JackRecorder::OutputName() const {
    return jack_port_name(output_);
}

void JackRecorder::EmitAt(uint32_t frame, uint32_t message) {
    emitFrame_ = frame;
    emitMessage_ = message;
    // Release: pairs with the acquire in Process, so the frame and message are complete once the
    // flag is seen.
    emitPending_.store(true, std::memory_order_release);
}

std::vector<Arrival> JackRecorder::Arrivals() const {
    return std::vector<Arrival>(log_.begin(), log_.begin() + static_cast<long>(Count()));
}

void JackRecorder::Clear() {
    // Only between runs, while nothing is being sent.
    count_.store(0, std::memory_order_release);
    missed_.store(0, std::memory_order_release);
    longUsed_ = 0;
}

int JackRecorder::Process(jack_nframes_t frames) noexcept {
    const jack_nframes_t cycleStart = jack_last_frame_time(client_);
    // With 256 frames a cycle, a start of 1024 must be followed by 1280; 1536 means a gap and 1024
    // a repeat. The first cycle has nothing to compare with.
    bool missed = cycled_ && cycleStart != lastCycle_ + frames;
    cycled_ = true;
    lastCycle_ = cycleStart;

    void* out = jack_port_get_buffer(output_, frames);
    jack_midi_clear_buffer(out);
    if (emitPending_.load(std::memory_order_acquire)) {
        // The signed difference stays right when the frame counter wraps. A frame already past
        // leaves at offset 0; one beyond this cycle stays pending.
        const auto offset = static_cast<int32_t>(emitFrame_ - cycleStart);
        if (offset < static_cast<int32_t>(frames)) {
            uint8_t bytes[3] = {static_cast<uint8_t>(emitMessage_),
                                static_cast<uint8_t>(emitMessage_ >> 8),
                                static_cast<uint8_t>(emitMessage_ >> 16)};
            jack_midi_event_write(out, offset < 0 ? 0 : static_cast<uint32_t>(offset), bytes, 3);
            emitPending_.store(false, std::memory_order_release);
        }
    }

    size_t count = count_.load(std::memory_order_relaxed);
    for (size_t port = 0; port < inputs_.size(); ++port) {
        void* buffer = jack_port_get_buffer(inputs_[port], frames);
        const uint32_t events = jack_midi_get_event_count(buffer);
        // Once the log is full, further events are dropped and the count stays at its size.
        for (uint32_t i = 0; i < events && count < log_.size(); ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0) continue;
            Arrival& arrival = log_[count++];
            arrival = Arrival{};
            arrival.port = static_cast<uint16_t>(port);
            arrival.size = static_cast<uint16_t>(std::min<size_t>(event.size, 0xFFFF));
            std::memcpy(arrival.bytes, event.buffer, std::min<size_t>(event.size, 3));
            arrival.frame = cycleStart + event.time;
            arrival.micros = jack_frames_to_time(client_, arrival.frame);
            if (event.size > 3 && longUsed_ + event.size <= longBytes_.size()) {
                arrival.longOffset = static_cast<uint32_t>(longUsed_);
                std::memcpy(longBytes_.data() + longUsed_, event.buffer, event.size);
                longUsed_ += event.size;
            }
            if (event.size == 3 && (event.buffer[0] & 0xF0) == 0x90) {
                // Undoes NumberedNote: key 5 with velocity 2 gives 5 + 2 * 128 = 261.
                arrival.id = static_cast<uint32_t>(event.buffer[1] | event.buffer[2] << 7);
                const uint64_t due = due_[port * kIdsPerPort + arrival.id];
                if (due != 0) {
                    arrival.lateness =
                        static_cast<int32_t>(arrival.frame - jack_time_to_frames(client_, due));
                }
            }
        }
    }
    // The server moved on to the next cycle while this one was logged.
    if (jack_last_frame_time(client_) != cycleStart) missed = true;
    if (missed) missed_.fetch_add(1, std::memory_order_acq_rel);
    // Release: the log entries are complete before a reader sees the new count.
    count_.store(count, std::memory_order_release);
    return 0;
}

}  // namespace tb::testing
