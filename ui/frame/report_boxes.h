#pragma once
// The core's results in the program's message boxes, with the texts and in the order the core
// said them.

#include "files/smf_writer.h"
#include "song/message.h"

namespace cx::ui {

// A work's messages in boxes, in order.
void ShowReport(const Report& report);
// Asks the save check's questions and shows its warnings; false when a question was answered
// No and the song is not to be saved.
bool AnswerSaveCheck(const SaveCheck& check);

}  // namespace cx::ui
