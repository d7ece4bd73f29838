#pragma once
// The transport as its tests see it: the engine bound the way the program binds it, with every
// call written to a log on its way in; the engine's loopback outputs and virtual clock; a view
// that keeps what it was shown; and a song built from hexadecimal track bodies.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "options/settings.h"
#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"
#include "song/tests/codec_test_support.h"
#include "transport/engine_binding.h"
#include "transport/testing/engine_test_exports.h"
#include "transport/transport.h"

namespace cx::transport_test {

// Hex text ("00 90 3C 40") as bytes.
using cx::testing_codec::Hex;

// The engine's test exports, from the same library the binding loaded.
using EngineTestApi = EngineTestExports;

// The engine of this process, bound once: its real table, and the test exports.
const EngineApi& RealEngine();
const EngineTestApi& TestExports();

// Every call through the recording table, as "X22(13,231)": integers as numbers, a block as
// its size, other pointers as "p". Fetching calls (X48, X13, X50, X30, MIDIVERSION) are left
// out, so that the log shows what the transport asks the engine to do.
std::vector<std::string>& CallLog();
// The table of the real engine with the log in front of every export.
EngineApi RecordingEngine();

// The checksum by which a configuration text names a device.
uint16_t Checksum(const std::string& name);
std::string LoopbackConfig(bool withInput);
// Configures both loopback outputs, and the loopback input when asked; false on failure. Call
// it while no transport has the engine.
bool ConfigureLoopback(bool withInput);

// A short message word from its bytes.
constexpr uint32_t Msg(uint32_t status, uint32_t data1 = 0, uint32_t data2 = 0) {
    return status | data1 << 8 | data2 << 16;
}
// The short messages one loopback output received, oldest first.
std::vector<TbSentMessage> Sent(int16_t output);
std::vector<uint32_t> SentMessages(int16_t output);
// The channel messages one output received with their due times from `start` on.
struct Due {
    int64_t at;
    uint32_t message;
    bool operator==(const Due&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Due& d);
std::vector<Due> Relative(int16_t output, int64_t start);

// Track 0 at 120 beats per minute in 4/4, and a track with a note on each of the first four
// beats at 480 ticks a beat (keys 0x30 to 0x33 on channel 2), as hex track bodies.
inline constexpr const char* kConductorHex = "00 FF 51 03 07 A1 20  00 FF 58 04 04 02 18 08";
inline constexpr const char* kFourBeatsHex =
    "00 91 30 50  81 70 81 30 00  81 70 91 31 50  81 70 81 31 00"
    "  81 70 91 32 50  81 70 81 32 00  81 70 91 33 50  81 70 81 33 00";

// The note-on times of a track's notes whose keys lie in [lowKey, highKey].
std::vector<uint32_t> NoteTimes(const Song& song, int track, int lowKey, int highKey);
// A kept phrase: each note within a tick of the tick it was played at.
void ExpectAtPlayedTicks(const std::vector<uint32_t>& times, const std::vector<int64_t>& played);

class TestView final : public TransportView {
  public:
    void ShowPosition(uint32_t ticks, int numerator, int denominator) override;
    void ShowTime(std::string_view text) override { times.emplace_back(text); }
    void ShowTempo(int32_t bpm) override { tempos.push_back(bpm); }
    void ShowStatus(std::string_view text) override { statuses.emplace_back(text); }
    void SetCaption(TransportControl control, std::string_view caption) override;
    void Enable(TransportControl control, bool enabled) override;
    void SendPlayProgress(ProgressTarget target, int32_t value) override;
    void PatchDisplayChanged(int port, int channel, uintptr_t played, intptr_t event) override;
    void RecordingFinished() override { ++recordingsFinished; }
    void DevicesLost(std::string_view text) override { lost.emplace_back(text); }
    void NotificationsWaiting() override { waiting = true; }
    bool StartTimer(int id, uint32_t milliseconds) override;
    void KillTimer(int id) override;

    std::vector<std::string> positions;  // "ticks n/d"
    std::vector<std::string> times, statuses, captions, enables, progress, patches, timers, lost;
    std::vector<int32_t> tempos;
    int recordingsFinished = 0;
    // Set on the engine's delivery thread, taken on the test's.
    std::atomic<bool> waiting{false};
    bool timersAvailable = true;
};

// A song, the options and a transport that owns the loopback-configured engine under the
// virtual clock, with the MIDI options applied as at start-up.
class TransportTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a track body (hex text, without the end of track) into slot `index` and reads its
    // summary as a loaded song would have it.
    Track& AddTrack(int index, const std::string& hex);
    // Runs the virtual clock, then the pump whenever the engine said it has notifications, and
    // the display refresh.
    void Advance(uint32_t milliseconds);
    void Pump();
    // A message arriving at the loopback input, and the pump that follows it.
    void Feed(uint32_t message);
    // Stops, and lets the engine report that it stopped.
    void Stop();
    // Builds the transport anew (after changing the options).
    void MakeTransport();

    TestHost host;
    Settings settings;
    std::unique_ptr<Song> song;
    std::unique_ptr<NoticeLog> notices;
    EngineApi engine;
    TestView view;
    std::unique_ptr<Transport> transport;
};

}  // namespace cx::transport_test
