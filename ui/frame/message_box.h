#pragma once
// Message boxes through the current host, for the desktop program's own windows. Nothing below
// ui/ shows one: the rest of the program returns its messages or says them to the song
// (song/message.h), and its owner shows them.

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
