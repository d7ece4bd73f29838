#pragma once
// A small MCI command interpreter of our own, for the commands a song's MCI events carry: open,
// play, stop, pause, resume, seek, close and status of WAVE sound files. It never starts a
// program or a shell, and it opens no file but the sound file a command names.

#include <string>
#include <string_view>

namespace tb {

// Runs one command; false with the reason in `error`. A status command answers in `reply`.
bool RunMciCommand(std::string_view command, std::string& reply, std::string& error);

// Closes every device (X34, tests).
void MciCloseAll();

}  // namespace tb
