/*
 * Checks the text form of a window placement, and how the layout of the editor's windows travels
 * to the settings file and back. A fake set of windows hands out known placements when the layout
 * is saved and records what is applied and focused when it is restored. Saving is checked against
 * the exact bytes on disk, while restoring works on text parsed in memory. The stored CurWnd is
 * the number of an EditorWindow, from 1 for the track list to 7 for the keyboard.
 */
#include "config/placement.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "config/tests/test_folder.h"

namespace cx {
namespace {

using scratch::TempFolder;

// length 22, flags 0, show command 1, minimized at (-1, -1), maximized at (-4, -23), normal
// rectangle (10, 20) to (410, 320).
constexpr std::string_view kNormalHex = "160000000100FFFFFFFFFCFFE9FF0A0014009A014001";
// Eleven numbers of 16 bits make 44 digits, each number with its low byte first: 410 is 0x019A and
// reads "9A01", and -4 is 0xFFFC and reads "FCFF".
constexpr WindowPlacement kNormal{22, 0, 1, -1, -1, -4, -23, 10, 20, 410, 320};

TEST(Placement, IsTheRecordAsFortyFourHexadecimalDigits) {
    EXPECT_EQ(FormatPlacement(kNormal), kNormalHex);
    EXPECT_EQ(ParsePlacement(kNormalHex), kNormal);
    // The ends of both the signed and the unsigned range have to survive the round trip, where a
    // wrong widening or sign would show.
    const WindowPlacement extremes{0xFFFF, 0x8001, 3, -32768, 32767, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(ParsePlacement(FormatPlacement(extremes)), extremes);
}

// A row with the right length can still fail: the stray letter keeps 44 characters, so only the
// check of the digits refuses it. A whole extra byte is refused just like a single extra digit.
TEST(Placement, OnlyAWholeRecordIsAccepted) {
    const std::string hex(kNormalHex);
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"44 digits", hex, true},
        {"lower case", "160000000100ffffffffFCFFE9FF0A0014009a014001", true},
        {"blanks around", "  " + hex + "\t", true},
        {"43 digits", hex.substr(0, 43), false},
        {"45 digits", hex + "0", false},
        {"46 digits", hex + "00", false},
        {"a stray letter", hex.substr(0, 40) + "G001", false},
        {"blanks between bytes", "16 00" + hex.substr(4, 38), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ParsePlacement(c.text).has_value(), c.accepted) << c.name;
}

// Answers with fixed values and keeps what it is told, so a test can compare both directions
// without real windows.
class FakeWindows final : public EditorWindows {
  public:
    WindowPlacement Placement(EditorWindow window) const override {
        WindowPlacement placement = kNormal;
        // Only the left edge tells the windows apart: the keyboard, number 7, gets 70, which is
        // the "4600" in its saved line.
        placement.left = static_cast<int16_t>(static_cast<int>(window) * 10);
        return placement;
    }
    void SetPlacement(EditorWindow window, const WindowPlacement& placement) override {
        applied[window] = placement;
    }
    bool HasSizingBorder(EditorWindow window) const override {
        return window != EditorWindow::Keyboard;
    }
    // Differs from the 400 by 300 of kNormal, so a kept size cannot be mistaken for a restored
    // one.
    WindowSize CurrentSize(EditorWindow) const override { return {500, 120}; }
    EditorWindow ActiveWindow() const override { return active; }
    void GiveFocus(EditorWindow window) override { focused.push_back(window); }

    EditorWindow active = EditorWindow::PianoRoll;
    std::map<EditorWindow, WindowPlacement> applied;
    std::vector<EditorWindow> focused;
};

TEST(WindowSettings, SaveWritesThePlacementsAndTheActiveWindowOnly) {
    TempFolder dir;
    dir.Write("cxseq.ini",
              "[Editor]\nThru=0\nVersion=768\n\n"
              "[Track List]\nx=1\n\n"
              "[keyboard]\ny=2\n\n"
              "[Other]\nz=3\n");
    ProfileFile file(dir.Path("cxseq.ini"));
    // Even with changed options pending, saving the layout must leave Thru and Version as they
    // stand.
    SettingsDirty() = true;
    FakeWindows windows;
    ASSERT_TRUE(SaveWindowSettings(file, windows));
    // The sections named after single windows are removed whatever their case, and an unrelated
    // section stays. CurWnd joins the existing section, and the placements go to a new one at the
    // end.
    EXPECT_EQ(dir.Read("cxseq.ini"),
              "[Editor]\nThru=0\nVersion=768\nCurWnd=3\n\n"
              "[Other]\nz=3\n\n"
              "[Placements]\n"
              "Track List=160000000100FFFFFFFFFCFFE9FF0A0014009A014001\n"
              "Event List=160000000100FFFFFFFFFCFFE9FF14001400"
              "9A014001\n"
              "Piano Roll=160000000100FFFFFFFFFCFFE9FF1E001400"
              "9A014001\n"
              "Song View=160000000100FFFFFFFFFCFFE9FF28001400"
              "9A014001\n"
              "Audition Patches=160000000100FFFFFFFFFCFFE9FF32001400"
              "9A014001\n"
              "Step Record=160000000100FFFFFFFFFCFFE9FF3C001400"
              "9A014001\n"
              "Keyboard=160000000100FFFFFFFFFCFFE9FF46001400"
              "9A014001\n");
    // The flag outlives the test, so it is put back for whichever test runs next.
    SettingsDirty() = false;
}

TEST(WindowSettings, RestoreAppliesWholeRecordsAndFocusesTheStoredWindow) {
    const std::string hex(kNormalHex);
    ProfileFile file;
    file.Parse(
        "[Placements]\n"
        "Track List=" +
        hex +
        "\n"
        "event list=" +
        hex.substr(0, 43) +
        "\n"
        "Keyboard=" +
        hex +
        "\n"
        "[Editor]\nCurWnd=2\n");
    FakeWindows windows;
    RestoreWindowSettings(file, windows);
    // The event list's record is one digit short and is skipped without stopping the keyboard's,
    // which follows it.
    ASSERT_EQ(windows.applied.size(), 2u);
    EXPECT_EQ(windows.applied[EditorWindow::TrackList], kNormal);
    // The keyboard has no sizing border: it keeps its width and height.
    WindowPlacement keyboard = kNormal;
    // The stored corner is kept, and the current 500 by 120 is added to it, giving 510 and 140.
    keyboard.right = 10 + 500;
    keyboard.bottom = 20 + 120;
    EXPECT_EQ(windows.applied[EditorWindow::Keyboard], keyboard);
    // The focus does not depend on the placement: the event list gets it although its record was
    // refused.
    EXPECT_EQ(windows.focused, std::vector{EditorWindow::EventList});

    // 0 and 8 lie just outside the window numbers, and the other two are no numbers at all; none
    // may move the focus.
    for (const char* curWnd : {"0", "8", "", "x"}) {
        ProfileFile other;
        other.Parse(std::string("[Editor]\nCurWnd=") + curWnd + "\n");
        FakeWindows untouched;
        RestoreWindowSettings(other, untouched);
        EXPECT_TRUE(untouched.applied.empty());
        EXPECT_TRUE(untouched.focused.empty()) << curWnd;
    }
}

}  // namespace
}  // namespace cx
