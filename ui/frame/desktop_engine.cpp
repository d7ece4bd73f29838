/*
 * Ties the frame to the MIDI engine library: it loads the engine, attaches the toolbar's transport
 * to it, configures the devices and shuts everything down in order. Install places the engine, the
 * transport hooks and the toolbar builder in the program's parts. After that BuildToolbar records
 * the frame and toolbar, Check binds and attaches, Configure sets up the devices, and Close
 * detaches again. Binding is tried once and its outcome kept, since EngineVersion may need it
 * before Check. Hooks and commands reach the transport through the toolbar and do nothing while
 * there is none.
 */
#include "ui/frame/desktop_engine.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "audio/engine_wave_sounds.h"
#include "config/settings_file.h"
#include "patches/patch_set_file.h"
#include "song/host.h"
#include "transport/engine_binding.h"
#include "transport/transport.h"
#include "transport/transport_messages.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/frame/command_router.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/message_box.h"
#include "ui/toolbar/config_dialog.h"

namespace cx::ui {

namespace {

constexpr int kMsgDevicesNotConfigured = 8090;
constexpr int16_t kErrNotConfigured = 2;
constexpr int16_t kErrEngineOwned = 3;
constexpr size_t kConfigOffset = 42;  // the configuration string in the information block

// "/opt/x/lib.so" gives "/opt/x", a bare "lib.so" gives ".", and "/lib.so" gives "/", which the
// plain substr would turn into an empty string.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The transport's part in the frame's work. Until the engine is bound there is nothing to do.
class DesktopEngine::Hooks final : public TransportHooks {
  public:
    explicit Hooks(DesktopEngine& engine) : engine_(engine) {}

    void IdleStep() override {
        // Needs only the toolbar, not a transport, so idle steps already run before the engine is
        // attached.
        if (CXToolBar* toolbar = engine_.Toolbar()) toolbar->IdleStep();
    }
    void SendInputMap() override {
        if (cx::Transport* transport = Player()) transport->SendInputMap(true);
    }
    void ClaimDevices() override {
        if (cx::Transport* transport = Player())
            transport->ClaimEngine(nullptr, ClaimMode::ClaimIfNeeded);
    }
    void ReleaseDevices() override {
        // Releasing also stops a song that still plays (the frame closing, the session ending).
        if (cx::Transport* transport = Player())
            transport->ClaimEngine(nullptr, ClaimMode::Release);
    }
    void ApplyMidiOptions() override {
        if (cx::Transport* transport = Player()) transport->ApplyMidiOptions(true);
    }
    void ResetDevices() override {
        if (cx::Transport* transport = Player()) transport->ResetDevices(false);
    }
    void SendMetronomeMode(int countInBeats, int mode, bool recordOnly) override {
        if (cx::Transport* transport = Player())
            transport->SendMetronomeMode(static_cast<uint16_t>(countInBeats),
                                         static_cast<uint16_t>(mode), recordOnly);
    }
    void SendMetronomeClicks() override {
        if (cx::Transport* transport = Player()) transport->SendMetronomeClicks();
    }
    void AuditionEvent(const Event& event) override {
        if (cx::Transport* transport = Player()) transport->AuditionEvent(event);
    }

  private:
    // Looked up on each call and not stored: the hooks are made before the toolbar exists, and the
    // transport is there only once the toolbar has been attached.
    cx::Transport* Player() const {
        CXToolBar* toolbar = engine_.Toolbar();
        return toolbar ? toolbar->Transport() : nullptr;
    }

    DesktopEngine& engine_;
};

DesktopEngine& DesktopEngine::Install(Program::Parts& parts, std::string libraryPath) {
    auto engine = std::make_unique<DesktopEngine>(std::move(libraryPath));
    // Taken before the pointer is moved into `parts`. Moving a unique_ptr leaves the object where
    // it is, so the reference in the hooks and the toolbar builder stays good as long as
    // parts.engine lives.
    DesktopEngine& self = *engine;
    parts.transport = std::make_unique<Hooks>(self);
    parts.toolbar = [&self](CXFrame& frame) { self.BuildToolbar(frame); };
    parts.engine = std::move(engine);
    return self;
}

DesktopEngine::DesktopEngine(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

DesktopEngine::~DesktopEngine() {
    // The frame, and the toolbar with the transport in it, went before.
    dialogHost_.reset();
    // Both objects were made from the bound engine, so they are released here, while binding_
    // still exists.
    waves_.reset();
}

// ---- the toolbar and its commands

void DesktopEngine::BuildToolbar(CXFrame& frame) {
    frame_ = &frame;
    auto* toolbar = new CXToolBar(frame, frame.ToolbarTemplate() == QLatin1String("ToolBarWide"));
    toolbar_ = toolbar;
    frame.SetToolbar(toolbar, toolbar);
    ProvideCommands(frame);
}

void DesktopEngine::ProvideCommands(CXFrame& frame) {
    CommandRouter& router = frame.Router();
    for (const int id : {CmdStop, CmdMuteTrack, CmdMuteAll, CmdToolbarKey, CmdRecord, CmdPlay,
                         CmdRewind, CmdFastForward, CmdSetFrom, CmdSetTo}) {
        // The toolbar is tested when the command runs, not when it is attached.
        router.Provide(id, [this, id](intptr_t argument) {
            if (toolbar_) toolbar_->Command(id, argument);
        });
    }
    router.Provide(CmdReset, [this](intptr_t) {
        if (toolbar_ && toolbar_->Transport()) toolbar_->Transport()->ResetDevices(false);
    });
    router.Provide(CmdConfigure, [this](intptr_t) { MidiConfigure(); });
}

// ---- binding, checking and configuring

bool DesktopEngine::Bind() const {
    if (binding_) return true;
    // A failed load is not repeated: later calls return false at once, and refusedFolder_ keeps
    // what BindEngine left there for LibraryFolder.
    if (bindTried_) return false;
    bindTried_ = true;
    binding_ = BindEngine(libraryPath_, &refusedFolder_);
    return binding_ != nullptr;
}

// Returns 0 or the number of the message to show. Without a toolbar and frame the engine is bound
// and hooked, but no transport is attached.
int DesktopEngine::Check() {
    if (!Bind()) return kMsgIncompatibleEngine;
    const EngineApi& api = binding_->Api();
    // Set first, so that messages raised by the steps below arrive too. The engine holds `this`
    // from here on, until Close clears the hook.
    api.SetMessageHook(&EngineMessage, this);
    dialogHost_ = std::make_unique<EngineDialogHost>(api);
    if (toolbar_ && frame_) {
        waves_ = EngineWaveSounds::Create(
            frame_->CurrentSong(), [this](const char* name) { return binding_->Symbol(name); });
        // Wave sounds are optional, and null is passed without them. Attach has to come before the
        // next statement, which uses the transport unchecked.
        toolbar_->Attach(api, waves_ ? &waves_->Sounds() : nullptr);
        // The reset strings come from the same files as the patch sets.
        toolbar_->Transport()->SetResetStringsFiles(PatchSetFiles(
            ProgramDataFolders(QCoreApplication::applicationDirPath().toStdString())));
    }
    return 0;
}

std::string DesktopEngine::LibraryFolder() const {
    return binding_ ? FolderOf(binding_->Path()) : refusedFolder_;
}

int DesktopEngine::Configure(const std::string& config) {
    if (!binding_) return kMsgDevicesNotConfigured;
    const EngineApi& api = binding_->Api();
    // EngineMessage counts each message, so an unchanged count after the call means the engine
    // failed without telling the user. Only that silent case, with the not-configured error, goes
    // on to the synthesizer.
    const unsigned told = engineMessages_;
    // An empty text lets the engine take its own default, the built-in synthesizer.
    if (api.Configure(config.empty() ? nullptr : config.c_str()) == 0) {
        // Devices that are all missing leave the engine unconfigured without a word; a device
        // that would not open, or a text that does not parse, is the user's to sort out.
        if (api.LastError() != kErrNotConfigured || engineMessages_ != told)
            return kMsgDevicesNotConfigured;
    }
    // Reached after a successful Configure as well as after the silent failure; a result of 0
    // reports the devices as not configured.
    if (FallBackToSynthesizer(config) == 0) return kMsgDevicesNotConfigured;
    NoticeSilentAudio();
    if (toolbar_ && toolbar_->Transport()) toolbar_->Transport()->ApplyMidiOptions(true);
    return 0;
}

int DesktopEngine::ConfiguredPorts() const {
    if (!binding_) return 0;
    uint8_t info[TbEngineInfoSize] = {};
    binding_->Api().ReadInfo(info, sizeof info);
    // A 16-bit number, low byte first: bytes 4 and 1 give 4 + 256 = 260.
    return info[20] | info[21] << 8;
}

// Asking the engine is harmless: every start sets the sync mode again.
bool DesktopEngine::JackTransportAvailable() const {
    if (!binding_ || closed_) return false;
    // Found out by trying: the engine answers 1 if it accepts the option. The next call then
    // leaves the sync mode on internal, whatever it was before.
    const bool available = binding_->Api().SetOption(TbOptSyncJackTransport, 0) == 1;
    binding_->Api().SetOption(TbOptSyncInternal, 0);
    return available;
}

std::string DesktopEngine::CurrentConfig() const {
    if (!binding_ || closed_) return ProgramOptions().config;
    // A kept text takes precedence over what the engine reports, until MidiConfigure clears it.
    if (!keptConfig_.empty()) return keptConfig_;
    uint8_t info[TbEngineInfoSize] = {};
    binding_->Api().ReadInfo(info, sizeof info);
    const char* text = reinterpret_cast<const char*>(info + kConfigOffset);
    // The length is capped at the end of the block, so a text that fills it without a terminator
    // is not read past.
    return std::string(text, strnlen(text, sizeof info - kConfigOffset));
}

std::string DesktopEngine::EngineVersion() const {
    // Asked for by the logo window before the check: the engine is bound for it quietly, and
    // a refusal is the check's to report.
    if (!Bind()) return {};
    uint8_t info[TbEngineInfoSize] = {};
    binding_->Api().ReadInfo(info, sizeof info);
    // The high byte is the major number, and the low byte is printed as two hex digits: 0x0105
    // gives "1.05".
    const unsigned version = info[2] | info[3] << 8;
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02x", version >> 8, version & 0xFF);
    return text;
}

void DesktopEngine::Close() {
    if (!binding_ || closed_) return;
    const EngineApi& api = binding_->Api();
    // Set before the teardown, so a second call returns at once and CurrentConfig falls back to
    // the saved option.
    closed_ = true;
    dialogHost_.reset();
    // The toolbar was given a pointer to the wave sounds, so it lets go before waves_ is freed.
    // The message hook is cleared after that, and the engine itself closes last.
    if (toolbar_) toolbar_->Detach();
    waves_.reset();
    api.SetMessageHook(nullptr, nullptr);
    api.Close();
}

void DesktopEngine::EngineMessage(void* ctx, const char* caption, const char* text) {
    auto* self = static_cast<DesktopEngine*>(ctx);
    // Counted before anything else, also when onEngineMessage takes the message over, because
    // Configure compares this number.
    ++self->engineMessages_;
    // Null is replaced by an empty text, as a std::string cannot be built from a null pointer.
    const std::string title = caption ? caption : "";
    const std::string body = text ? text : "";
    if (self->onEngineMessage) {
        self->onEngineMessage(title, body);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                    QString::fromStdString(body), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

cx::Transport* DesktopEngine::Player() const {
    return toolbar_ ? toolbar_->Transport() : nullptr;
}

const EngineApi* DesktopEngine::Api() const {
    return toolbar_ ? toolbar_->Engine() : nullptr;
}

// ---- MIDI Configure

void DesktopEngine::MidiConfigure() {
    cx::Transport* transport = toolbar_ ? toolbar_->Transport() : nullptr;
    if (!binding_ || !transport || closed_) return;
    const EngineApi& api = binding_->Api();
    // The devices are given up for the time of the dialog; both ways out below ask for them again.
    transport->ClaimEngine(nullptr, ClaimMode::Release);
    api.LastError();
    if (api.RunConfigDialog() == 1) {
        // Must be cleared before CurrentConfig is called, which would otherwise return the old
        // kept text and store that in the options.
        keptConfig_.clear();
        SettingsDirty() = true;
        ProgramOptions().config = CurrentConfig();
        // Claims the devices again, which reads the new number of ports, and hands over the
        // MIDI options.
        transport->ApplyMidiOptions(true);
        if (onConfigured) onConfigured();
        Notify(transport->PlayedSong(), SongChange::Song(false));
        return;
    }
    char text[300] = {};
    // The engine's own text is shown only when the engine is owned elsewhere; a dialog that ends
    // without 1 for another reason passes silently.
    if (api.LastError(text, sizeof text) == kErrEngineOwned) ShowInfo(Message::Verbatim(text));
    transport->ClaimEngine(nullptr, ClaimMode::ClaimIfNeeded);
}

}  // namespace cx::ui
