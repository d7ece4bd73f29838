#pragma once
// A host for tests: records every box, meter and cursor change, and answers
// questions from a script. Tests of the parts above the core that show boxes of their own (the
// transport, the wave player) also let it listen to their song, so that the song's messages
// land among the boxes in the order a user would see them.

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "song/host.h"

namespace cx {

// What FatalError raises under the test host, so a test can expect it.
struct FatalErrorRaised : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TestHost final : public Host, public MessageListener {
  public:
    struct Box {
        BoxKind kind;
        std::string text;
    };

    // Installs itself as the current host; the destructor restores the default host.
    TestHost();
    ~TestHost() override;

    // The next questions are answered in this order; without a script, OK and Yes.
    void Answer(BoxAnswer answer) { answers.push_back(answer); }

    BoxAnswer ShowBox(BoxKind kind, const std::string& text) override;
    void Fatal(const std::string& text) override;
    void SetWaitCursor(bool on) override;
    void SetMeterRange(uint16_t total) override {
        meter.push_back("range " + std::to_string(total));
    }
    void SetMeterPosition(uint16_t position) override {
        meter.push_back("pos " + std::to_string(position));
    }
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }

    void Tell(const ReportMessage& message) override { ShowBox(BoxKind::Info, message.Text()); }
    bool Go(const ReportMessage& question) override;

    // The texts of all boxes shown, in order.
    std::vector<std::string> Texts() const;
    void Clear();

    std::deque<BoxAnswer> answers;
    std::vector<Box> boxes;
    std::vector<std::string> meter;
    std::vector<std::string> statusTexts;  // every text put in the status line, in order
    int waitCursorOn = 0;                  // times the wait cursor was turned on
    bool waitCursorShown = false;
};

// A dialog text field for tests.
class TestField final : public TextField {
  public:
    explicit TestField(std::string text = {}) : text_(std::move(text)) {}
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override { text_ = text; }

  private:
    std::string text_;
};

}  // namespace cx
