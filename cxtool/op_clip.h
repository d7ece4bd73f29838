#pragma once
// cxtool op's stand-in for the system clipboard: a section image kept in a file, so that one
// run copies a section and a later run pastes it.

#include <string>

namespace cxtool {

// Puts the file's bytes in the program's clipboard as a section image; false with a message
// on stderr when the file cannot be read.
bool LoadSectionClip(const std::string& path);
// Writes the clipboard's section image to the file; false with a message on stderr when there
// is none or the file cannot be written.
bool SaveSectionClip(const std::string& path);

}  // namespace cxtool
