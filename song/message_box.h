#pragma once
// Message boxes through the current host, for the parts that show them: the desktop program,
// cxtool, and the transport and the wave player, which tell the user about playing and
// recording as it happens. The core never shows one: it returns its messages (song/message.h).

#include <initializer_list>

#include "song/host.h"
#include "song/message.h"

namespace cx {

void ShowInfo(const Message& message, std::initializer_list<MsgArg> args = {});
// True when the user chose Cancel.
bool AskOkCancel(const Message& message, std::initializer_list<MsgArg> args = {});
// True unless the answer was Yes.
bool AskYesNo(const Message& message, std::initializer_list<MsgArg> args = {});

}  // namespace cx
