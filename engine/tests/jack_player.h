// A JACK client that plays MIDI into the engine for the input checks and benchmarks: one MIDI
// output that sends a schedule of messages, each at an exact absolute frame, and records where
// each one really left and that frame's time. Generators build the schedules the checks need: a
// known phrase, MIDI clock at a tempo, MIDI time code at 25 frames a second, a controller flood.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tb::testing {

// Messages in the order they are to leave; frames never decrease.
class Schedule {
  public:
    struct Event {
        uint32_t frame = 0;   // absolute JACK frame
        uint32_t offset = 0;  // where its bytes start in Bytes()
        uint32_t size = 0;
    };

    void Add(uint32_t frame, std::initializer_list<uint8_t> bytes);
    void Add(uint32_t frame, const uint8_t* data, size_t size);
    // A packed short message (status in bits 7..0, data 1 in 15..8, data 2 in 23..16).
    void AddShort(uint32_t frame, uint32_t message);

    size_t Size() const { return events_.size(); }
    const Event& At(size_t i) const { return events_[i]; }
    const uint8_t* BytesOf(size_t i) const { return bytes_.data() + events_[i].offset; }
    // The packed form of a short event (0 for a longer one).
    uint32_t ShortAt(size_t i) const;
    uint32_t LastFrame() const { return events_.empty() ? 0 : events_.back().frame; }

  private:
    std::vector<Event> events_;
    std::vector<uint8_t> bytes_;
};

// Where one event left: its frame, and that frame on JACK's microsecond clock as the cycle it
// left in saw it (interpolated between that cycle's start and the next one's).
struct Placement {
    uint32_t frame = 0;
    uint64_t micros = 0;
};

class JackPlayer {
  public:
    ~JackPlayer();
    // Registers one MIDI output ("out") and activates.
    bool Open(const char* clientName);
    void Close();

    std::string OutputName() const;
    const jack_port_t* OutputPort() const { return output_; }
    jack_client_t* Client() const { return client_; }
    uint32_t SampleRate() const { return jack_get_sample_rate(client_); }
    uint32_t BufferSize() const { return jack_get_buffer_size(client_); }
    // The frame now, on the server's clock.
    uint32_t FrameNow() const { return jack_frame_time(client_); }

    // Hands the schedule to the process callback, replacing whatever it still played. Events
    // whose frame has passed when their cycle comes leave at its first free frame and count as
    // late.
    void Play(Schedule schedule);

    size_t Sent() const;
    // Events of the last schedule that left after their frame: the player itself missed a
    // cycle. Nothing it played then says anything about its receivers.
    size_t Late() const;
    bool Done() const;
    bool WaitDone(std::chrono::milliseconds limit) const;
    // For each event of the schedule last handed over that was sent so far, where it left.
    std::vector<Placement> Placements() const;

  private:
    struct Run {
        Schedule schedule;
        std::vector<Placement> placements;
        uint64_t generation = 0;
        std::atomic<size_t> sent{0};
        std::atomic<size_t> late{0};
    };

    int Process(jack_nframes_t frames) noexcept;

    jack_client_t* client_ = nullptr;
    jack_port_t* output_ = nullptr;
    // Client side: every run not yet known to be out of the process callback's hands.
    std::vector<std::unique_ptr<Run>> runs_;
    uint64_t nextGeneration_ = 1;
    // The hand-over: the client publishes a run in next_; the callback takes it, plays it from
    // current_ and stores its generation in taken_, after which every older run is free.
    std::atomic<Run*> next_{nullptr};
    std::atomic<uint64_t> taken_{0};
    Run* current_ = nullptr;  // process thread only
};

// Nanoseconds to add to JACK's microsecond clock (times 1000) to get CLOCK_MONOTONIC time, from
// the reading whose two brackets are closest.
int64_t JackToMonotonicNanos();

// A phrase of every kind of channel message the engine records: notes on three channels with
// their note-offs, a note ended by a note-on of velocity 0, a program change, controllers,
// channel pressure and a pitch bend. Spacings fall anywhere within a period. `first` is the frame
// of the first message.
Schedule Phrase(uint32_t first, uint32_t sampleRate);

// MIDI clock: 0xFA at `first`, then `clocks` clocks at 24 to the quarter note, the first one on
// the same frame as the start.
Schedule MidiClock(uint32_t first, uint32_t sampleRate, uint32_t microsPerQuarter, uint32_t clocks);

struct SmpteTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
};
// The engine's 32-bit form: frames in bits 0..4, seconds 8..13, minutes 16..21, hours 24..28,
// rate code 29..30 (1 = 25 frames a second).
uint32_t PackSmpte(const SmpteTime& time, uint32_t rateCode = 1);
SmpteTime AddFrames(SmpteTime time, int frames, int framesPerSecond = 25);

// MIDI time code at 25 frames a second: `cycles` complete sequences of eight quarter frames, one
// every 10 ms, each sequence carrying the time of its piece 0 and starting two frames after the
// one before. The first piece 0 leaves at `first` and carries `start`.
Schedule TimeCode(uint32_t first, uint32_t sampleRate, SmpteTime start, uint32_t cycles);

// Controller changes at `perSecond`, evenly spaced, for `seconds`: every channel and a spread of
// controller numbers and values, so running status changes often.
Schedule ControllerFlood(uint32_t first, uint32_t sampleRate, double seconds,
                         uint32_t perSecond = 3000);

}  // namespace tb::testing
