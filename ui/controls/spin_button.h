#pragma once
// `CXSpinButton`: a pair of arrows that steps a signed 16-bit value, usually shown in an edit
// field beside it (the buddy). It answers the numbered messages 1025 to 1035 and tells its
// owner what happened through Notify (codes 1 to 6) or, without a buddy, through Scrolled.

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace cx::ui {

enum SpinMessage : uint32_t {
    SpinGetRange = 1025,
    SpinSetRange = 1026,
    SpinGetValue = 1027,
    SpinSetValue = 1028,
    SpinGetBuddy = 1029,
    SpinSetBuddy = 1030,
    SpinIsBlank = 1031,
    SpinSetBlank = 1032,
    SpinIsInvalid = 1033,
    SpinParseReply = 1034,
    SpinLastStep = 1035,
};

enum SpinNotification : int {
    SpinRangeChanged = 1,
    SpinValueChanged = 2,
    SpinValueInvalid = 3,
    SpinParseText = 4,  // custom text: the owner answers with ParseReply (1034)
    SpinWriteText = 5,  // custom text: the owner writes the value into the buddy
    SpinReleased = 6,   // arrow released or the press cancelled
};

// Codes of Scrolled, the report of a spin without a buddy.
enum SpinScrollCode : int { SpinScrollFirst = 0, SpinScrollSecond = 1, SpinScrollSet = 5 };

enum SpinStyle : uint32_t {
    kSpinVertical = 0x0001,
    kSpinQuietLimits = 0x0004,
    kSpinReversed = 0x0010,
    kSpinHasBuddy = 0x0020,
    kSpinBlankAllowed = 0x0040,
    kSpinAttached = 0x0080,
    kSpinValidate = 0x0100,
    kSpinNotifySet = 0x0200,
    kSpinKeepFocus = 0x0400,
    kSpinCustomText = 0x0800,
};

// The styles the program's dialogs use.
inline constexpr uint32_t kSpinNumeric = 0x00B5;
inline constexpr uint32_t kSpinNoteNames = 0x08B5;
inline constexpr uint32_t kSpinMayBeBlank = 0x00F5;
inline constexpr uint32_t kSpinValidated = 0x01B5;

// What paces the auto-repeat; the control uses a QTimer unless it is given another one.
class SpinRepeatTimer {
  public:
    virtual ~SpinRepeatTimer() = default;
    // (Re)starts a periodic timer; `fired` runs at every period.
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
    std::function<void()> fired;
};

class CXSpinButton : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kFirstRepeatMs = 400;
    static constexpr int kRepeatMs = 50;

    enum class ColorRole { Face, Arrows, Shadow, Highlight, Frame };

    CXSpinButton(int id, uint32_t style, QWidget* parent = nullptr);
    ~CXSpinButton() override;

    int Id() const { return id_; }
    uint32_t Style() const { return style_; }

    // The numbered messages; the typed calls below do the same.
    intptr_t Send(uint32_t message, uintptr_t word = 0, intptr_t packed = 0);

    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    // The old range as minimum (low half) and maximum (high half); -1 when max < min.
    intptr_t SetRange(int minimum, int maximum);
    // The value; with a buddy its text is read (and normalised) first.
    int Value();
    // The value as last parsed or set, the buddy's text left alone: what a change notice
    // reports while the user is still typing.
    int HeldValue() const { return value_; }
    // The old value, or -1 when the value is out of range in the validate style.
    int SetValue(int value);
    QLineEdit* Buddy() const { return buddy_; }
    QLineEdit* SetBuddy(QLineEdit* buddy);
    bool IsBlank() const { return blank_; }
    // The old blank state; nothing happens unless the style allows a blank value.
    bool MakeBlank();
    bool IsInvalid() const { return (style_ & kSpinValidate) != 0 && invalid_; }
    void ParseReply(bool valid, int value);
    // +1, -1, or 0 before the first step.
    int LastStep() const { return lastStep_; }

    void SetColor(ColorRole role, const QColor& color);
    void ResetColor(ColorRole role);
    QColor Color(ColorRole role) const;

    void SetRepeatTimer(std::unique_ptr<SpinRepeatTimer> timer);

    QSize sizeHint() const override;

  signals:
    void Notify(int id, int code);
    // Without a buddy: code 0 or 1 for the half pressed, 5 for a value set by a message (only
    // in the 0x0200 style); `value` is the new value.
    void Scrolled(int id, int code, int value);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Half { None, First, Second };
    struct Parsed {
        bool valid = false;
        int value = 0;
    };

    bool Has(uint32_t bit) const { return (style_ & bit) != 0; }
    Half HalfAt(const QPoint& point) const;
    QRect Inner() const;
    QRect HalfRect(Half half) const;
    int DirectionOf(Half half) const;
    bool InRange(int value) const { return value >= min_ && value <= max_; }
    int Clamp(int value) const;

    // One arrow step; false when there is nothing left to repeat.
    bool Step(Half half);
    bool StepWithoutBuddy(Half half, int direction);
    bool StepWithBuddy(int direction);
    void OnRepeat();
    void EndPress();

    Parsed ParseBuddy();
    void WriteBuddy();
    // Reads the buddy's text into the value (1027 and losing the focus).
    void ReadBuddy();
    void OnBuddyEdited();
    void NotifyValueSet();

    void DrawHalf(QPainter& painter, Half half);

    int id_;
    uint32_t style_;
    int min_ = 0;
    int max_ = 9;
    int value_ = 5;
    bool blank_ = false;
    bool invalid_ = false;
    bool replyPending_ = false;
    // While the owner parses or writes the text for us, asking for the value must not read the
    // text again.
    bool askingOwner_ = false;
    Parsed reply_;
    int lastStep_ = 0;
    Half pressed_ = Half::None;
    bool pointerInside_ = false;
    int repeatInterval_ = 0;
    QPointer<QLineEdit> buddy_;
    // The same field as a plain object, for telling its events apart even while it is being
    // destroyed.
    QObject* buddyObject_ = nullptr;
    std::array<QColor, 5> colors_;  // invalid: the palette's
    std::unique_ptr<SpinRepeatTimer> timer_;
};

}  // namespace cx::ui
