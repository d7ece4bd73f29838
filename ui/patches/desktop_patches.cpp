#include "ui/patches/desktop_patches.h"

#include <QCoreApplication>

#include "config/settings.h"
#include "config/settings_file.h"
#include "patches/patch_set_file.h"
#include "song/host.h"
#include "transport/engine_binding.h"
#include "ui/app/commands.h"
#include "ui/frame/command_router.h"
#include "ui/frame/desktop_engine.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/patches/patch_names_dialog.h"

namespace cx::ui {

DesktopPatches::DesktopPatches(DesktopEngine& engine, const Settings& options)
    : engine_(engine), options_(options) {
    sets_.FollowPatchBase(&options_.patchBse);
}

void DesktopPatches::Install(Program::Parts& parts) {
    parts.patches = &sets_;
    parts.loadPatchNames = [this] { LoadPatchNames(); };
    // The toolbar is built as soon as the frame is: the frame's command router is there then.
    auto toolbar = std::move(parts.toolbar);
    parts.toolbar = [this, toolbar](CXFrame& frame) {
        if (toolbar) toolbar(frame);
        Attach(frame);
    };
    engine_.onConfigured = [this] { LoadPatchNames(); };
}

void DesktopPatches::Attach(CXFrame& frame) {
    frame_ = &frame;
    frame.Router().Provide(CmdPatchNames, [this](intptr_t) { EditPatchNames(); });
}

std::vector<std::string> DesktopPatches::PortNames() const {
    std::vector<std::string> names;
    const EngineBinding* binding = engine_.Binding();
    const int ports = std::min(engine_.ConfiguredPorts(), ChannelSets::kPorts);
    for (int p = 0; binding && p < ports; ++p) {
        char text[kMaxPortNameChars + 1] = {};
        binding->Api().X39(static_cast<int16_t>(p), text, sizeof text);
        names.emplace_back(text);
    }
    return names;
}

void DesktopPatches::LoadPatchNames() {
    if (!tableLoaded_) {
        tableLoaded_ = true;
        std::vector<std::string> messages;
        sets_.SetTable(LoadPatchSetTable(
            PatchSetFiles({QCoreApplication::applicationDirPath().toStdString()}), messages));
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
    const std::vector<std::string> ports = PortNames();
    CXPatchNamesDialog dialog(sets_, ports, frame_);
    dialog.onHelp = [this] { frame_->Help().ShowContext(CmdPatchNames); };
    if (dialog.exec() != QDialog::Accepted) return;
    ProfileFile& settings = frame_->SettingsFile();
    sets_.Save(ports, [&settings](std::string_view section, std::string_view key,
                                  std::string_view value) {
        settings.WriteString(section, key, value);
    });
    SendToFrame(MsgSongChanged, 0, 0);
}

}  // namespace cx::ui
