#include "song/testing/test_host.h"

namespace cx {

TestHost::TestHost() { SetHost(this); }
TestHost::~TestHost() { SetHost(nullptr); }

BoxAnswer TestHost::ShowBox(BoxKind kind, const std::string& text) {
    boxes.push_back({kind, text});
    if (kind == BoxKind::Info) return BoxAnswer::Ok;
    BoxAnswer answer = kind == BoxKind::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    return answer;
}

bool TestHost::Go(const ReportMessage& question) {
    const bool yesNo = question.kind() == ReportMessage::Kind::YesNo;
    const BoxAnswer answer = ShowBox(yesNo ? BoxKind::YesNo : BoxKind::OkCancel, question.Text());
    return answer == BoxAnswer::Ok || answer == BoxAnswer::Yes;
}

void TestHost::Fatal(const std::string& text) { throw FatalErrorRaised(text); }

void TestHost::SetWaitCursor(bool on) {
    if (on) ++waitCursorOn;
    waitCursorShown = on;
}

intptr_t TestHost::SendToFrame(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    frame.push_back({message, wParam, lParam});
    return 0;
}

std::vector<std::string> TestHost::Texts() const {
    std::vector<std::string> texts;
    for (const Box& b : boxes) texts.push_back(b.text);
    return texts;
}

std::vector<TestHost::FrameMessage> TestHost::Sent(uint32_t message) const {
    std::vector<FrameMessage> out;
    for (const FrameMessage& m : frame)
        if (m.message == message) out.push_back(m);
    return out;
}

void TestHost::Clear() {
    boxes.clear();
    frame.clear();
    meter.clear();
    statusTexts.clear();
    waitCursorOn = 0;
}

}  // namespace cx
