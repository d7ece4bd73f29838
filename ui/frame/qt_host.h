#pragma once
// The desktop program's host: the core's messages in message boxes owned by the active window
// and captioned "Cantabrix Professional", the wait cursor and the status row's meter.

#include <functional>
#include <string>

#include "song/host.h"

class QMessageBox;

namespace cx::ui {

class CXFrame;
class EngineStartup;

class QtHost final : public Host, public MessageListener {
  public:
    // Installs itself as the current host; the destructor restores the default one.
    QtHost();
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    void SetFrame(CXFrame* frame) { frame_ = frame; }
    // Closed before a fatal error ends the program.
    void SetEngine(EngineStartup* engine) { engine_ = engine; }

    // Answers the boxes instead of showing them (tests, the screenshot run).
    using BoxHandler = std::function<BoxAnswer(BoxKind kind, const std::string& text)>;
    void SetBoxHandler(BoxHandler handler) { boxHandler_ = std::move(handler); }
    // Called instead of ending the program; a test's handler throws.
    using FatalHandler = std::function<void(const std::string& text)>;
    void SetFatalHandler(FatalHandler handler) { fatalHandler_ = std::move(handler); }
    // Run before every box, shown or answered (start-up puts the logo away with it).
    void SetBeforeBox(std::function<void()> beforeBox) { beforeBox_ = std::move(beforeBox); }

    BoxAnswer ShowBox(BoxKind kind, const std::string& text) override;
    void Fatal(const std::string& text) override;
    void SetWaitCursor(bool on) override;
    void SetMeterRange(uint16_t total) override;
    void SetMeterPosition(uint16_t position) override;

    // The song's messages in the same boxes, as they are said.
    void Tell(const ReportMessage& message) override;
    bool Go(const ReportMessage& question) override;

  private:
    CXFrame* frame_ = nullptr;
    EngineStartup* engine_ = nullptr;
    BoxHandler boxHandler_;
    FatalHandler fatalHandler_;
    std::function<void()> beforeBox_;
};

// Keeps a message box wide enough for its caption: the box of a short message ("Not found.")
// is narrower than the title bar needs, and the window manager cuts the caption short.
void FitCaption(QMessageBox& box);

}  // namespace cx::ui
