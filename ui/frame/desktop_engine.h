#pragma once
// The engine and the transport inside the desktop program: the engine bound by name and
// checked, configured with the saved configuration, the toolbar that the transport lives in,
// the transport's part in the frame's work (the idle step, claiming and releasing the devices,
// the input map, the MIDI options), the toolbar's commands and Reset, and MIDI Configure with
// the engine's own dialog.

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "ui/app/engine_link.h"
#include "ui/frame/startup.h"
#include "ui/toolbar/toolbar_window.h"

namespace cx {
class EngineBinding;
class EngineWaveSounds;
}  // namespace cx

namespace cx::ui {

class CXFrame;
class EngineDialogHost;

class DesktopEngine final : public EngineStartup {
  public:
    // Puts the engine, the transport hooks and the toolbar into `parts`; the object returned
    // is `parts.engine`. `libraryPath` names the engine library (empty: the usual search).
    static DesktopEngine& Install(Program::Parts& parts, std::string libraryPath = {});

    explicit DesktopEngine(std::string libraryPath);
    ~DesktopEngine() override;

    int Check() override;
    std::string LibraryFolder() const override;
    int Configure(const std::string& config) override;
    std::string CurrentConfig() const override;
    std::string EngineVersion() const override;
    int OutputPorts() const override { return ConfiguredPorts(); }
    bool JackTransportAvailable() const override;
    void Close() override;
    cx::Transport* Player() const override;
    bool RunsTransport() const override { return toolbar_ != nullptr; }
    const EngineApi* Api() const override;

    // Null until the frame was made and the engine bound.
    CXToolBar* Toolbar() const { return toolbar_; }
    EngineBinding* Binding() const { return binding_.get(); }
    EngineDialogHost* DialogHost() const { return dialogHost_.get(); }
    int ConfiguredPorts() const;

    // The engine's own messages (a device that would not open): a box with the engine's
    // caption and the error icon, unless this is set.
    std::function<void(const std::string& caption, const std::string& text)> onEngineMessage;

    // The Configure command: the engine's dialog, and what a new configuration changes.
    void MidiConfigure();
    // After a new configuration was taken, before the windows are told.
    std::function<void()> onConfigured;

  private:
    class Hooks;

    bool Bind() const;
    void BuildToolbar(CXFrame& frame);
    void ProvideCommands(CXFrame& frame);
    static void EngineMessage(void* ctx, const char* caption, const char* text);
    // Devices of `config` that are not here are reported; with none left, the built-in
    // synthesizer stands in for them. The number of ports configured then.
    int FallBackToSynthesizer(const std::string& config);
    // A synthesizer that cannot be heard is told on the status line, and once at Play.
    void NoticeSilentAudio();

    std::string libraryPath_;
    // The saved configuration while devices it names are missing: it is what is written back.
    std::string keptConfig_;
    unsigned engineMessages_ = 0;  // the engine's own messages shown so far
    // Bound on first need: the logo window asks for the engine's version before the check.
    mutable std::string refusedFolder_;
    mutable bool bindTried_ = false;
    mutable std::unique_ptr<EngineBinding> binding_;
    bool closed_ = false;
    std::unique_ptr<EngineWaveSounds> waves_;
    std::unique_ptr<EngineDialogHost> dialogHost_;
    CXFrame* frame_ = nullptr;
    QPointer<CXToolBar> toolbar_;  // the frame's
};

}  // namespace cx::ui
