#include "engine/tests/jack_player.h"

#include <jack/midiport.h>
#include <time.h>

#include <thread>
#include <utility>

#include "engine/devices/jack_clock.h"
#include "engine/devices/midi_bytes.h"
#include "engine/tests/jack_test_client.h"

namespace tb::testing {

void Schedule::Add(uint32_t frame, std::initializer_list<uint8_t> bytes) {
    Add(frame, bytes.begin(), bytes.size());
}

void Schedule::Add(uint32_t frame, const uint8_t* data, size_t size) {
    events_.push_back(
        Event{frame, static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(size)});
    bytes_.insert(bytes_.end(), data, data + size);
}

void Schedule::AddShort(uint32_t frame, uint32_t message) {
    uint8_t bytes[3];
    const size_t size = UnpackShortMessage(message, bytes);
    if (size > 0) Add(frame, bytes, size);
}

uint32_t Schedule::ShortAt(size_t i) const {
    return events_[i].size <= 3 ? PackShortMessage(BytesOf(i), events_[i].size) : 0;
}

JackPlayer::~JackPlayer() {
    Close();
}

bool JackPlayer::Open(const char* clientName) {
    client_ = OpenJackClient(clientName);
    if (client_ == nullptr) return false;
    output_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(
        client_,
        [](jack_nframes_t n, void* self) { return static_cast<JackPlayer*>(self)->Process(n); },
        this);
    return output_ != nullptr && jack_activate(client_) == 0;
}

void JackPlayer::Close() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
    next_.store(nullptr);
    current_ = nullptr;
    runs_.clear();
}

std::string JackPlayer::OutputName() const {
    return jack_port_name(output_);
}

void JackPlayer::Play(Schedule schedule) {
    // Runs older than the one the callback took last are out of its hands.
    const uint64_t taken = taken_.load(std::memory_order_acquire);
    std::erase_if(runs_, [&](const std::unique_ptr<Run>& run) { return run->generation < taken; });
    auto run = std::make_unique<Run>();
    run->schedule = std::move(schedule);
    run->placements.resize(run->schedule.Size());
    run->generation = nextGeneration_++;
    // Release: the schedule and its placement room are complete before the callback sees them.
    next_.store(run.get(), std::memory_order_release);
    runs_.push_back(std::move(run));
}

size_t JackPlayer::Sent() const {
    return runs_.empty() ? 0 : runs_.back()->sent.load(std::memory_order_acquire);
}

size_t JackPlayer::Late() const {
    return runs_.empty() ? 0 : runs_.back()->late.load(std::memory_order_acquire);
}

bool JackPlayer::Done() const {
    return runs_.empty() || Sent() == runs_.back()->schedule.Size();
}

bool JackPlayer::WaitDone(std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<Placement> JackPlayer::Placements() const {
    if (runs_.empty()) return {};
    const Run& run = *runs_.back();
    const size_t sent = run.sent.load(std::memory_order_acquire);
    return std::vector<Placement>(run.placements.begin(),
                                  run.placements.begin() + static_cast<long>(sent));
}

int JackPlayer::Process(jack_nframes_t frames) noexcept {
    jack_nframes_t cycleStart = 0;
    jack_time_t startMicros = 0;
    jack_time_t nextMicros = 0;
    float periodMicros = 0;
    jack_get_cycle_times(client_, &cycleStart, &startMicros, &nextMicros, &periodMicros);

    void* out = jack_port_get_buffer(output_, frames);
    jack_midi_clear_buffer(out);
    // Acquire: pairs with the release in Play, so the run's contents are visible here.
    if (Run* next = next_.exchange(nullptr, std::memory_order_acq_rel)) {
        current_ = next;
        taken_.store(next->generation, std::memory_order_release);
    }
    if (current_ == nullptr) return 0;

    Run& run = *current_;
    size_t index = run.sent.load(std::memory_order_relaxed);
    size_t late = run.late.load(std::memory_order_relaxed);
    uint32_t floor = 0;
    while (index < run.schedule.Size()) {
        const Schedule::Event& event = run.schedule.At(index);
        const auto offset = static_cast<int32_t>(event.frame - cycleStart);
        if (offset >= static_cast<int32_t>(frames)) break;
        uint32_t at = offset < 0 ? 0 : static_cast<uint32_t>(offset);
        if (at < floor) at = floor;
        // A full port buffer leaves the rest for the next cycle, where it counts as late.
        int written = 0;
        {
            const UnwatchedPortBuffers unwatched;
            written = jack_midi_event_write(out, at, run.schedule.BytesOf(index), event.size);
        }
        if (written != 0) break;
        if (offset < 0) ++late;
        run.placements[index] =
            Placement{cycleStart + at, startMicros + (nextMicros - startMicros) * at / frames};
        floor = at;
        ++index;
    }
    run.late.store(late, std::memory_order_relaxed);
    // Release: the placements are written before a reader sees the new count.
    run.sent.store(index, std::memory_order_release);
    return 0;
}

int64_t JackToMonotonicNanos() {
    const JackClockReading clock = ReadJackClock(16);
    return clock.monotonic - clock.jackMicros * 1000;
}

Schedule Phrase(uint32_t first, uint32_t sampleRate) {
    // Steps of 1 are about 12 ms apart, plus an offset that lands anywhere within a period; a
    // step of 0 follows 3 frames after the message before, one of -1 shares its frame (a chord).
    static constexpr struct {
        int step;
        uint32_t message;
    } kPhrase[] = {
        {1, 0x05C0},     // program 5, channel 1
        {1, 0x6407B0},   // volume
        {1, 0x400AB0},   // pan
        {1, 0x643C90},   // C4 on
        {1, 0x504091},   // E4 on, channel 2
        {1, 0x403C80},   // C4 off
        {1, 0x4800E0},   // pitch bend
        {1, 0x704390},   // G4 on
        {1, 0x30D0},     // channel pressure
        {1, 0x004390},   // G4 ended by velocity 0
        {1, 0x004081},   // E4 off
        {1, 0x7F40B2},   // sustain on, channel 3
        {1, 0x603092},   // C3 on
        {1, 0x2030A2},   // polyphonic pressure
        {1, 0x003092},   // C3 ended by velocity 0
        {1, 0x0040B2},   // sustain off
        {1, 0x18C1},     // program 24, channel 2
        {1, 0x604890},   // chord: C5, E5, G5 on one frame
        {-1, 0x604C90},  // E5
        {-1, 0x604F90},  // G5
        {1, 0x004890},   // and their ends, 3 frames apart
        {0, 0x004C90},   // E5 ended
        {0, 0x004F90},   // G5 ended
        {1, 0x01E0},     // pitch bend back to near the centre
        {1, 0x2001B0},   // modulation
        {1, 0x453991},   // a last note on channel 2
        {1, 0x403981},   // and its off
    };
    Schedule schedule;
    const uint32_t stepFrames = sampleRate * 12 / 1000;
    uint32_t frame = first;
    uint32_t n = 0;
    for (const auto& item : kPhrase) {
        if (schedule.Size() == 0) {
            // The first message leaves at `first` itself.
        } else if (item.step > 0) {
            ++n;
            frame = first + n * stepFrames + (n * 97) % 251;
        } else if (item.step == 0) {
            frame += 3;
        }
        schedule.AddShort(frame, item.message);
    }
    return schedule;
}

Schedule MidiClock(uint32_t first, uint32_t sampleRate, uint32_t microsPerQuarter,
                   uint32_t clocks) {
    Schedule schedule;
    schedule.Add(first, {0xFA});
    for (uint64_t i = 0; i < clocks; ++i) {
        const uint64_t frames = i * microsPerQuarter * sampleRate / (24ull * 1'000'000);
        schedule.Add(first + static_cast<uint32_t>(frames), {0xF8});
    }
    return schedule;
}

uint32_t PackSmpte(const SmpteTime& time, uint32_t rateCode) {
    return static_cast<uint32_t>(time.frames) | static_cast<uint32_t>(time.seconds) << 8 |
           static_cast<uint32_t>(time.minutes) << 16 | static_cast<uint32_t>(time.hours) << 24 |
           rateCode << 29;
}

SmpteTime AddFrames(SmpteTime time, int frames, int framesPerSecond) {
    long total = ((static_cast<long>(time.hours) * 60 + time.minutes) * 60 + time.seconds) *
                     framesPerSecond +
                 time.frames + frames;
    const long day = 24L * 3600 * framesPerSecond;
    total = (total % day + day) % day;
    time.frames = static_cast<int>(total % framesPerSecond);
    total /= framesPerSecond;
    time.seconds = static_cast<int>(total % 60);
    total /= 60;
    time.minutes = static_cast<int>(total % 60);
    time.hours = static_cast<int>(total / 60);
    return time;
}

Schedule TimeCode(uint32_t first, uint32_t sampleRate, SmpteTime start, uint32_t cycles) {
    Schedule schedule;
    for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
        const SmpteTime t = AddFrames(start, 2 * static_cast<int>(cycle));
        const int nibbles[8] = {t.frames & 0x0F, t.frames >> 4,          t.seconds & 0x0F,
                                t.seconds >> 4,  t.minutes & 0x0F,       t.minutes >> 4,
                                t.hours & 0x0F,  (t.hours >> 4) | 1 << 1};
        for (uint32_t piece = 0; piece < 8; ++piece) {
            // One quarter frame every 10 ms: eight of them span the two frames of 80 ms.
            const uint64_t index = uint64_t{cycle} * 8 + piece;
            const auto frame = first + static_cast<uint32_t>(index * sampleRate / 100);
            schedule.Add(frame, {0xF1, static_cast<uint8_t>(piece << 4 | nibbles[piece])});
        }
    }
    return schedule;
}

Schedule ControllerFlood(uint32_t first, uint32_t sampleRate, double seconds, uint32_t perSecond) {
    Schedule schedule;
    const auto count = static_cast<uint64_t>(seconds * perSecond);
    for (uint64_t k = 0; k < count; ++k) {
        const auto frame = first + static_cast<uint32_t>(k * sampleRate / perSecond);
        const auto channel = static_cast<uint8_t>(k % 16);
        const auto controller = static_cast<uint8_t>(1 + (k / 16) % 31);
        const auto value = static_cast<uint8_t>((k * 7) % 128);
        schedule.Add(frame, {static_cast<uint8_t>(0xB0 | channel), controller, value});
    }
    return schedule;
}

}  // namespace tb::testing
