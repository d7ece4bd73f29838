/*
 * Puts each text through ShowInfo or AskYesNo, one box at a time.
 */
#include "ui/frame/report_boxes.h"

#include "ui/frame/message_box.h"

namespace cx::ui {

void ShowReport(const Report& report) {
    for (const Report::Entry& e : report.entries) ShowInfo(Message::Verbatim(e.message.Text()));
}

bool AnswerSaveCheck(const SaveCheck& check) {
    // The first refusal ends the check: later questions and the warnings stay unshown.
    for (const ReportMessage& question : check.questions)
        if (AskYesNo(Message::Verbatim(question.Text()))) return false;
    ShowReport(check.warnings);
    return true;
}

}  // namespace cx::ui
