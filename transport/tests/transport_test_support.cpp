/*
 * Binds the real engine library once for the process, puts a logging table in front of it and runs
 * a transport through that table on a virtual clock. SetUp prepares clock and loopback devices,
 * then song and transport, and empties the logs last, so that a test sees just its own calls.
 * Advance moves the clock, runs the notification pump and refreshes the display; Sent and its
 * filters then read back what the outputs received. Engine and call log are static and outlive
 * each test, while song, view and transport belong to the fixture.
 */
#include "transport/tests/transport_test_support.h"

#include <cstdlib>
#include <set>
#include <type_traits>

#include "song/codec.h"

namespace cx::transport_test {

namespace {

// The test exports are bound from the binding's library, so the binding is kept beside them for as
// long as they are used.
struct Bound {
    std::unique_ptr<EngineBinding> binding;
    EngineTestApi test;
};

// Bound on first use. Without the library or its test exports no test could run, so the process
// aborts instead of passing on an empty table.
Bound& Engine() {
    static Bound bound = [] {
        Bound b;
        b.binding = BindEngine(CX_TONEBUS_PATH);
        if (!b.binding) std::abort();
        if (!b.test.Bind(*b.binding)) std::abort();
        return b;
    }();
    return bound;
}

template <class T>
std::string ArgText(T value) {
    // Pointers become "p" because addresses differ from run to run and could not be compared with
    // an expected text.
    if constexpr (std::is_same_v<T, TbBlock>)
        return "block" + std::to_string(value.size);
    else if constexpr (std::is_pointer_v<T>)
        return "p";
    else
        return std::to_string(+value);
}

// The names are compared with the stringified export names, so an entry spelled differently here
// would have no effect.
bool Logged(const char* name) {
    static const std::set<std::string> quiet = {"X48", "X13",          "X50",
                                                "X30", "TbEventIndex", "MIDIVERSION"};
    return quiet.count(name) == 0;
}

// One instantiation for each export: a plain function, so that its address fits the table. The
// text is logged before the call goes through, which keeps the log in the order the calls were
// entered.
template <const char* Name, auto Field, class R, class... A>
R Record(A... args) {
    if (Logged(Name)) {
        std::string text = std::string(Name) + "(";
        bool first = true;
        ((text += (first ? "" : ","), text += ArgText(args), first = false), ...);
        CallLog().push_back(text + ")");
    }
    // Forwards to the real table; going through the recording one would recurse without end.
    return (RealEngine().exports.*Field)(args...);
}

// The pointer passed in serves just to deduce the signature, so the replacement has the same type
// as the export it stands in front of.
template <const char* Name, auto Field, class R, class... A>
auto Recorder(R (*)(A...)) {
    return &Record<Name, Field, R, A...>;
}

// A string literal cannot be a template argument, so each export name gets an array of its own to
// pass to Record.
#define CX_TEST_NAME(name) constexpr char kName_##name[] = #name;
CX_ENGINE_EXPORTS(CX_TEST_NAME)
#undef CX_TEST_NAME

}  // namespace

// Sums the bytes as signed values modulo 65536: "AB" gives 65 + 66 = 131. The cast fixes the sign
// of bytes above 0x7F, which plain char leaves to the platform.
uint16_t Checksum(const std::string& name) {
    uint16_t sum = 0;
    for (char c : name) sum = static_cast<uint16_t>(sum + static_cast<signed char>(c));
    return sum;
}

const EngineApi& RealEngine() {
    return Engine().binding->Api();
}

const EngineTestApi& TestExports() {
    return Engine().test;
}

std::vector<std::string>& CallLog() {
    static std::vector<std::string> log;
    return log;
}

EngineApi RecordingEngine() {
    EngineApi api = RealEngine();
#define CX_TEST_WRAP(name) \
    api.exports.name = Recorder<kName_##name, &EngineExports::name>(api.exports.name);
    CX_ENGINE_EXPORTS(CX_TEST_WRAP)
#undef CX_TEST_WRAP
    return api;
}

// The input comes first, then both outputs; without an input its place holds 0, so the text starts
// with "D0,".
std::string LoopbackConfig(bool withInput) {
    return "D" + std::to_string(withInput ? Checksum("Tonebus Loopback In") : 0) + "," +
           std::to_string(Checksum("Tonebus Loopback A")) + "," +
           std::to_string(Checksum("Tonebus Loopback B"));
}

std::vector<TbSentMessage> Sent(int16_t output) {
    const EngineTestApi& t = TestExports();
    // The first read, without a buffer, gives the size to allocate; the second fills it, and the
    // list is cut to what was really read.
    std::vector<TbSentMessage> all(t.LoopbackRead(output, nullptr, 0));
    all.resize(t.LoopbackRead(output, all.data(), all.size()));
    std::vector<TbSentMessage> out;
    for (const auto& m : all) {
        if (m.length == 0) out.push_back(m);
    }
    return out;
}

// The status byte is the lowest, so it prints last: Msg(0x90, 0x3C, 0x40) shows as 403c90.
std::ostream& operator<<(std::ostream& out, const Due& d) {
    return out << "{" << d.at << ", " << std::hex << d.message << std::dec << "}";
}

std::vector<Due> Relative(int16_t output, int64_t start) {
    std::vector<Due> out;
    for (const auto& m : Sent(output)) {
        // Status bytes from 0xF0 up are system messages, which belong to no channel.
        if ((m.message & 0xFF) < 0xF0) out.push_back(Due{m.due - start, m.message});
    }
    return out;
}

std::vector<uint32_t> SentMessages(int16_t output) {
    std::vector<uint32_t> out;
    for (const auto& m : Sent(output)) {
        if ((m.message & 0xFF) < 0xF0) out.push_back(m.message);
    }
    return out;
}

void TestView::ShowPosition(uint32_t ticks, int numerator, int denominator) {
    positions.push_back(std::to_string(ticks) + " " + std::to_string(numerator) + "/" +
                        std::to_string(denominator));
}

namespace {
const char* ControlName(TransportControl c) {
    switch (c) {
        case TransportControl::Record:
            return "Record";
        case TransportControl::Play:
            return "Play";
        case TransportControl::Speed:
            return "Speed";
        case TransportControl::FileOpen:
            return "Open";
        case TransportControl::FileSaveAs:
            return "SaveAs";
    }
    return "?";
}
const char* TargetName(ProgressTarget t) {
    switch (t) {
        case ProgressTarget::EventList:
            return "events";
        case ProgressTarget::PianoRoll:
            return "roll";
        case ProgressTarget::SongView:
            return "view";
    }
    return "?";
}
}  // namespace

void TestView::SetCaption(TransportControl control, std::string_view caption) {
    captions.push_back(std::string(ControlName(control)) + "=" + std::string(caption));
}

void TestView::Enable(TransportControl control, bool enabled) {
    enables.push_back(std::string(ControlName(control)) + (enabled ? " on" : " off"));
}

void TestView::SendPlayProgress(ProgressTarget target, int32_t value) {
    progress.push_back(std::string(TargetName(target)) + " " + std::to_string(value));
}

void TestView::PatchDisplayChanged(int port, int channel, uintptr_t played, intptr_t event) {
    char text[64];
    // Both values are cut to 32 bits to match the format.
    std::snprintf(text, sizeof text, "%d/%d %u %08X", port, channel, static_cast<unsigned>(played),
                  static_cast<unsigned>(event));
    patches.emplace_back(text);
}

bool TestView::StartTimer(int id, uint32_t milliseconds) {
    timers.push_back("start " + std::to_string(id) + " " + std::to_string(milliseconds));
    // The request is logged even when the test has made timers unavailable.
    return timersAvailable;
}

void TestView::KillTimer(int id) {
    timers.push_back("kill " + std::to_string(id));
}

bool ConfigureLoopback(bool withInput) {
    const EngineApi& real = RealEngine();
    const std::string wanted = LoopbackConfig(withInput);
    uint8_t info[TbEngineInfoSize] = {};
    real.ReadInfo(info, sizeof info);
    const std::string current(reinterpret_cast<const char*>(info + 42));
    // A configuration stays until the last client closes the engine.
    if (current != wanted) real.Close();
    // Success needs both the return value and the same text read back from the engine.
    const bool configured = real.Configure(wanted.c_str()) == 1;
    real.LastError();
    real.ReadInfo(info, sizeof info);
    return configured && wanted == reinterpret_cast<const char*>(info + 42);
}

std::vector<uint32_t> NoteTimes(const Song& song, int track, int lowKey, int highKey) {
    std::vector<uint32_t> out;
    const Track& t = song.tracks[static_cast<size_t>(track)];
    for (uint32_t i = 0; i < t.noteCount; ++i) {
        const Event& e = t.noteData()[i];
        if (e.Type() == kTypeNote && e.data1 >= lowKey && e.data1 <= highKey) out.push_back(e.time);
    }
    return out;
}

void ExpectAtPlayedTicks(const std::vector<uint32_t>& times, const std::vector<int64_t>& played) {
    // A failed size check leaves this function before the loop could index past the shorter list;
    // the calling test itself goes on.
    ASSERT_EQ(times.size(), played.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(double(times[i]), double(played[i]), 1.0) << "note " << i;
}

void TransportTest::SetUp() {
    const EngineTestApi& t = TestExports();
    t.UseVirtualClock(t.Now() + 1000);
    ASSERT_TRUE(ConfigureLoopback(true));
    for (const int16_t output : {int16_t{0}, int16_t{1}}) {
        // The engine outlives the test, so a refusal or lead set by an earlier one has to be
        // undone.
        t.LoopbackRefuse(output, false);
        t.LoopbackLead(output, 0);
    }
    notices.reset();  // leaves the old song first
    song = std::make_unique<Song>();
    notices = std::make_unique<NoticeLog>(*song);
    song->messages.Listen(&host);
    engine = RecordingEngine();
    MakeTransport();
    // Building the transport has already logged calls, so the logs are emptied after it.
    t.LoopbackClear();
    CallLog().clear();
    host.Clear();
    notices->Clear();
}

void TransportTest::Feed(uint32_t message) {
    TestExports().LoopbackFeed(message);
    Pump();
}

void TransportTest::Stop() {
    transport->StopTransport();
    Advance(100);
    ASSERT_FALSE(transport->Playing());
}

// The old transport is destroyed first, so that its claim and window are gone before the new one
// registers.
void TransportTest::MakeTransport() {
    transport.reset();
    transport = std::make_unique<Transport>(*song, settings, engine, view);
    transport->ApplyMidiOptions(true);
    ASSERT_TRUE(transport->EngineClaimed()) << testing::PrintToString(host.Texts());
}

void TransportTest::TearDown() {
    transport.reset();
    RealEngine().LastError();
}

Track& TransportTest::AddTrack(int index, const std::string& hex) {
    Track& t = song->tracks[static_cast<size_t>(index)];
    // The end of track is added here, which is why callers leave it out.
    std::vector<uint8_t> body = Hex(hex + " 00 FF 2F 00");
    t.packed = std::move(body);
    if (song->trackCount <= index) song->trackCount = index + 1;
    ScanTrack(*song, index);
    return t;
}

// The flag is cleared before the call, so a notification arriving during it causes another round
// instead of being lost.
void TransportTest::Pump() {
    while (view.waiting.exchange(false)) transport->OnEngineNotification();
}

void TransportTest::Advance(uint32_t milliseconds) {
    // In steps, as the message loop would run the pump between the engine's batches and the
    // refresh whenever it is idle.
    while (milliseconds > 0) {
        // The last step takes the remainder: 25 ms run as 10, 10 and 5.
        const uint32_t step = std::min<uint32_t>(milliseconds, 10);
        TestExports().Advance(step);
        milliseconds -= step;
        Pump();
        transport->UpdateTransportDisplay();
    }
}

}  // namespace cx::transport_test
