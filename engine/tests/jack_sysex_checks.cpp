// A librarian's transfer through the engine's JACK ports, against a private dummy server: an
// instrument client that answers a dump request with a corpus dump, message by message as a
// device's driver hands them over, and the engine's raw receive capturing it byte for byte.
// Run through jack_private_server.sh, which starts and stops the server.
#include <gtest/gtest.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/fixtures/fixture_files.h"
#include "engine/tests/jack_engine_client.h"
#include "engine/tests/jack_test_client.h"
#include "tonebus.h"

namespace tb::testing {
namespace {

using std::chrono::milliseconds;

std::vector<uint8_t> ReadDump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The messages of a dump, each from F0 up to and including its F7.
std::vector<std::vector<uint8_t>> Messages(const std::vector<uint8_t>& dump) {
    std::vector<std::vector<uint8_t>> out;
    size_t start = 0;
    for (size_t i = 0; i < dump.size(); ++i) {
        if (dump[i] != 0xF7) continue;
        out.emplace_back(dump.begin() + static_cast<std::ptrdiff_t>(start),
                         dump.begin() + static_cast<std::ptrdiff_t>(i + 1));
        start = i + 1;
    }
    return out;
}

// Listens on its input; once the request has arrived whole, sends the answer on its output, a
// few messages a cycle. Everything is prepared before activation; the process callback only
// reads and copies.
class Instrument {
  public:
    Instrument(std::vector<uint8_t> request, std::vector<std::vector<uint8_t>> answer)
        : request_(std::move(request)), answer_(std::move(answer)) {}
    ~Instrument() {
        if (!client_) return;
        jack_deactivate(client_);
        jack_client_close(client_);
    }

    bool Open(const char* name) {
        client_ = OpenJackClient(name);
        if (!client_) return false;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(
            client_,
            [](jack_nframes_t n, void* self) { return static_cast<Instrument*>(self)->Process(n); },
            this);
        return in_ && out_ && jack_activate(client_) == 0;
    }
    std::string InputName() const { return jack_port_name(in_); }
    std::string OutputName() const { return jack_port_name(out_); }
    bool Asked() const { return asked_.load(std::memory_order_acquire); }
    size_t Answered() const { return next_.load(std::memory_order_acquire); }

  private:
    int Process(jack_nframes_t frames) noexcept {
        void* in = jack_port_get_buffer(in_, frames);
        void* out = jack_port_get_buffer(out_, frames);
        jack_midi_clear_buffer(out);
        const uint32_t count = jack_midi_get_event_count(in);
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            bool request = false;
            {
                const UnwatchedPortBuffers unwatched;
                // Anything else on the input (active sensing, say) is no request.
                request = jack_midi_event_get(&event, in, i) == 0 &&
                          event.size == request_.size() &&
                          std::equal(request_.begin(), request_.end(), event.buffer);
            }
            if (request) asked_.store(true, std::memory_order_release);
        }
        if (!asked_.load(std::memory_order_acquire)) return 0;
        size_t next = next_.load(std::memory_order_relaxed);
        for (int sent = 0; sent < 4 && next < answer_.size(); ++sent, ++next) {
            const std::vector<uint8_t>& m = answer_[next];
            const UnwatchedPortBuffers unwatched;
            if (jack_midi_event_write(out, static_cast<jack_nframes_t>(sent), m.data(), m.size()) !=
                0)
                break;
        }
        next_.store(next, std::memory_order_release);
        return 0;
    }

    const std::vector<uint8_t> request_;
    const std::vector<std::vector<uint8_t>> answer_;
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::atomic<bool> asked_{false};
    std::atomic<size_t> next_{0};
};

constexpr uint16_t kSysexPortOption = 23;

// A drum machine's dump of 61 short messages, and a sampler's dump in one message of 4 K.
TEST(JackSysex, ARequestedDumpArrivesByteForByte) {
    if (std::getenv("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "run through jack_private_server.sh";
    const std::vector<uint8_t> request = {0xF0, 0x41, 0x10, 0x16, 0x11, 0x05, 0x00,
                                          0x00, 0x03, 0x00, 0x00, 0x78, 0xF7};
    int instruments = 0;
    std::vector<std::string> files =
        cx::fixtures::CaseFiles("syx", "drum-machine.syx", "DrumPresetA.init");
    for (const std::string& file : cx::fixtures::CaseFiles("syx", "sampler-4k.syx", "Carnaval.syx"))
        files.push_back(file);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> dump = ReadDump(name);
        ASSERT_FALSE(dump.empty());
        Instrument instrument(request, Messages(dump));
        ASSERT_TRUE(instrument.Open(("cx-instrument-" + std::to_string(++instruments)).c_str()));
        EngineClient client;
        ASSERT_TRUE(ClaimEngine(client, instrument.OutputName(), {instrument.InputName()}))
            << X13(nullptr, 0);

        std::vector<uint8_t> buffer(64 * 1024, 0);
        X22(kSysexPortOption, 0);
        ASSERT_EQ(X44(TbBlock{buffer.data(), static_cast<uint32_t>(buffer.size())}), 1)
            << X13(nullptr, 0);
        ASSERT_EQ(X42(request.data(), static_cast<int32_t>(request.size())), 1) << X13(nullptr, 0);
        const bool whole = client.PumpUntil(
            [&] { return X37(0) >= static_cast<int32_t>(dump.size()); }, milliseconds(5000));
        EXPECT_TRUE(instrument.Asked());
        EXPECT_TRUE(whole) << X37(0) << " of " << dump.size() << " bytes, " << instrument.Answered()
                           << " messages sent";
        X25();
        const int32_t got = X37(0);
        X10();
        X34();
        ASSERT_EQ(got, static_cast<int32_t>(dump.size()));
        EXPECT_TRUE(std::equal(dump.begin(), dump.end(), buffer.begin()));
    }
}

}  // namespace
}  // namespace tb::testing
