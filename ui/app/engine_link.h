#pragma once
// What the frame needs from the engine and the transport, as two small interfaces. The
// transport fills them in; until it does, the frame runs with the stand-ins below, which accept
// every configuration and do nothing else.

#include <memory>
#include <string>

namespace cx {
struct Event;
struct EngineApi;
class Transport;
}  // namespace cx

namespace cx::ui {

// The start-up and shut-down of the engine.
class EngineStartup {
  public:
    virtual ~EngineStartup() = default;
    // Binds the engine and checks its information block: 0, or the message number (8089)
    // that refuses it.
    virtual int Check() = 0;
    // The folder the engine library was loaded from, named by message 8089.
    virtual std::string LibraryFolder() const = 0;
    // Configures the devices with the saved configuration string (empty: the engine's own
    // default), claims them and applies the transport settings: 0, or the message number
    // (8090) of the failure.
    virtual int Configure(const std::string& config) = 0;
    // The configuration string the engine uses now, written to the settings file at exit.
    virtual std::string CurrentConfig() const = 0;
    // The version shown in the logo window ("2.65", say); empty when there is none to show.
    virtual std::string EngineVersion() const = 0;
    // The number of output ports the engine reports as configured now.
    virtual int OutputPorts() const { return 16; }
    // Whether the engine can follow and drive the JACK transport now (a JACK server connected).
    virtual bool JackTransportAvailable() const { return false; }
    virtual void Close() = 0;
    // What the windows play and sound through, asked at each use: the engine may be bound,
    // closed or reconfigured while they live. Null without them.
    virtual cx::Transport* Player() const { return nullptr; }
    // True where a transport is run at all (it may be detached from the engine just now).
    virtual bool RunsTransport() const { return false; }
    // The bound engine.
    virtual const EngineApi* Api() const { return nullptr; }
};

// The transport's part in the frame's work. Every call is made on the user-interface thread.
class TransportHooks {
  public:
    virtual ~TransportHooks() = default;
    // Called by the message loop whenever it has nothing else to do while the song plays.
    virtual void IdleStep() {}
    // Recomputes the engine's input channel mapping for the current track.
    virtual void SendInputMap() {}
    virtual void ClaimDevices() {}
    // Lets other programs use the MIDI devices.
    virtual void ReleaseDevices() {}
    // Hands the MIDI options (thru and the rest) to the engine.
    virtual void ApplyMidiOptions() {}
    // The Reset command.
    virtual void ResetDevices() {}
    // The Metronome dialog: its mode and count-in at once, its port and clicks after OK.
    virtual void SendMetronomeMode(int countInBeats, int mode, bool recordOnly) {
        (void)countInBeats, (void)mode, (void)recordOnly;
    }
    virtual void SendMetronomeClicks() {}
    // Sounds one event (Sound Event in the editors); nothing while the song plays.
    virtual void AuditionEvent(const Event& /*event*/) {}
};

// Stand-ins until the transport is there.
std::unique_ptr<EngineStartup> MakeStandInEngine();

}  // namespace cx::ui
