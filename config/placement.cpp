/*
 * Saves the layout of the main window and the editor windows in the profile file and puts it back.
 * A placement is stored as a string of hex digits under "Placements", keyed by window name, and
 * the focused window as a number under "Editor". SaveWindowSettings and RestoreWindowSettings walk
 * the same window list and share PlacementKey, while FormatPlacement and ParsePlacement must agree
 * on field order and byte order.
 */
#include "config/placement.h"

#include <algorithm>
#include <limits>

namespace cx {

namespace {

constexpr std::string_view kPlacements = "Placements";
constexpr std::string_view kEditor = "Editor";

// Accepts both letter cases, although FormatPlacement writes capitals; -1 marks a character that
// is not a hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int16_t ClampToInt16(int value) {
    return static_cast<int16_t>(std::clamp(value, int{std::numeric_limits<int16_t>::min()},
                                           int{std::numeric_limits<int16_t>::max()}));
}

}  // namespace

// The table is indexed by the enum's numeric value, so its order must follow the enum. These
// strings are also the keys in the file: changing one orphans the placements already saved under
// it. Values past the table give an empty view.
std::string_view PlacementKey(EditorWindow window) {
    static constexpr std::array<std::string_view, 8> kKeys = {
        "",          "Track List",       "Event List",  "Piano Roll",
        "Song View", "Audition Patches", "Step Record", "Keyboard",
    };
    const auto index = static_cast<size_t>(window);
    return index < kKeys.size() ? kKeys[index] : std::string_view();
}

std::string FormatPlacement(const WindowPlacement& placement) {
    // ParsePlacement reads the fields back by position, so both lists must change together. Signed
    // coordinates are stored as their 16-bit pattern: -1 becomes FFFF.
    const uint16_t fields[] = {
        placement.length,
        placement.flags,
        placement.showState,
        static_cast<uint16_t>(placement.minX),
        static_cast<uint16_t>(placement.minY),
        static_cast<uint16_t>(placement.maxX),
        static_cast<uint16_t>(placement.maxY),
        static_cast<uint16_t>(placement.left),
        static_cast<uint16_t>(placement.top),
        static_cast<uint16_t>(placement.right),
        static_cast<uint16_t>(placement.bottom),
    };
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(kPlacementBytes * 2);
    for (const unsigned field : fields) {
        // Low byte first, so 300 (0x012C) is written as "2C01".
        for (const unsigned byte : {field & 0xFFu, field >> 8}) {
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0xF];
        }
    }
    return text;
}

std::optional<WindowPlacement> ParsePlacement(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // The length must match exactly, which also keeps the indexing below within the text.
    if (text.size() != kPlacementBytes * 2) return std::nullopt;
    uint16_t fields[kPlacementBytes / 2];
    for (size_t i = 0; i < kPlacementBytes / 2; ++i) {
        int bytes[2];
        for (size_t b = 0; b < 2; ++b) {
            // Each field takes four characters, two per byte: field 1 starts at character 4. In
            // "2C01" the bytes are 0x2C and 0x01, which combine to 0x012C, or 300.
            const int high = HexValue(text[i * 4 + b * 2]);
            const int low = HexValue(text[i * 4 + b * 2 + 1]);
            if (high < 0 || low < 0) return std::nullopt;
            bytes[b] = high * 16 + low;
        }
        fields[i] = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }
    WindowPlacement placement;
    placement.length = fields[0];
    placement.flags = fields[1];
    placement.showState = fields[2];
    // The cast brings the sign back, so FFFF becomes -1 and not 65535; coordinates can be
    // negative.
    placement.minX = static_cast<int16_t>(fields[3]);
    placement.minY = static_cast<int16_t>(fields[4]);
    placement.maxX = static_cast<int16_t>(fields[5]);
    placement.maxY = static_cast<int16_t>(fields[6]);
    placement.left = static_cast<int16_t>(fields[7]);
    placement.top = static_cast<int16_t>(fields[8]);
    placement.right = static_cast<int16_t>(fields[9]);
    placement.bottom = static_cast<int16_t>(fields[10]);
    return placement;
}

bool SaveWindowSettings(ProfileFile& file, const EditorWindows& windows) {
    // Without a frame placement, the entry from an earlier save stays in the file.
    if (const std::optional<WindowPlacement> frame = windows.FramePlacement())
        file.WriteString(kPlacements, kFramePlacementKey, FormatPlacement(*frame));
    for (const EditorWindow window : kEditorWindows) {
        const std::string_view key = PlacementKey(window);
        const WindowPlacement placement = windows.Placement(window);
        // Older layouts kept each window in a section of its own name; one place is enough.
        file.DeleteSection(key);
        file.WriteString(kPlacements, key, FormatPlacement(placement));
    }
    file.WriteString(kEditor, "CurWnd",
                     std::to_string(static_cast<unsigned>(windows.ActiveWindow())));
    // Results of the single writes are not checked; the return value reports the flush alone.
    return file.Flush();
}

void RestoreWindowSettings(const ProfileFile& file, EditorWindows& windows) {
    // The editor windows are placed inside the main window: it takes its size first.
    if (const std::optional<WindowPlacement> frame =
            ParsePlacement(file.ReadString(kPlacements, kFramePlacementKey, "")))
        windows.SetFramePlacement(*frame);
    for (const EditorWindow window : kEditorWindows) {
        std::optional<WindowPlacement> placement =
            ParsePlacement(file.ReadString(kPlacements, PlacementKey(window), ""));
        // An entry that does not parse leaves this window as it is, and the others are still
        // restored.
        if (!placement) continue;
        // A window without a sizing border keeps its current size and takes only its position from
        // the file. Saved at left 100 and now 600 wide, it gets right 700 whatever right edge was
        // stored.
        if (!windows.HasSizingBorder(window)) {
            const WindowSize size = windows.CurrentSize(window);
            // The sum can leave the 16-bit range: left 32000 plus width 1000 is held at 32767 and
            // does not wrap to a negative edge.
            placement->right = ClampToInt16(placement->left + size.width);
            placement->bottom = ClampToInt16(placement->top + size.height);
        }
        windows.SetPlacement(window, *placement);
    }
    // Focus is given after all placements are applied. The default 0 lies outside the accepted
    // range, so without a usable number the focus is not touched.
    const int32_t focused = file.ReadInt(kEditor, "CurWnd", 0);
    if (focused >= 1 && focused <= static_cast<int32_t>(kEditorWindows.size()))
        windows.GiveFocus(static_cast<EditorWindow>(focused));
}

}  // namespace cx
