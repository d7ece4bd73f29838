// Feeds arbitrary bytes to the profile file reader: nothing it cannot understand may be lost,
// what it writes must read back the same, and a placement it accepts must format back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/placement.h"
#include "config/profile_file.h"

namespace {

std::string Normalized(std::string_view input) {
    std::string text(input);
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    cx::ProfileFile file;
    file.Parse(input);
    Check(file.Text() == Normalized(input));

    // A key and a value taken from the input itself, as a hostile file name would be.
    const std::string_view key = input.substr(0, std::min<size_t>(size, 8));
    const std::string_view value = input.substr(std::min<size_t>(size, 8));
    const bool stored = file.WriteString("Editor", key, value);
    cx::ProfileFile back;
    back.Parse(file.Text());
    Check(back.Text() == file.Text());
    if (stored) {
        Check(back.Find("Editor", key) == file.Find("Editor", key));
        Check(file.Find("Editor", key).has_value());
    }
    back.DeleteSection("Editor");
    Check(!back.HasSection("editor"));
    (void)back.ReadInt("Placements", "Keyboard", 0);

    if (const auto placement = cx::ParsePlacement(input)) {
        const auto again = cx::ParsePlacement(cx::FormatPlacement(*placement));
        Check(again && *again == *placement);
    }
    return 0;
}
