#pragma once
// What the work under test said, as the texts a user would read.

#include <string>
#include <vector>

#include "song/message.h"
#include "song/song.h"

namespace cx::testing {

// The texts said since the last call: first those of a function's own report, then the song's;
// both are emptied.
inline std::vector<std::string> TakeTexts(Report& report, Song& song) {
    std::vector<std::string> texts = report.Texts();
    for (std::string& t : song.messages.Take().Texts()) texts.push_back(std::move(t));
    report = Report{};
    return texts;
}

}  // namespace cx::testing
