#pragma once
// What the ALSA checks share. They run inside the check machine (scripts/alsa-vm.sh), where the
// kernel's virtual devices stand in for MIDI hardware: sequencer clients of our own that record
// what the devices pass on, with the kernel's time stamps, or send into them; a reader and a
// writer for the virtual raw MIDI devices' byte side; and the engine driven through its interface
// on the real clock.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/devices/midi_bytes.h"
#include "engine/include/tonebus_test.h"

namespace tb::alsacheck {

using std::chrono::milliseconds;

inline constexpr Nanos kMs = 1'000'000;
// How early a message may seem to arrive under emulation: the backend maps our clock to its
// queue's from a reading taken when it connected, and a queue's clock lags by the lateness of its
// last timer interrupt. A mapping gone wrong, or a message sent at once instead of placed on the
// queue, is off by far more.
inline constexpr Nanos kEarlyTolerance = 30 * kMs;

// The check machine's devices (scripts/alsa_vm/init): 12 through ports and 4 virtual raw MIDI
// devices, which make exactly the 16 outputs a configuration can hold.
inline constexpr int kThroughPorts = 12;
inline constexpr int kVirmidiDevices = 4;
std::string ThroughName(int port);    // "Midi Through:Midi Through Port-N"
std::string VirmidiName(int device);  // "Virtual Raw MIDI 0-N:VirMIDI 0-N"
// Every writable device of the machine, in the sequencer's client and port order.
std::vector<std::string> MachineOutputs();

// True inside the check machine, where the checks may load and unload modules.
bool InCheckMachine();
// A shell command of the check machine (busybox's modprobe and rmmod); true on success.
bool Guest(const std::string& command);
// Loads the virtual raw MIDI devices again after a check took them away; true when they are there.
bool LoadVirmidi();

// The checksum by which a configuration text names a device: its characters as signed bytes.
uint16_t Checksum(const std::string& name);
std::vector<uint8_t> Bytes(const std::string& hex);
constexpr uint32_t Msg(uint32_t status, uint32_t data1 = 0, uint32_t data2 = 0) {
    return status | data1 << 8 | data2 << 16;
}

struct Arrival {
    int client = 0;  // where it came from
    int port = 0;
    uint32_t message = 0;        // a short message; 0 for a piece of system exclusive
    std::vector<uint8_t> bytes;  // the piece of system exclusive
    // The real-time stamp it was placed on its sender's queue with, in nanoseconds of that
    // queue's time (-1 without one). A through port passes it on unchanged.
    Nanos stamp = -1;
    // When our thread read it (CLOCK_MONOTONIC): never before it arrived. The queues' own
    // times are no measure here: under emulation a queue's clock lags by the lateness of its
    // last timer interrupt, which can be tens of milliseconds.
    Nanos received = 0;
};

// A sequencer client of our own with one port that records, on a thread of its own, everything
// that reaches it, with the stamps it was sent with. Hidden from device lists, it listens to
// other ports' output; `asDevice` instead makes it a device of the user's that programs can play
// to.
class SeqListener {
  public:
    explicit SeqListener(const std::string& clientName = "Cantabrix Listener",
                         bool asDevice = false);
    ~SeqListener();
    SeqListener(const SeqListener&) = delete;
    SeqListener& operator=(const SeqListener&) = delete;

    bool Ready() const { return seq_ != nullptr; }
    int Client() const { return client_; }
    std::string DeviceName() const;  // "client:port" as device lists show it
    // Subscribes to the output of the port with that full "client:port" name; `exclusive` keeps
    // everybody else from reading it.
    bool Listen(const std::string& name, bool exclusive = false);
    // Takes the port's input for itself alone: nobody else can connect to it.
    bool Occupy(const std::string& name);

    std::vector<Arrival> Arrivals();
    std::vector<Arrival> From(const std::string& name);
    void Clear();
    bool WaitForCount(size_t count, milliseconds limit);
    // Returns once nothing has arrived for `quiet` (or `limit` passed).
    void WaitQuiet(milliseconds quiet, milliseconds limit);

  private:
    void Run();

    snd_seq_t* seq_ = nullptr;
    int client_ = -1;
    int port_ = -1;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Arrival> arrivals_;
    Nanos lastArrival_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Finds a port by its full "client:port" name.
bool FindPort(snd_seq_t* seq, const std::string& name, int& client, int& port);

// A sequencer client of our own with one port that sends: into another port it is connected to
// (a through port passes it on to whoever reads there), or, `asDevice`, to whoever reads from it,
// as a device of the user's would. Sending waits while the kernel's pool is full.
class SeqSender {
  public:
    explicit SeqSender(const std::string& clientName = "Cantabrix Sender", bool asDevice = false);
    ~SeqSender();
    SeqSender(const SeqSender&) = delete;
    SeqSender& operator=(const SeqSender&) = delete;

    bool Ready() const { return seq_ != nullptr; }
    std::string DeviceName() const;  // "client:port" as device lists show it
    bool ConnectTo(const std::string& name);
    bool Note(uint8_t channel, uint8_t key, uint8_t velocity);
    // System exclusive as events of at most `piece` bytes each, the way the kernel's raw MIDI
    // clients cut a dump.
    bool Sysex(const std::vector<uint8_t>& bytes, size_t piece);

  private:
    bool Output(snd_seq_event_t& event);

    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
};

// The byte side of one virtual raw MIDI device: what the sequencer plays to its port comes out
// here as MIDI bytes, converted by the kernel.
class RawMidiReader {
  public:
    explicit RawMidiReader(int device);
    ~RawMidiReader();
    RawMidiReader(const RawMidiReader&) = delete;
    RawMidiReader& operator=(const RawMidiReader&) = delete;

    bool Ready() const { return fd_ >= 0; }
    std::vector<uint8_t> Bytes();
    // The bytes as short messages (running status undone); system exclusive is left out.
    std::vector<uint32_t> Messages();
    bool WaitForBytes(size_t count, milliseconds limit);

  private:
    void Run();

    int fd_ = -1;
    std::mutex mutex_;
    std::vector<uint8_t> bytes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The byte side of one virtual raw MIDI device, the other way: bytes written here come out of its
// sequencer port as events, parsed by the kernel (running status, dumps in pieces of 256 bytes).
class RawMidiWriter {
  public:
    explicit RawMidiWriter(int device);
    ~RawMidiWriter();
    RawMidiWriter(const RawMidiWriter&) = delete;
    RawMidiWriter& operator=(const RawMidiWriter&) = delete;

    bool Ready() const { return fd_ >= 0; }
    bool Write(const std::vector<uint8_t>& bytes);

  private:
    int fd_ = -1;
};

// One of the ways a device fails to open on a real system, with what puts it back: the program
// that offered it ends (and comes back under another client number: its name is what finds it),
// its kernel module is unloaded, or another program holds it for itself. An output device is
// played to, an input device read from.
enum class Failure { ClientGone, ModuleUnloaded, Occupied };
std::string FailureName(const ::testing::TestParamInfo<Failure>& failure);
inline auto AllFailures() {
    return ::testing::Values(Failure::ClientGone, Failure::ModuleUnloaded, Failure::Occupied);
}

inline const std::string kCheckDevice = "Cantabrix Check Device";

class DeviceTrouble {
  public:
    // For ClientGone the raw MIDI devices are unloaded first: only a list with room shows a
    // program's own client, and the machine's 16 ports fill it.
    DeviceTrouble(Failure failure, bool input);
    ~DeviceTrouble();  // the raw MIDI devices are back
    DeviceTrouble(const DeviceTrouble&) = delete;
    DeviceTrouble& operator=(const DeviceTrouble&) = delete;

    bool Ready() const { return !device_.empty(); }
    const std::string& Device() const { return device_; }  // its full name
    void Break();
    void Repair();
    // What stands behind the device: the raw MIDI device's number (-1 for a program's client),
    // and the program's client as an output (what it received) or as an input (to send).
    int Virmidi() const { return virmidi_; }
    SeqListener& Receiver() { return *receiver_; }
    SeqSender& Source() { return *source_; }

  private:
    void StartClient();

    Failure failure_;
    bool input_;
    int virmidi_ = -1;
    std::string device_;
    std::unique_ptr<SeqListener> receiver_;
    std::unique_ptr<SeqSender> source_;
    std::unique_ptr<SeqListener> placeholder_;
    std::unique_ptr<SeqListener> occupier_;
};

// A client window that records what the engine posts and sends, and, on the thread that owns the
// engine, does what the program's message loop does with it: every MsgEngineInternal goes back to
// X31, and a record take is put together from the buffers the engine hands back.
class RecordingWindow {
  public:
    RecordingWindow();
    ~RecordingWindow();
    TbWindow Handle() const { return handle_; }
    bool WaitFor(uint16_t message, milliseconds limit);
    std::vector<TbNotification> Of(uint16_t message);
    // Owner thread: hands what was posted to X31 until `done` holds or `limit` has passed.
    bool PumpUntil(const std::function<bool()>& done, milliseconds limit);
    void PumpFor(milliseconds duration) {
        PumpUntil([] { return false; }, duration);
    }

    // Record stream -1 into two buffers of `size` bytes: the first lent with X19 (before X45),
    // the second offered as the spare with X36 (after it). A buffer handed back full goes onto
    // the end of the take and is offered as the spare again.
    bool ArmTake(uint32_t size);
    bool OfferSpare();
    bool TakeEnded() const { return takeEnded_; }
    const std::vector<uint8_t>& Take() const { return take_; }

  private:
    static intptr_t Send(void* ctx, TbWindow, uint16_t message, uintptr_t, intptr_t);
    static bool Post(void* ctx, TbWindow, uint16_t message, uintptr_t, intptr_t);
    static bool TakeInternal(void* ctx, uintptr_t* wParam, intptr_t* lParam);
    void Keep(uint16_t message, uintptr_t wParam, intptr_t lParam);
    // Owner thread, from a synchronous message.
    void OnTakeMessage(uint16_t message, uintptr_t wParam, intptr_t lParam);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TbNotification> kept_;
    std::deque<TbNotification> internal_;  // posted, not yet handed to X31
    TbWindow handle_ = 0;

    std::vector<uint8_t> buffers_[2];
    int filling_ = 0;  // the buffer the engine writes to now
    std::vector<uint8_t> take_;
    bool takeEnded_ = false;
};

// A device name as the engine's lists and X39 show it: cut to the 31 characters its field holds.
std::string Listed(const std::string& name);

// Runs a script inside X11's modal loop, as the program's dialog would.
class ScriptedDialog {
  public:
    explicit ScriptedDialog(std::function<void(TbWindow)> script);
    ~ScriptedDialog();
    ScriptedDialog(const ScriptedDialog&) = delete;
    ScriptedDialog& operator=(const ScriptedDialog&) = delete;

  private:
    static void Run(void* ctx, TbWindow dialog);
    std::function<void(TbWindow)> script_;
};
std::vector<std::string> Lines(TbWindow dialog, uint16_t control);
// The dialog's Add with that available device selected.
void AddToPorts(TbWindow dialog, const std::string& listedName);
// Chooses that device in the input drop-down.
void ChooseInput(TbWindow dialog, const std::string& listedName);

// The engine through its interface with the real clock and the machine's ALSA devices only; every
// test starts and ends unconfigured.
class AlsaEngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // With an input name, the configuration takes that device as its input.
    static std::string ConfigText(const std::vector<std::string>& outputs,
                                  const std::string& input = "");
    static int PortCount();       // from EngineInfo
    static uint16_t TakeError();  // X13's code, cleared
    // Owns the engine with `window`, with nothing on the ports but what the tracks play.
    void Own();
    int16_t AddTrack(const std::string& hex, int16_t id);
    // Waits until playback has stopped, then releases the tracks.
    void FinishPlayback(milliseconds limit);

    RecordingWindow window;
    std::vector<std::string> shown;  // "caption|text" of every engine message box

  private:
    static void Capture(void* ctx, const char* caption, const char* text);
    std::vector<std::vector<uint8_t>> lent_;
};

// The engine with a device of the machine in trouble (DeviceTrouble), serving as the input or as
// an output. Opening fails with the open-failure code and message for that side, and works again
// once the device is back.
class AlsaOpenFailureTest : public AlsaEngineTest, public ::testing::WithParamInterface<Failure> {
  protected:
    explicit AlsaOpenFailureTest(bool input) : input_(input) {}
    void SetUp() override;
    void TearDown() override;

    // X04 with `configText`, the devices closed, the device broken: reopening (X08) fails with
    // the code; repaired, it opens.
    void ExpectReopeningFailsUntilRepaired(const std::string& configText);
    // The dialog with the device chosen by `choose` and broken before Ok: the open fails with
    // `text` shown, and nothing stays configured.
    void ExpectDialogOkFails(const std::function<void(TbWindow)>& choose, const std::string& text);

    std::unique_ptr<DeviceTrouble> trouble;
    std::string device;  // its full name

  private:
    bool input_;
};

}  // namespace tb::alsacheck

// Every check needs the machine's devices; elsewhere the checks skip.
#define SKIP_OUTSIDE_CHECK_MACHINE()                                                       \
    do {                                                                                   \
        if (!::tb::alsacheck::InCheckMachine())                                            \
            GTEST_SKIP() << "runs inside the ALSA check machine: bash scripts/alsa-vm.sh"; \
    } while (0)
