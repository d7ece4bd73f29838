#include "ui/frame/startup.h"

#include <QApplication>
#include <QWindow>

#include "config/settings_file.h"
#include "files/smf_reader.h"
#include "song/clipboard.h"
#include "song/host.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/controls/shared_fonts.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/frame/logo_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/frame/message_box.h"
#include "ui/frame/qt_host.h"
#include "ui/frame/window_placements.h"
#include "ui/trackops/layout_commands.h"
#include "ui/trackops/region_commands.h"

namespace cx::ui {

namespace {

constexpr int kMsgNoFonts = 8000;
constexpr int kMsgSongNotFound = 8001;
constexpr int kMsgNoTrackList = 8041;

class IdleTransport final : public TransportHooks {};

}  // namespace

void NameApplication() {
    QApplication::setApplicationName(QStringLiteral("cxseq"));
    QGuiApplication::setDesktopFileName(QStringLiteral("cantabrix-cxseq"));
}

Program::Program(Parts parts)
    : parts_(std::move(parts)), host_(std::make_unique<QtHost>()), song_(std::make_unique<Song>()) {
    // The program's song is read, shown and written under the options the user sets.
    song_->options = &ProgramOptions();
    song_->messages.Listen(host_.get());
    if (!parts_.settings) parts_.settings = &SettingsFile();
    if (!parts_.engine) parts_.engine = MakeStandInEngine();
    if (!parts_.transport) parts_.transport = std::make_unique<IdleTransport>();
    host_->SetEngine(parts_.engine.get());
}

Program::~Program() {
    if (helpFilter_) qApp->removeEventFilter(helpFilter_);
    delete logo_;
    host_->SetFrame(nullptr);
    frame_.reset();
}

void Program::Trace(const char* step) {
    if (parts_.trace) parts_.trace->emplace_back(step);
}

bool Program::Start(const StartupOptions& options) {
    // 1, 2: the toolkit knows its window classes, and the per-track pools need no registration.
    Trace("classes");

    // 3
    if (!CreateSharedFonts()) FatalError(kMsgNoFonts);
    Trace("fonts");

    // 4
    if (options.showLogo) {
        logo_ = new CXLogoWindow(nullptr, parts_.engine->EngineVersion());
        QObject::connect(logo_, &QDialog::finished, [this] { LogoClosed(); });
        logo_->show();
        // A message during start-up (a song on the command line that cannot be found or read,
        // a failed configuration) puts the logo away: left up, it would sit behind the box and
        // then behind the frame it keeps disabled, out of reach of the click that dismisses it.
        host_->SetBeforeBox([this] {
            if (logo_) logo_->accept();
        });
    }
    Trace("logo");

    // 5
    RegisterClipboardFormat(kFormatNameSmf);
    RegisterClipboardFormat(kFormatNameSection);
    Trace("clipboard");

    // 6
    NewSong(*song_);
    Trace("clear song");

    // 7
    FrameServices services;
    services.song = song_.get();
    services.settings = parts_.settings;
    services.engine = parts_.engine.get();
    services.transport = parts_.transport.get();
    services.trace = parts_.trace;
    services.patches = parts_.patches;
    frame_ = std::make_unique<CXFrame>(services);
    if (parts_.dialogs) frame_->SetDialogs(std::move(parts_.dialogs));
    host_->SetFrame(frame_.get());
    if (parts_.toolbar) parts_.toolbar(*frame_);
    Trace("frame");

    // 8
    ReadSettings(*parts_.settings, ProgramOptions(), !options.songFile.empty());
    if (const std::string refused = SettingsRefusalText(*parts_.settings); !refused.empty())
        ShowInfo(Message::Verbatim(refused));
    Trace("settings");
    if (const int refused = parts_.engine->Check(); refused != 0) {
        ShowInfo(refused, {parts_.engine->LibraryFolder()});
        return false;
    }
    Trace("engine check");
    if (const int failed = parts_.engine->Configure(ProgramOptions().config); failed != 0) {
        ShowInfo(failed);
        SettingsDirty() = true;
    }
    Trace("engine configure");

    // 9
    if (parts_.loadPatchNames) parts_.loadPatchNames();
    Trace("patch names");
    NewSong(*song_);
    frame_->CreateChildren();
    if (!frame_->Child(EditorWindow::TrackList)) FatalError(kMsgNoTrackList);
    AttachRegionCommands(*frame_);
    AttachLayoutCommands(*frame_);
    Trace("children");

    // 10
    Notify(*song_, SongChange::Song(true));
    QtEditorWindows(*frame_).GiveFocus(EditorWindow::TrackList);
    // A saved layout puts the frame back where it was; without one this is where it opens.
    frame_->PlaceForFirstStart();
    frame_->Command(CmdRestoreSettings);
    Trace("restore settings");
    frame_->show();
    frame_->KeepChildrenInView();
    if (!logo_) {
        frame_->activateWindow();
    } else {
        // Shown before the frame, the logo would end up behind the frame it keeps disabled,
        // out of reach of the click that dismisses it; owned by the frame it stays in front.
        logo_->windowHandle()->setTransientParent(frame_->windowHandle());
        logo_->raise();
        logo_->activateWindow();
    }
    Trace("show");
    frame_->LoadGlobalAccelerators();
    Trace("accelerators");

    // 11
    if (!options.songFile.empty()) {
        OpenCommandLineSong(options.songFile);
        Trace("command line song");
    }

    host_->SetBeforeBox(nullptr);

    // 12
    frame_->RebuildRecentFiles();
    helpFilter_ = new HelpKeyFilter(*frame_);
    qApp->installEventFilter(helpFilter_);
    Trace("help filter");
    // Disabled only now, so that the windows above could take the focus they were given; no
    // input has been served meanwhile.
    if (logo_) frame_->setEnabled(false);
    return true;
}

void Program::OpenCommandLineSong(const std::string& name) {
    std::string path = name;
    // Tried as given, then with the song files' extension.
    if (!FindSongFile(path)) {
        ShowInfo(kMsgSongNotFound, {name});
        return;
    }
    if (OpenSong(*song_, path) == 0) Notify(*song_, SongChange::Song(true));
}

void Program::LogoClosed() {
    if (logo_) logo_->deleteLater();
    logo_ = nullptr;
    if (!frame_) return;
    frame_->setEnabled(true);
    frame_->activateWindow();
    frame_->setFocus(Qt::OtherFocusReason);
}

int Program::Run() {
    if (!frame_) return 1;
    frame_->onDestroyed = [] { QCoreApplication::quit(); };
    const int code = QApplication::exec();
    if (helpFilter_) {
        qApp->removeEventFilter(helpFilter_);
        helpFilter_ = nullptr;
    }
    return code;
}

}  // namespace cx::ui
