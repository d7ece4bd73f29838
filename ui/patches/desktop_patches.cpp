/*
 * Joins the patch names and the system exclusive dialogs to the desktop program. Install comes
 * first and leaves callbacks behind; one of them reaches Attach when the frame exists, and until
 * then the commands do nothing and LoadPatchNames fills just the table of sets. The channel
 * assignment is read from the settings file for the engine's ports and written back once the Patch
 * Names dialog is accepted. The librarian dialog lives on after its command returns, so the
 * frame's closing has to end its transfer.
 */
#include "ui/patches/desktop_patches.h"

#include <QCoreApplication>
#include <algorithm>
#include <new>

#include "config/profile_file.h"
#include "config/settings_file.h"
#include "options/settings.h"
#include "patches/patch_set_file.h"
#include "patches/soundfont_set.h"
#include "song/host.h"
#include "transport/engine_binding.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/frame/command_router.h"
#include "ui/frame/desktop_engine.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/frame/message_box.h"
#include "ui/patches/patch_names_dialog.h"
#include "ui/patches/sysex_customize_dialog.h"
#include "ui/patches/sysex_dialog.h"

namespace cx::ui {

// sets_ gets the address of the patch base, not its value, so the options must stay in place as
// long as sets_ lives.
DesktopPatches::DesktopPatches(DesktopEngine& engine, const Settings& options)
    : engine_(engine), options_(options) {
    sets_.FollowPatchBase(&options_.patchBse);
}

// The callbacks stored here capture this, so the object must outlive their last call. A toolbar
// step that is already present is kept and runs before Attach.
void DesktopPatches::Install(Program::Parts& parts) {
    parts.patches = &sets_;
    parts.loadPatchNames = [this] { LoadPatchNames(); };
    // The toolbar is built as soon as the frame is: the frame's command router is there then.
    auto toolbar = std::move(parts.toolbar);
    parts.toolbar = [this, toolbar](CXFrame& frame) {
        if (toolbar) toolbar(frame);
        Attach(frame);
    };
    // The ports may differ after a new configuration. Once the table is loaded, this call rebuilds
    // just the assignment.
    engine_.onConfigured = [this] { LoadPatchNames(); };
}

void DesktopPatches::Attach(CXFrame& frame) {
    frame_ = &frame;
    frame.Router().Provide(CmdPatchNames, [this](intptr_t) { EditPatchNames(); });
    frame.Router().Provide(CmdSysExLibrarian, [this](intptr_t) { OpenLibrarian(); });
    frame.Router().Provide(CmdSysExCustomize, [this](intptr_t) { CustomizeLibrarian(); });
    // The earlier handler is moved out and called last, so the librarian's transfer has ended
    // before the rest of the closing begins.
    auto closing = std::move(frame.onClosing);
    frame.onClosing = [this, closing] {
        if (librarian_) librarian_->Abandon();
        if (closing) closing();
    };
}

void DesktopPatches::OpenLibrarian() {
    if (!frame_) return;
    // The QPointer turns null when Qt deletes the closed dialog, so the next command then builds a
    // new one.
    if (librarian_) {
        librarian_->raise();
        librarian_->activateWindow();
        return;
    }
    const EngineBinding* binding = engine_.Binding();
    Transport* transport = engine_.Toolbar() ? engine_.Toolbar()->Transport() : nullptr;
    // The section can be local because the dialog loads its own list of requests while it is
    // constructed.
    ProfileFileSection section(frame_->SettingsFile(), kSysexSection);
    try {
        // If the constructor throws, librarian_ stays null and the command can be chosen again.
        librarian_ =
            new CXSysexDialog(transport, binding ? &binding->Api() : nullptr, section, frame_);
    } catch (const std::bad_alloc&) {
        ShowInfo(Message::Verbatim("There is not enough memory free to allocate the requested " +
                                   std::to_string(ProgramOptions().sysExSize) +
                                   "K system exclusive buffer."));
        return;
    }
    librarian_->setAttribute(Qt::WA_DeleteOnClose);
    CXFrame* frame = frame_;
    librarian_->onBusy = [frame](bool busy) { frame->SetMidiBusy(busy); };
    librarian_->open();
}

CXSysexDialog* DesktopPatches::Librarian() const {
    return librarian_;
}

void DesktopPatches::CustomizeLibrarian() {
    if (!frame_) return;
    CXSysexCustomizeDialog dialog(frame_->SettingsFile(), engine_.ConfiguredPorts(), frame_);
    dialog.onHelp = [this] { frame_->Help().ShowContext(CmdSysExCustomize); };
    dialog.exec();
}

std::vector<std::string> DesktopPatches::PortNames() const {
    std::vector<std::string> names;
    const EngineBinding* binding = engine_.Binding();
    const int ports = std::min(engine_.ConfiguredPorts(), ChannelSets::kPorts);
    // Without a binding the loop ends at once and the list is empty. The zeroed buffer has one
    // place more than the longest name, for the terminator.
    for (int p = 0; binding && p < ports; ++p) {
        char text[kMaxPortNameChars + 1] = {};
        binding->Api().PortName(static_cast<int16_t>(p), text, sizeof text);
        names.emplace_back(text);
    }
    return names;
}

std::vector<SynthPreset> DesktopPatches::SoundFontPresets() const {
    const EngineBinding* binding = engine_.Binding();
    return binding ? SynthPresetsOf(binding->Api()) : std::vector<SynthPreset>{};
}

void DesktopPatches::LoadPatchNames() {
    // The files are read on the first call only, so their messages appear once. The SoundFont's
    // presets form one more set, added last and only if the table still has room.
    if (!tableLoaded_) {
        tableLoaded_ = true;
        std::vector<std::string> messages;
        std::vector<PatchSet> table = LoadPatchSetTable(
            PatchSetFiles(ProgramDataFolders(QCoreApplication::applicationDirPath().toStdString())),
            messages);
        if (table.size() < kMaxPatchSets) {
            std::vector<SynthPreset> presets = SoundFontPresets();
            if (!presets.empty()) table.push_back(PatchSetFromPresets(presets));
        }
        sets_.SetTable(std::move(table));
        if (!messages.empty()) {
            std::string text;
            for (const std::string& m : messages) text += (text.empty() ? "" : "\n") + m;
            ShowInfo(Message::Verbatim(text));
        }
    }
    if (!frame_) return;
    ProfileFile& settings = frame_->SettingsFile();
    sets_.Load(PortNames(), [&settings](std::string_view section, std::string_view key) {
        return settings.ReadString(section, key, "");
    });
}

void DesktopPatches::EditPatchNames() {
    if (!frame_) return;
    // The names are read once, so the assignment is saved for the same ports that the dialog
    // showed.
    const std::vector<std::string> ports = PortNames();
    CXPatchNamesDialog dialog(sets_, ports, frame_);
    dialog.onHelp = [this] { frame_->Help().ShowContext(CmdPatchNames); };
    if (dialog.exec() != QDialog::Accepted) return;
    ProfileFile& settings = frame_->SettingsFile();
    sets_.Save(ports,
               [&settings](std::string_view section, std::string_view key, std::string_view value) {
                   settings.WriteString(section, key, value);
               });
    Notify(frame_->CurrentSong(), SongChange::Song(false));
}

}  // namespace cx::ui
