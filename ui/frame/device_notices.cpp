// What the user is told about the devices at start-up: saved devices that are not here (the
// built-in synthesizer plays instead when none is left), and a synthesizer that cannot be heard
// because no sound device could be opened.
#include <QTimer>
#include <algorithm>

#include "song/host.h"
#include "transport/engine_binding.h"
#include "ui/frame/desktop_engine.h"
#include "ui/frame/message_box.h"

namespace cx::ui {

namespace {

constexpr const char* kSilentStatus =
    "No sound device could be opened: the built-in synthesizer cannot be heard.";
constexpr const char* kSilentMessage =
    "No sound device could be opened, so the built-in synthesizer and WAVE sounds play "
    "silently.  Start the desktop's sound server (PipeWire or PulseAudio) or connect a sound "
    "device and start Cantabrix Professional again, or choose another output in MIDI Configure.";

int PortsNamed(const std::string& config) {
    const size_t comma = config.find(',');
    if (comma == std::string::npos) return 0;
    const std::string ports = config.substr(comma + 1);
    // A first port of 0 that ends the text names no device.
    if (ports.empty() || ports == "0") return 0;
    return static_cast<int>(std::count(ports.begin(), ports.end(), ',')) + 1;
}

}  // namespace

int DesktopEngine::FallBackToSynthesizer(const std::string& config) {
    const int named = PortsNamed(config);
    const int opened = ConfiguredPorts();
    if (opened >= named) return opened;
    // The saved devices are tried again at the next start, unless MIDI Configure chooses
    // others meanwhile.
    keptConfig_ = config;
    if (opened > 0) {
        ShowInfo(Message::Verbatim(
            "Only " + std::to_string(opened) + " of the " + std::to_string(named) +
            " MIDI output ports of the saved configuration could be opened: a device is not "
            "here.  Connect it and start Cantabrix Professional again, or choose the devices to "
            "use in MIDI Configure."));
        return opened;
    }
    const EngineApi& api = binding_->Api();
    if (api.Configure(nullptr) == 0 || ConfiguredPorts() == 0) {
        api.LastError();
        return 0;
    }
    ShowInfo(Message::Verbatim(
        "The MIDI devices of the saved configuration are not here, so the built-in synthesizer "
        "plays instead.  Connect them and start Cantabrix Professional again, or choose the "
        "devices to use in MIDI Configure."));
    return ConfiguredPorts();
}

void DesktopEngine::NoticeSilentAudio() {
    if (!binding_->Api().AudioSilent() || !toolbar_) return;
    toolbar_->SetSoundNotice(kSilentMessage);
    // Shown once the start-up has put the windows' own texts on the line.
    QTimer::singleShot(0, toolbar_, [toolbar = toolbar_] {
        if (toolbar) toolbar->ShowStatus(kSilentStatus);
    });
}

}  // namespace cx::ui
