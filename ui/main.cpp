// cxseq: the Cantabrix Professional sequencer on the desktop.
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "options/settings.h"
#include "transport/engine_binding.h"
#include "transport/testing/engine_test_exports.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/frame/desktop_engine.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"
#include "ui/frame/startup.h"
#include "ui/patches/desktop_patches.h"
#include "ui/tracklist/track_list_view.h"
#include "ui/tracklist/track_list_window.h"
#include "ui/trackops/region_commands.h"
#include "ui/trackops/region_dialog.h"

namespace {

// What the engine's loopback outputs received, when the engine offers them: "loopback N: M
// messages, K notes" for each.
void ReportLoopback(const cx::ui::DesktopEngine& engine) {
    if (!engine.Binding() || std::getenv("CX_TONEBUS_LOOPBACK") == nullptr) return;
    cx::EngineTestExports test;
    if (!test.Bind(*engine.Binding())) return;
    std::vector<TbSentMessage> sent(65536);
    for (int16_t output = 0; output < 2; ++output) {
        const size_t count = test.LoopbackRead(output, sent.data(), sent.size());
        size_t notes = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t message = sent[i].message;
            if ((message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0) ++notes;
        }
        std::printf("loopback %d: %zu messages, %zu notes\n", output, count, notes);
    }
    std::fflush(stdout);
}

// What the picture should show: the frame on most of the screen, the whole toolbar, and the
// Track List inside the frame with every column.
void ReportLayout(cx::ui::CXFrame& frame) {
    const QRect screen = frame.screen()->availableGeometry();
    const auto* list = qobject_cast<cx::ui::CXTrackList*>(frame.Child(cx::EditorWindow::TrackList));
    const QWidget* toolbar = frame.findChild<QWidget*>(QStringLiteral("ToolBarWide"));
    if (!toolbar) toolbar = frame.findChild<QWidget*>(QStringLiteral("ToolBarNarrow"));
    const bool toolbarFits = toolbar && toolbar->sizeHint().width() <= frame.width();
    const bool columnsShown = list && !list->isMinimized() &&
                              frame.MdiArea()->viewport()->rect().contains(list->geometry()) &&
                              list->View().width() >= list->View().PreferredSize().width();
    std::printf("frame %dx%d on a screen of %dx%d; toolbar %s; track list %s\n", frame.width(),
                frame.height(), screen.width(), screen.height(), toolbarFits ? "whole" : "cut off",
                columnsShown ? "whole" : "cut off");
}

// CX_SCREENSHOT=FILE.png: start without the logo, answer every box with its default button,
// save a picture of the frame after CX_SCREENSHOT_DELAY milliseconds (default 1500) and quit.
// CX_SCREENSHOT_PLAY=1 also presses Play as the run starts and, as the picture is taken, says
// what the engine's loopback outputs received (with CX_TONEBUS_LOOPBACK=1). CX_SCREENSHOT_TRACK=N
// makes track N current and CX_SCREENSHOT_WINDOW=ID carries out that window-list command first,
// so that the picture is of that window alone. Used for the checks under a virtual X server.
void ArmScreenshot(cx::ui::Program& program, cx::ui::DesktopEngine& engine, const QString& path) {
    int delay = 1500;
    if (const char* text = std::getenv("CX_SCREENSHOT_DELAY")) delay = std::atoi(text);
    program.Host().SetBoxHandler([](cx::BoxKind kind, const std::string& text) {
        std::fprintf(stderr, "cxseq: %s\n", text.c_str());
        return kind == cx::BoxKind::YesNo ? cx::BoxAnswer::Yes : cx::BoxAnswer::Ok;
    });
    engine.onEngineMessage = [](const std::string& caption, const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    };
    const int track = qEnvironmentVariableIntValue("CX_SCREENSHOT_TRACK");
    const int window = qEnvironmentVariableIntValue("CX_SCREENSHOT_WINDOW");
    if (track > 0 || window > 0) {
        QTimer::singleShot(100, [&program, track, window] {
            cx::ui::CXFrame* frame = program.Frame();
            if (!frame) return;
            if (track > 0)
                cx::Notify(frame->CurrentSong(),
                           cx::SongChange::ForTrack(cx::ChangeKind::CurrentTrack, track));
            if (window > 0) frame->Command(window);
        });
    }
    if (qEnvironmentVariableIntValue("CX_SCREENSHOT_PLAY") != 0) {
        QTimer::singleShot(200, [&program] {
            if (cx::ui::CXFrame* frame = program.Frame()) frame->Command(cx::ui::CmdPlay);
        });
    }
    // CX_SCREENSHOT_COMMAND=ID: the picture is of that command's dialog instead (the region
    // dialogs of the Track menu, the librarian's), cancelled once it is taken; a command that
    // opens no dialog (a window of the Window menu) gives the frame as the command left it.
    const int command = qEnvironmentVariableIntValue("CX_SCREENSHOT_COMMAND");
    QTimer::singleShot(delay, [&program, &engine, path, command, window] {
        cx::ui::CXFrame* frame = program.Frame();
        if (!frame) return;
        if (command != 0) {
            static bool taken = false;
            cx::ui::AttachRegionCommands(*frame).runDialog = [path](cx::ui::CXRegionDialog& d) {
                d.show();
                QApplication::processEvents();
                d.grab().save(path);
                taken = true;
                return false;
            };
            // A dialog run modally by the command keeps the command running until its loop has
            // ended: the frame closes after that, as it would for the user, and not from inside
            // the loop with the command's work still to be finished.
            static bool running = false;
            QTimer::singleShot(500, frame, [frame, path] {
                if (taken) return;
                QWidget* dialog = QApplication::activeModalWidget();
                (dialog ? dialog : frame)->grab().save(path);
                taken = true;
                if (auto* d = qobject_cast<QDialog*>(dialog)) d->done(QDialog::Rejected);
                if (!running) frame->close();
            });
            running = true;
            frame->Command(command);
            running = false;
            if (taken) frame->close();
            return;
        }
        if (cx::ui::CXMdiChild* child = window != 0 ? frame->ActiveChild() : nullptr)
            child->grab().save(path);
        else
            frame->grab().save(path);
        ReportLayout(*frame);
        ReportLoopback(engine);
        frame->close();
    });
}

// CX_SCREENSHOT_DARK=1: the Fusion style with a dark palette, as a dark desktop theme gives it,
// for the pictures of the check.
void UseDarkPalette() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    static const struct {
        QPalette::ColorRole role;
        QRgb colour;
    } kDark[] = {
        {QPalette::Window, 0x353535},      {QPalette::WindowText, 0xe8e8e8},
        {QPalette::Base, 0x232323},        {QPalette::AlternateBase, 0x353535},
        {QPalette::Text, 0xe8e8e8},        {QPalette::Button, 0x404040},
        {QPalette::ButtonText, 0xe8e8e8},  {QPalette::Light, 0x606060},
        {QPalette::Midlight, 0x505050},    {QPalette::Mid, 0x303030},
        {QPalette::Dark, 0x202020},        {QPalette::Shadow, 0x101010},
        {QPalette::Highlight, 0x2a6ac8},   {QPalette::HighlightedText, 0xffffff},
        {QPalette::ToolTipBase, 0x232323}, {QPalette::ToolTipText, 0xe8e8e8},
    };
    QPalette dark;
    for (const auto& entry : kDark) dark.setColor(entry.role, QColor::fromRgb(entry.colour));
    // As a desktop theme does: without the disabled group a grayed control looks enabled.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        dark.setColor(QPalette::Disabled, role, QColor::fromRgb(0x808080));
    dark.setColor(QPalette::Disabled, QPalette::Base, QColor::fromRgb(0x2c2c2c));
    dark.setColor(QPalette::Disabled, QPalette::Button, QColor::fromRgb(0x383838));
    QApplication::setPalette(dark);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    cx::ui::NameApplication();

    cx::ui::StartupOptions options;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-')) || arguments[i] == QLatin1String("-")) {
            options.songFile = arguments[i].toStdString();
            break;
        }
    }
    const QString screenshot = qEnvironmentVariable("CX_SCREENSHOT");
    if (!screenshot.isEmpty()) options.showLogo = false;
    if (!screenshot.isEmpty() && qEnvironmentVariableIntValue("CX_SCREENSHOT_DARK") != 0)
        UseDarkPalette();

    cx::ui::Program::Parts parts;
    cx::ui::DesktopEngine& engine = cx::ui::DesktopEngine::Install(parts);
    cx::ui::DesktopPatches patches(engine, cx::ProgramOptions());
    patches.Install(parts);
    cx::ui::Program program(std::move(parts));
    if (!screenshot.isEmpty()) ArmScreenshot(program, engine, screenshot);
    if (!program.Start(options)) return EXIT_FAILURE;
    return program.Run();
}
