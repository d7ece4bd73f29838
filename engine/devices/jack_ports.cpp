#include "engine/devices/jack_ports.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>

#include "engine/devices/midi_bytes.h"

namespace tb {

JackOutput::~JackOutput() {
    backend_.Unpublish(this);
    if (backend_.Client() != nullptr) jack_port_unregister(backend_.Client(), port_);
    // Whatever never reached the port still owes its sender a done.
    while (const TimedMessage* item = ring_.Front()) {
        ReportDone(*item);
        ring_.Pop();
    }
}

bool JackOutput::Send(uint32_t message, Nanos due) noexcept {
    // Without a server nothing will ever take the message; keeping it queued would only stall
    // the caller, so it is dropped like a message to an unplugged cable.
    if (!backend_.Alive()) return true;
    return ring_.TryPush(TimedMessage{due, message, 0, nullptr, nullptr, nullptr});
}

bool JackOutput::SendNow(uint32_t message) noexcept {
    if (!backend_.Alive()) return true;
    return nowRing_.TryPush(TimedMessage{0, message, 0, nullptr, nullptr, nullptr});
}

bool JackOutput::SendLong(const uint8_t* data, size_t size, Nanos due, void (*done)(void*),
                          void* ctx) noexcept {
    if (!backend_.Alive() || size == 0) {
        if (done != nullptr) done(ctx);
        return true;
    }
    return ring_.TryPush(TimedMessage{due, 0, static_cast<uint32_t>(size), data, done, ctx});
}

Nanos JackOutput::Lead() const noexcept {
    jack_client_t* client = backend_.Client();
    if (client == nullptr || !backend_.Alive()) return 0;
    const uint32_t rate = jack_get_sample_rate(client);
    if (rate == 0) return 0;
    return Nanos{jack_get_buffer_size(client)} * 1'000'000'000 / rate + 1'000'000;
}

void JackOutput::Process(uint32_t frames, uint32_t cycleStart) noexcept {
    jack_client_t* client = backend_.Client();
    void* buffer = jack_port_get_buffer(port_, frames);
    jack_midi_clear_buffer(buffer);
    // A dump cut short by the drop must not resume halfway in the next message.
    if (ring_.ServeDrop(ReportDone)) longSent_ = 0;

    while (const TimedMessage* item = nowRing_.Front()) {
        uint8_t bytes[3];
        const size_t length = UnpackShortMessage(item->message, bytes);
        if (length > 0 && jack_midi_event_write(buffer, 0, bytes, length) != 0) break;
        nowRing_.Pop();
    }
    // JACK wants events in frame order; late ones are placed at the earliest frame still free.
    uint32_t floor = 0;
    while (const TimedMessage* item = ring_.Front()) {
        const jack_nframes_t dueFrame =
            jack_time_to_frames(client, static_cast<jack_time_t>(backend_.ToJackMicros(item->due)));
        const auto offset = static_cast<int32_t>(dueFrame - cycleStart);
        if (offset >= static_cast<int32_t>(frames)) break;
        const uint32_t at =
            offset > static_cast<int32_t>(floor) ? static_cast<uint32_t>(offset) : floor;
        if (item->data == nullptr) {
            uint8_t bytes[3];
            const size_t length = UnpackShortMessage(item->message, bytes);
            if (length > 0 && jack_midi_event_write(buffer, at, bytes, length) != 0) break;
        } else {
            // A dump larger than one period's buffer goes out in pieces, one or more per cycle.
            const size_t room = jack_midi_max_event_size(buffer);
            const size_t chunk = std::min(item->size - longSent_, room);
            if (chunk == 0 ||
                jack_midi_event_write(buffer, at, item->data + longSent_, chunk) != 0) {
                break;
            }
            longSent_ += chunk;
            if (longSent_ < item->size) break;
            longSent_ = 0;
            ReportDone(*item);
        }
        floor = at;
        ring_.Pop();
    }
}

JackInput::~JackInput() {
    backend_.Unpublish(this);
    if (backend_.Client() != nullptr) jack_port_unregister(backend_.Client(), port_);
}

void JackInput::Process(uint32_t frames, uint32_t cycleStart) noexcept {
    void* buffer = jack_port_get_buffer(port_, frames);
    if (!started_.load(std::memory_order_acquire) || sink_ == nullptr) return;
    jack_client_t* client = backend_.Client();
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
        const Nanos stamp =
            backend_.FromJackMicros(jack_frames_to_time(client, cycleStart + event.time));
        if (event.buffer[0] == 0xF0 || event.size > 3) {
            sink_->OnLongMessage(event.buffer, event.size, stamp);
        } else if (ShortMessageLength(event.buffer[0]) == event.size) {
            sink_->OnShortMessage(PackShortMessage(event.buffer, event.size), stamp);
        }
    }
}

}  // namespace tb
