/*
 * Records what the code under test shows and answers its questions from a queue that the test
 * fills beforehand. Go passes a song's question through ShowBox, so songs and direct callers share
 * one log and one queue of answers.
 */
#include "song/testing/test_host.h"

namespace cx {

TestHost::TestHost() {
    SetHost(this);
}
TestHost::~TestHost() {
    SetHost(nullptr);
}

BoxAnswer TestHost::ShowBox(BoxKind kind, const std::string& text) {
    boxes.push_back({kind, text});
    // Returns before the queue is read, so an information box never uses up an answer meant for a
    // later question.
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

void TestHost::Fatal(const std::string& text) {
    throw FatalErrorRaised(text);
}

void TestHost::SetWaitCursor(bool on) {
    if (on) ++waitCursorOn;
    waitCursorShown = on;
}

std::vector<std::string> TestHost::Texts() const {
    std::vector<std::string> texts;
    for (const Box& b : boxes) texts.push_back(b.text);
    return texts;
}

// Unused answers and waitCursorShown survive, so a script can outlast a Clear.
void TestHost::Clear() {
    boxes.clear();
    meter.clear();
    statusTexts.clear();
    waitCursorOn = 0;
}

}  // namespace cx
