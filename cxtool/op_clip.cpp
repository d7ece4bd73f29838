/*
 * Carries a section image between a file and the program's clipboard, using the same registered
 * format both ways, so that what one run saves a later one can load. The bytes are passed on as
 * they are, without a look at their content. Both functions print their own error, so a caller has
 * only the result to act on.
 */
#include "cxtool/op_clip.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "files/safe_file.h"
#include "song/clipboard.h"

namespace cxtool {

bool LoadSectionClip(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cxtool: cannot read the clip file %s\n", path.c_str());
        return false;
    }
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives an empty image, which is stored too.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    cx::Clipboard().Store(cx::RegisterClipboardFormat(cx::kFormatNameSection), std::move(bytes));
    return true;
}

bool SaveSectionClip(const std::string& path) {
    const std::vector<uint8_t>* image =
        cx::Clipboard().Fetch(cx::RegisterClipboardFormat(cx::kFormatNameSection));
    if (image == nullptr) {
        std::fprintf(stderr, "cxtool: nothing was copied to %s\n", path.c_str());
        return false;
    }
    // The clip replaces the old one whole or not at all.
    cx::SafeFileWriter out;
    // The chain stops at the first failure, so Commit runs only after the whole image was written.
    if (!out.Create(path) || !out.Write(image->data(), image->size()) ||
        out.Commit("") != cx::SafeFileWriter::Status::Ok) {
        std::fprintf(stderr, "cxtool: cannot write the clip file %s: %s\n", path.c_str(),
                     out.ErrorText().c_str());
        return false;
    }
    return true;
}

}  // namespace cxtool
