#pragma once
// The patch names inside the desktop program: the sets loaded at start-up and again after
// MIDI Configure, the assignment of the engine's ports read from and written to the settings
// file, the Patch Names command with its dialog, and the librarian's two dialogs.

#include <QPointer>
#include <string>
#include <vector>

#include "patches/channel_sets.h"
#include "patches/soundfont_set.h"
#include "ui/frame/startup.h"

namespace cx {
struct Settings;
}

namespace cx::ui {

class CXFrame;
class CXSysexDialog;
class DesktopEngine;

class DesktopPatches {
  public:
    // `options` supplies the patch base; both must outlive this object.
    DesktopPatches(DesktopEngine& engine, const Settings& options);

    // Hooks this object into start-up: the names are loaded in their step, the Track List
    // shows them, the command is provided once the frame is made.
    void Install(Program::Parts& parts);

    ChannelSets& Sets() { return sets_; }
    // Fills the table the first time, then rebuilds the assignment of the engine's ports.
    void LoadPatchNames();
    // "Patch &Names...".
    void EditPatchNames();
    // The engine's names of its output ports, in port order.
    std::vector<std::string> PortNames() const;
    // "&System Exclusive..." and "Sys E&x Customize...". The librarian stays open beside the
    // frame while a transfer runs; a second command brings it forward.
    void OpenLibrarian();
    void CustomizeLibrarian();
    CXSysexDialog* Librarian() const;

  private:
    void Attach(CXFrame& frame);
    // The presets of the built-in synthesizer's SoundFont, as the engine lists them.
    std::vector<SynthPreset> SoundFontPresets() const;

    DesktopEngine& engine_;
    const Settings& options_;
    ChannelSets sets_;
    bool tableLoaded_ = false;
    CXFrame* frame_ = nullptr;
    QPointer<CXSysexDialog> librarian_;
};

}  // namespace cx::ui
