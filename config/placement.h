#pragma once
// The window layout kept in the settings file: one placement record per editor window under
// "Placements", and the window that had the focus under "Editor" `CurWnd`. The windows are
// reached through a small interface, so that this code neither knows nor needs the toolkit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/profile_file.h"

namespace cx {

// The 22-byte placement record, every field 16-bit little-endian in this order: the layout the
// settings file has always stored, kept so that a saved window layout still reads back.
struct WindowPlacement {
    uint16_t length = 22;
    uint16_t flags = 0;
    uint16_t showState = 0;      // how the window is shown (PlacementShow in ui/frame)
    int16_t minX = 0, minY = 0;  // minimized position
    int16_t maxX = 0, maxY = 0;  // maximized position
    int16_t left = 0, top = 0, right = 0, bottom = 0;  // normal rectangle
    bool operator==(const WindowPlacement&) const = default;
};

inline constexpr size_t kPlacementBytes = 22;

// 44 upper-case hexadecimal digits, two per byte, no separators.
std::string FormatPlacement(const WindowPlacement& placement);
// Only exactly 44 hexadecimal digits (blanks around them aside) make a record.
std::optional<WindowPlacement> ParsePlacement(std::string_view text);

// The seven editor windows, numbered as `CurWnd` stores them.
enum class EditorWindow : uint8_t {
    None = 0,
    TrackList = 1,
    EventList = 2,
    PianoRoll = 3,
    SongView = 4,
    AuditionPatches = 5,
    StepRecord = 6,
    Keyboard = 7,
};

inline constexpr std::array<EditorWindow, 7> kEditorWindows = {
    EditorWindow::TrackList, EditorWindow::EventList,       EditorWindow::PianoRoll,
    EditorWindow::SongView,  EditorWindow::AuditionPatches, EditorWindow::StepRecord,
    EditorWindow::Keyboard,
};

// The window's key under "Placements"; empty for None.
std::string_view PlacementKey(EditorWindow window);

struct WindowSize {
    int width = 0, height = 0;
};

// What the frame offers for saving and restoring the layout.
class EditorWindows {
  public:
    virtual ~EditorWindows() = default;
    virtual WindowPlacement Placement(EditorWindow window) const = 0;
    virtual void SetPlacement(EditorWindow window, const WindowPlacement& placement) = 0;
    // Windows without one keep their size whatever a placement says.
    virtual bool HasSizingBorder(EditorWindow window) const = 0;
    virtual WindowSize CurrentSize(EditorWindow window) const = 0;
    // The active child window, None when there is none.
    virtual EditorWindow ActiveWindow() const = 0;
    virtual void GiveFocus(EditorWindow window) = 0;
    // The main window's own placement, kept with the editor windows' so that they come back
    // in the area they were laid out in; none where there is no main window.
    virtual std::optional<WindowPlacement> FramePlacement() const { return std::nullopt; }
    virtual void SetFramePlacement(const WindowPlacement& /*placement*/) {}
};

// The main window's key under "Placements".
inline constexpr std::string_view kFramePlacementKey = "Frame";

// "Save Settings Now": the main window's and every editor window's placement and the active
// window, and nothing else; the file is flushed. False when the file could not be written.
bool SaveWindowSettings(ProfileFile& file, const EditorWindows& windows);
// "Restore Settings": applies each stored placement that is a whole record, the main window's
// first, then focuses the window `CurWnd` names.
void RestoreWindowSettings(const ProfileFile& file, EditorWindows& windows);

}  // namespace cx
