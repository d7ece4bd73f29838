// cxseq: the Cantabrix Professional sequencer on the desktop.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "transport/engine_binding.h"
#include "ui/app/commands.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"
#include "ui/frame/startup.h"
#include "ui/frame/desktop_engine.h"
#include "ui/patches/desktop_patches.h"
#include "config/settings.h"

namespace {

// What the engine's loopback outputs received, when the engine offers them: "loopback N: M
// messages, K notes" for each.
void ReportLoopback(const cx::ui::DesktopEngine& engine) {
    if (!engine.Binding() || std::getenv("CX_TONEBUS_LOOPBACK") == nullptr) return;
    using ReadFn = size_t (*)(int16_t, TbSentMessage*, size_t);
    const auto read = reinterpret_cast<ReadFn>(engine.Binding()->Symbol("TbTestLoopbackRead"));
    if (!read) return;
    std::vector<TbSentMessage> sent(65536);
    for (int16_t output = 0; output < 2; ++output) {
        const size_t count = read(output, sent.data(), sent.size());
        size_t notes = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t message = sent[i].message;
            if ((message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0) ++notes;
        }
        std::printf("loopback %d: %zu messages, %zu notes\n", output, count, notes);
    }
    std::fflush(stdout);
}

// CX_SCREENSHOT=FILE.png: start without the logo, answer every box with its default button,
// save a picture of the frame after CX_SCREENSHOT_DELAY milliseconds (default 1500) and quit.
// CX_SCREENSHOT_PLAY=1 also presses Play as the run starts and, as the picture is taken, says
// what the engine's loopback outputs received (with CX_TONEBUS_LOOPBACK=1). Used for the check
// under a virtual X server.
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
    if (qEnvironmentVariableIntValue("CX_SCREENSHOT_PLAY") != 0) {
        QTimer::singleShot(200, [&program] {
            if (cx::ui::CXFrame* frame = program.Frame()) frame->Command(cx::ui::CmdPlay);
        });
    }
    QTimer::singleShot(delay, [&program, &engine, path] {
        cx::ui::CXFrame* frame = program.Frame();
        if (!frame) return;
        frame->grab().save(path);
        ReportLoopback(engine);
        frame->close();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cxseq"));
    QApplication::setApplicationDisplayName(QStringLiteral("Cantabrix Professional"));
    QGuiApplication::setDesktopFileName(QStringLiteral("cantabrix-cxseq"));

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

    cx::ui::Program::Parts parts;
    cx::ui::DesktopEngine& engine = cx::ui::DesktopEngine::Install(parts);
    cx::ui::DesktopPatches patches(engine, cx::Options());
    patches.Install(parts);
    cx::ui::Program program(std::move(parts));
    if (!screenshot.isEmpty()) ArmScreenshot(program, engine, screenshot);
    if (!program.Start(options)) return EXIT_FAILURE;
    return program.Run();
}
