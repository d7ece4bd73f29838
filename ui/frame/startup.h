#pragma once
// The program's start-up and its message loop. Start-up goes in a fixed order: fonts, the logo
// window, the clipboard formats, an empty song, the frame, the settings with the engine's check
// and configuration, the patch names, the editor windows, the saved layout, the song named on
// the command line, the recent files and the help key. Shut-down is the frame's close handling.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/profile_file.h"
#include "song/song.h"
#include "ui/app/engine_link.h"
#include "ui/frame/frame_dialogs.h"

namespace cx {
class PatchNameSource;
}

namespace cx::ui {

class CXFrame;
class CXLogoWindow;
class HelpKeyFilter;
class QtHost;

// The program's name for the desktop (its settings and its desktop entry). No display name is
// set: the toolkit would append it to every window title, and the titles are the program's own.
void NameApplication();

struct StartupOptions {
    bool showLogo = true;
    // The song named on the command line; empty when there is none.
    std::string songFile;
};

class Program {
  public:
    struct Parts {
        ProfileFile* settings = nullptr;            // the program's settings file when null
        std::unique_ptr<EngineStartup> engine;      // the stand-in when null
        std::unique_ptr<TransportHooks> transport;  // does nothing when null
        std::unique_ptr<FrameDialogs> dialogs;      // the desktop's dialogs when null
        std::function<void()> loadPatchNames;       // the patch-name sets
        const PatchNameSource* patches = nullptr;   // numbers only when null
        std::function<void(CXFrame&)> toolbar;      // builds the toolbar in the new frame
        std::vector<std::string>* trace = nullptr;  // the steps, for the tests
    };

    explicit Program(Parts parts);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // False when start-up ended (after the message that says why).
    bool Start(const StartupOptions& options);
    // Serves messages until the frame is destroyed; the quit code.
    int Run();

    CXFrame* Frame() const { return frame_.get(); }
    CXLogoWindow* Logo() const { return logo_; }
    QtHost& Host() { return *host_; }
    Song& CurrentSong() { return *song_; }

  private:
    void Trace(const char* step);
    void OpenCommandLineSong(const std::string& name);
    void LogoClosed();

    Parts parts_;
    std::unique_ptr<QtHost> host_;
    std::unique_ptr<Song> song_;
    std::unique_ptr<CXFrame> frame_;
    CXLogoWindow* logo_ = nullptr;
    HelpKeyFilter* helpFilter_ = nullptr;
};

}  // namespace cx::ui
