#pragma once
// The common behaviour of the editor windows, which live in the frame as MDI children for the
// whole run: closing one minimises it, it keeps its normal rectangle while minimised or
// maximised (for the saved layout), it carries its own accelerators and status text, and it
// takes part in the relay of change notices.

#include <QKeySequence>
#include <QMdiSubWindow>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

#include "config/placement.h"
#include "ui/app/menu_rules.h"
#include "ui/frame/program_relay.h"

namespace cx::ui {

struct Accelerator {
    QKeySequence keys;
    int command = 0;
};

// Undo, Cut, Copy and Paste with both their key families, as every editing window has them.
std::vector<Accelerator> UndoAndClipboardKeys();
// Ctrl with the keypad's decimal point (Dotted): "." with Num Lock on, the keypad Delete with
// it off, "," where the layout's decimal sign is a comma.
std::vector<Accelerator> DottedKeys();

// What makes one editor window what it is.
struct ChildSpec {
    EditorWindow window = EditorWindow::None;
    RelaySlot slot = RelaySlot::TrackList;
    ChildKind kind = ChildKind::Other;
    const char* className = "";
    const char* caption = "";
    const char* iconName = "";
    uint32_t statusBase = 0;
    bool startMinimised = true;
    bool sizable = true;  // the MDI dialogs built from fixed templates are not
    int widthChars = 0;   // the first size, in CharWidth and LineHeight
    int heightLines = 0;
    std::vector<Accelerator> accelerators;
};

// The seven editor windows, in the order of creation (and of the window list).
const std::vector<ChildSpec>& EditorChildSpecs();

class CXMdiChild : public QMdiSubWindow, public MessageTarget {
    Q_OBJECT

  public:
    // `content` becomes the child's widget.
    CXMdiChild(const ChildSpec& spec, QWidget* content);

    const ChildSpec& Spec() const { return spec_; }
    EditorWindow Window() const { return spec_.window; }
    ChildKind Kind() const { return spec_.kind; }
    uint32_t StatusBase() const { return statusBase_; }
    void SetStatusBase(uint32_t id) { statusBase_ = id; }

    // The commands this window carries out itself; the rest go to the command router.
    virtual bool Serves(int /*command*/) const { return false; }
    // True when the window took the command.
    virtual bool HandleCommand(int /*command*/, intptr_t /*argument*/) { return false; }

    void Receive(const SongChange& change) override;

    // Where the child stands when neither minimised nor maximised, in the MDI area.
    QRect NormalRect() const { return normal_; }
    void SetNormalRect(const QRect& rect);
    // The last place it had while minimised; (-1, -1) until it was.
    QPoint MinimisedPosition() const { return minimised_; }

    // Accelerators reach the frame through this.
    std::function<void(int command)> onCommand;
    // The frame is being destroyed: closing no longer only minimises.
    void AllowClose() { allowClose_ = true; }

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Remember();
    // The command of an accelerator on a keypad key that `event` presses; 0 for none.
    int KeypadCommand(const QKeyEvent& event) const;

    ChildSpec spec_;
    uint32_t statusBase_;
    QRect normal_;
    QPoint minimised_{-1, -1};
    bool allowClose_ = false;
    // The accelerators on keypad keys, matched by the window itself (see the constructor).
    std::vector<Accelerator> keypadKeys_;
};

}  // namespace cx::ui
