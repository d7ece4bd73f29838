// cxseq: the Cantabrix Professional sequencer on the desktop.
#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "ui/frame/frame_window.h"
#include "ui/frame/qt_host.h"
#include "ui/frame/startup.h"

namespace {

// CX_SCREENSHOT=FILE.png: start without the logo, answer every box with its default button,
// save a picture of the frame after CX_SCREENSHOT_DELAY milliseconds (default 1500) and quit.
// Used for the check under a virtual X server.
void ArmScreenshot(cx::ui::Program& program, const QString& path) {
    int delay = 1500;
    if (const char* text = std::getenv("CX_SCREENSHOT_DELAY")) delay = std::atoi(text);
    program.Host().SetBoxHandler([](cx::BoxKind kind, const std::string&) {
        return kind == cx::BoxKind::YesNo ? cx::BoxAnswer::Yes : cx::BoxAnswer::Ok;
    });
    QTimer::singleShot(delay, [&program, path] {
        cx::ui::CXFrame* frame = program.Frame();
        if (!frame) return;
        frame->grab().save(path);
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

    cx::ui::Program program({});
    if (!screenshot.isEmpty()) ArmScreenshot(program, screenshot);
    if (!program.Start(options)) return EXIT_FAILURE;
    return program.Run();
}
