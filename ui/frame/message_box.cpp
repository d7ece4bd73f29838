/*
 * Each function formats its message and gives it to the current host; the two questions return
 * true for a refusal, so callers can leave on true.
 */
#include "ui/frame/message_box.h"

namespace cx {

void ShowInfo(const Message& message, std::initializer_list<MsgArg> args) {
    CurrentHost().ShowBox(BoxKind::Info, message.Format(args));
}

bool AskOkCancel(const Message& message, std::initializer_list<MsgArg> args) {
    return CurrentHost().ShowBox(BoxKind::OkCancel, message.Format(args)) == BoxAnswer::Cancel;
}

bool AskYesNo(const Message& message, std::initializer_list<MsgArg> args) {
    return CurrentHost().ShowBox(BoxKind::YesNo, message.Format(args)) != BoxAnswer::Yes;
}

}  // namespace cx
