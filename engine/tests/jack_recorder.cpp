/*
 * Logs the MIDI events that reach a set of JACK input ports and can send a short message of its
 * own. Open sets up ports and tables and starts the client; from then on Process runs once per
 * cycle on JACK's thread and does the logging, while the check's thread reads results and posts
 * requests. The two sides meet through atomics: count_ publishes finished log entries, a pair of
 * counters carries requests to empty the log, and a flag hands over the message to send.
 */
#include "engine/tests/jack_recorder.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/tests/jack_test_client.h"

namespace tb::testing {

JackRecorder::~JackRecorder() {
    Close();
}

bool JackRecorder::Open(const char* clientName, int ports, size_t capacity) {
    client_ = OpenJackClient(clientName);
    if (client_ == nullptr) return false;
    // One slot per port and note id, starting at 0, which Process takes as no due time. Id 5 on
    // port 1 lives at 16384 + 5 = 16389.
    due_ = std::make_unique<std::atomic<uint64_t>[]>(static_cast<size_t>(ports) * kIdsPerPort);
    // Sized here so that the callback writes entries in place and allocates nothing; once the log
    // is full, further arrivals are dropped.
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
    if (client_ == nullptr) return;
    // Deactivating first ends the callbacks, so inputs_ can be cleared. The log and its count stay
    // readable afterwards.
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

// There is one slot, so an earlier message must have left before the next call. The flag is stored
// last, which makes frame and message visible to the callback that sees it set.
void JackRecorder::EmitAt(uint32_t frame, uint32_t message) {
    emitFrame_ = frame;
    emitMessage_ = message;
    emitPending_.store(true, std::memory_order_release);
}

std::vector<Arrival> JackRecorder::Arrivals() const {
    return std::vector<Arrival>(log_.begin(), log_.begin() + static_cast<long>(Count()));
}

bool JackRecorder::Clear() {
    // Each call takes a number, and the callback answers with the latest one it saw, so one cycle
    // can serve several calls.
    const uint64_t asked = clearsAsked_.fetch_add(1, std::memory_order_acq_rel) + 1;
    const auto end = std::chrono::steady_clock::now() + kJackPatience;
    // Acquire: pairs with the callback's release once it has emptied the log.
    while (clearsServed_.load(std::memory_order_acquire) < asked) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int JackRecorder::Process(jack_nframes_t frames) noexcept {
    const jack_nframes_t cycleStart = jack_last_frame_time(client_);
    // With 256 frames a cycle, one starting at 1000 must be followed by 1256. The first cycle has
    // nothing to compare with.
    bool missed = cycled_ && cycleStart != lastCycle_ + frames;
    cycled_ = true;
    lastCycle_ = cycleStart;

    void* out = jack_port_get_buffer(output_, frames);
    jack_midi_clear_buffer(out);
    if (emitPending_.load(std::memory_order_acquire)) {
        // The signed difference survives the frame counter wrapping. A past frame gives a negative
        // offset and leaves at 0; one beyond this cycle stays pending.
        const auto offset = static_cast<int32_t>(emitFrame_ - cycleStart);
        if (offset < static_cast<int32_t>(frames)) {
            uint8_t bytes[3] = {static_cast<uint8_t>(emitMessage_),
                                static_cast<uint8_t>(emitMessage_ >> 8),
                                static_cast<uint8_t>(emitMessage_ >> 16)};
            const UnwatchedPortBuffers unwatched;
            jack_midi_event_write(out, offset < 0 ? 0 : static_cast<uint32_t>(offset), bytes, 3);
            emitPending_.store(false, std::memory_order_release);
        }
    }

    size_t count = count_.load(std::memory_order_relaxed);
    // Acquire: pairs with Clear's request, so what the client read of the log before it asked
    // comes before the entries written over it now.
    if (const uint64_t asked = clearsAsked_.load(std::memory_order_acquire);
        asked != clearsServed_.load(std::memory_order_relaxed)) {
        count = 0;
        longUsed_ = 0;
        missed = false;
        missed_.store(0, std::memory_order_relaxed);
        count_.store(0, std::memory_order_relaxed);
        // Stored after the zeroed counts, so a caller returning from Clear cannot still see the
        // old ones.
        clearsServed_.store(asked, std::memory_order_release);
    }
    for (size_t port = 0; port < inputs_.size(); ++port) {
        void* buffer = jack_port_get_buffer(inputs_[port], frames);
        const uint32_t events = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < events && count < log_.size(); ++i) {
            jack_midi_event_t event{};
            uint8_t head[3] = {0, 0, 0};
            bool copiedLong = false;
            {
                const UnwatchedPortBuffers unwatched;
                if (jack_midi_event_get(&event, buffer, i) != 0) continue;
                std::memcpy(head, event.buffer, std::min<size_t>(event.size, 3));
                // A long event that no longer fits is still logged, with its size and first three
                // bytes.
                if (event.size > 3 && longUsed_ + event.size <= longBytes_.size()) {
                    std::memcpy(longBytes_.data() + longUsed_, event.buffer, event.size);
                    copiedLong = true;
                }
            }
            Arrival& arrival = log_[count++];
            arrival = Arrival{};
            arrival.port = static_cast<uint16_t>(port);
            arrival.size = static_cast<uint16_t>(std::min<size_t>(event.size, 0xFFFF));
            std::memcpy(arrival.bytes, head, sizeof head);
            arrival.frame = cycleStart + event.time;
            arrival.micros = jack_frames_to_time(client_, arrival.frame);
            if (copiedLong) {
                arrival.longOffset = static_cast<uint32_t>(longUsed_);
                longUsed_ += event.size;
            }
            if (event.size == 3 && (head[0] & 0xF0) == 0x90) {
                // Reverses NumberedNote: id 300 travels as key 44 and velocity 2, and 44 + 2 * 128
                // = 300.
                arrival.id = static_cast<uint32_t>(head[1] | head[2] << 7);
                const uint64_t due =
                    due_[port * kIdsPerPort + arrival.id].load(std::memory_order_acquire);
                if (due != 0) {
                    // Positive is late, negative early: frame 5010 against a due frame of 5000
                    // gives 10.
                    arrival.lateness =
                        static_cast<int32_t>(arrival.frame - jack_time_to_frames(client_, due));
                }
            }
        }
    }
    // The server moved on to the next cycle while this one was logged.
    if (jack_last_frame_time(client_) != cycleStart) missed = true;
    // A cycle counts once, even when it both followed a gap and overran.
    if (missed) missed_.fetch_add(1, std::memory_order_acq_rel);
    // Release: the log entries are complete before a reader sees the new count.
    count_.store(count, std::memory_order_release);
    return 0;
}

}  // namespace tb::testing
