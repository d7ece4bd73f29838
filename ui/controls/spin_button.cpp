/*
 * A pair of arrow buttons that steps a 16-bit value, alone or tied to a line edit called the
 * buddy. A mouse press steps once and starts a timer, whose ticks step again until the press ends
 * or a step reports that it can go no further. With a buddy, its text is parsed before each step
 * and written back afterwards, and the value, blank and invalid states are kept in line with it.
 * Under kSpinCustomText the owner converts between text and number, answering notices while they
 * are being emitted. Changes reach the owner as Notify signals with a buddy, and steps as Scrolled
 * signals without one.
 */
#include "ui/controls/spin_button.h"

#include <QEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "ui/controls/bevel.h"
#include "ui/controls/shared_fonts.h"

namespace cx::ui {

namespace {

// The default timer. A QTimer repeats by default, so one Start gives ticks until Stop, and
// starting it while it runs replaces the interval. The callback is tested because it is assigned
// only after construction.
class QtRepeatTimer final : public SpinRepeatTimer {
  public:
    QtRepeatTimer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fired) fired();
        });
    }
    void Start(int milliseconds) override { timer_.start(milliseconds); }
    void Stop() override { timer_.stop(); }

  private:
    QTimer timer_;
};

constexpr int kInt16Min = std::numeric_limits<int16_t>::min();
constexpr int kInt16Max = std::numeric_limits<int16_t>::max();

// The cast to 16 bits restores the sign: a low word of 0xFFFF reads as -1.
int16_t Low(intptr_t value) {
    return static_cast<int16_t>(value & 0xFFFF);
}
int16_t High(intptr_t value) {
    return static_cast<int16_t>((value >> 16) & 0xFFFF);
}

// Minimum in the low word, maximum in the high word. Going through uint16_t keeps the sign bits of
// a negative minimum out of the maximum: -1 and 10 pack to 0x000AFFFF.
intptr_t PackRange(int minimum, int maximum) {
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(minimum)) |
                                 static_cast<uint32_t>(static_cast<uint16_t>(maximum)) << 16);
}

}  // namespace

CXSpinButton::CXSpinButton(int id, uint32_t style, QWidget* parent)
    : QWidget(parent), id_(id), style_(style) {
    setFocusPolicy(Qt::NoFocus);
    // Null installs the default timer, so timer_ is set from here on and the other methods use it
    // without a test.
    SetRepeatTimer(nullptr);
}

CXSpinButton::~CXSpinButton() {
    // The buddy may outlive the button and must not keep calling its filter.
    if (buddy_) buddy_->removeEventFilter(this);
}

void CXSpinButton::SetRepeatTimer(std::unique_ptr<SpinRepeatTimer> timer) {
    // The old timer is stopped before it is replaced, so a repeat under way does not carry over to
    // the new one.
    if (timer_) timer_->Stop();
    timer_ = timer ? std::move(timer) : std::make_unique<QtRepeatTimer>();
    timer_->fired = [this] { OnRepeat(); };
}

intptr_t CXSpinButton::Send(uint32_t message, uintptr_t word, intptr_t packed) {
    switch (message) {
        case SpinGetRange:
            return PackRange(min_, max_);
        case SpinSetRange:
            return SetRange(Low(packed), High(packed));
        case SpinGetValue:
            return Value();
        case SpinSetValue:
            // Only the low 16 bits count, read as signed: a word of 65535 sets -1.
            return SetValue(static_cast<int16_t>(word & 0xFFFF));
        case SpinGetBuddy:
            return reinterpret_cast<intptr_t>(Buddy());
        case SpinSetBuddy:
            return reinterpret_cast<intptr_t>(SetBuddy(reinterpret_cast<QLineEdit*>(word)));
        case SpinIsBlank:
            return IsBlank() ? 1 : 0;
        case SpinSetBlank:
            return MakeBlank() ? 1 : 0;
        case SpinIsInvalid:
            return IsInvalid() ? 1 : 0;
        case SpinParseReply:
            ParseReply(word != 0, Low(packed));
            return 0;
        case SpinLastStep:
            return Has(kSpinCustomText) ? lastStep_ : 0;
        default:
            return 0;
    }
}

int CXSpinButton::Clamp(int value) const {
    return std::clamp(value, min_, max_);
}

// Returns the former range packed, or -1 for a reversed one, which changes nothing. A value left
// outside the new range is marked invalid under kSpinValidate; otherwise it moves to the middle,
// so 200 under a new range of 0 to 127 becomes 63. A blank field stays blank.
intptr_t CXSpinButton::SetRange(int minimum, int maximum) {
    if (maximum < minimum) return -1;
    const intptr_t old = PackRange(min_, max_);
    min_ = minimum;
    max_ = maximum;
    if (!InRange(value_) && !blank_) {
        if (Has(kSpinValidate)) {
            invalid_ = true;
            emit Notify(id_, SpinValueInvalid);
        } else {
            value_ = min_ + (max_ - min_) / 2;
            invalid_ = false;
            if (buddy_) WriteBuddy();
        }
    }
    emit Notify(id_, SpinRangeChanged);
    update();
    return old;
}

int CXSpinButton::Value() {
    // Text typed since the last read is taken in first. While the owner is answering a text notice
    // this is skipped: reading would ask the owner again without end, or replace a value that is
    // just being written out with the old text.
    if (buddy_ && !askingOwner_) ReadBuddy();
    return value_;
}

// Returns the previous value, or -1 when the new one is out of range and kSpinValidate keeps it.
// With a range of 0 to 127, setting 200 then stores 200 as invalid; without that style it stores
// 127.
int CXSpinButton::SetValue(int value) {
    const int old = value_;
    blank_ = false;
    invalid_ = false;
    int result = old;
    if (InRange(value)) {
        value_ = value;
    } else if (Has(kSpinValidate)) {
        // Kept as given, but marked: the owner sees it with IsInvalid.
        value_ = std::clamp(value, kInt16Min, kInt16Max);
        invalid_ = true;
        result = -1;
    } else {
        value_ = Clamp(value);
    }
    // The text is written before any notice goes out, so a listener finds field and value in
    // agreement.
    if (buddy_) WriteBuddy();
    if (Has(kSpinNotifySet)) NotifyValueSet();
    update();
    return result;
}

void CXSpinButton::NotifyValueSet() {
    if (buddy_)
        emit Notify(id_, invalid_ ? SpinValueInvalid : SpinValueChanged);
    else
        emit Scrolled(id_, SpinScrollSet, value_);
}

QLineEdit* CXSpinButton::SetBuddy(QLineEdit* buddy) {
    QLineEdit* old = buddy_;
    if (old) {
        old->removeEventFilter(this);
        // Without this, typing in the former buddy would still change the value.
        disconnect(old, nullptr, this, nullptr);
    }
    buddy_ = buddy;
    // eventFilter compares the watched object with this pointer.
    buddyObject_ = buddy;
    if (buddy) {
        buddy->installEventFilter(this);
        // textEdited comes from the user's typing only, not from setText, so WriteBuddy does not
        // set off OnBuddyEdited.
        connect(buddy, &QLineEdit::textEdited, this, [this] { OnBuddyEdited(); });
        buddy->setEnabled(isEnabled());
        // Drawn against the buddy's right edge, overlapping it by one pixel, so that the two
        // read as one field.
        if (Has(kSpinAttached) && parentWidget() == buddy->parentWidget() &&
            x() == buddy->geometry().right() + 1)
            move(x() - 1, y());
    }
    return old;
}

// Returns whether the field was blank before, also when the style or a missing buddy forbids
// blanking. The number in value_ is kept.
bool CXSpinButton::MakeBlank() {
    const bool old = blank_;
    if (!Has(kSpinBlankAllowed) || !buddy_) return old;
    blank_ = true;
    invalid_ = false;
    buddy_->clear();
    return old;
}

// Counts only while SpinParseText is being emitted. ParseBuddy reads reply_ as soon as the signal
// returns and presets it on its next run, so an owner connected through a queued connection would
// answer too late.
void CXSpinButton::ParseReply(bool valid, int value) {
    replyPending_ = false;
    reply_ = Parsed{valid, value};
}

void CXSpinButton::SetColor(ColorRole role, const QColor& color) {
    // An invalid QColor means that no colour was given, and Color then falls back to the palette.
    // ResetColor relies on this.
    colors_[static_cast<size_t>(role)] = color;
    update();
}

void CXSpinButton::ResetColor(ColorRole role) {
    SetColor(role, QColor());
}

QColor CXSpinButton::Color(ColorRole role) const {
    const QColor& given = colors_[static_cast<size_t>(role)];
    if (given.isValid()) return given;
    switch (role) {
        case ColorRole::Face:
            return palette().color(QPalette::Button);
        case ColorRole::Arrows:
            return palette().color(QPalette::ButtonText);
        case ColorRole::Shadow:
            return palette().color(QPalette::Dark);
        case ColorRole::Highlight:
            return palette().color(QPalette::Light);
        case ColorRole::Frame:
            return palette().color(QPalette::Shadow);
    }
    return {};
}

QSize CXSpinButton::sizeHint() const {
    const int across = 2 * CharWidth() + 4;
    const int along = LineHeight() + 8;
    return Has(kSpinVertical) ? QSize(across, along) : QSize(2 * along, across);
}

// ---- the buddy's text

CXSpinButton::Parsed CXSpinButton::ParseBuddy() {
    // No buddy or an empty text gives a string that does not convert, so the result is not valid.
    // A number beyond 16 bits is valid but clamped: 99999 reads as 32767.
    const QString text = buddy_ ? buddy_->text().trimmed() : QString();
    Parsed numeric;
    bool ok = false;
    const long long number = text.toLongLong(&ok);
    if (ok)
        numeric =
            Parsed{true, static_cast<int>(std::clamp<long long>(number, kInt16Min, kInt16Max))};
    if (!Has(kSpinCustomText)) return numeric;
    // The owner knows the text form (note names, for instance); an owner that does not answer
    // leaves the plain number.
    replyPending_ = true;
    reply_ = numeric;
    // Lets the owner call Value from its handler without starting another parse.
    askingOwner_ = true;
    emit Notify(id_, SpinParseText);
    askingOwner_ = false;
    replyPending_ = false;
    return reply_;
}

// With custom text and a listener connected, the owner writes the field itself. With no listener
// the plain decimal number is written, so the field still follows the value.
void CXSpinButton::WriteBuddy() {
    if (!buddy_) return;
    if (Has(kSpinCustomText) && isSignalConnected(QMetaMethod::fromSignal(&CXSpinButton::Notify))) {
        askingOwner_ = true;
        emit Notify(id_, SpinWriteText);
        askingOwner_ = false;
        return;
    }
    const QString text = QString::number(value_);
    // setText moves the cursor to the end and clears the undo history, so an unchanged text is
    // left alone.
    if (buddy_->text() != text) buddy_->setText(text);
}

// Settles the field's text into the value, without a SpinValueChanged or SpinValueInvalid notice.
// Accepted text is rewritten in its standard form, so 007 becomes 7. Under kSpinValidate,
// unreadable or out-of-range text stays as typed and is marked invalid.
void CXSpinButton::ReadBuddy() {
    const QString text = buddy_->text();
    if (text.trimmed().isEmpty() && Has(kSpinBlankAllowed)) {
        blank_ = true;
        invalid_ = false;
        return;
    }
    const Parsed parsed = ParseBuddy();
    if (!parsed.valid) {
        if (Has(kSpinValidate)) {
            invalid_ = true;
            return;
        }
        WriteBuddy();  // what cannot be read shows the value it stands for again
        return;
    }
    blank_ = false;
    if (InRange(parsed.value)) {
        value_ = parsed.value;
        invalid_ = false;
    } else if (Has(kSpinValidate)) {
        value_ = parsed.value;
        invalid_ = true;
        return;
    } else {
        value_ = Clamp(parsed.value);
        invalid_ = false;
    }
    WriteBuddy();
}

// Runs on each edit by the user and, unlike ReadBuddy, reports the outcome but does not rewrite
// the text, which would disturb half-typed input. With a range of 10 to 99 and no kSpinValidate,
// typing 5 sets the value to 10 and leaves 5 showing; losing the focus then writes 10.
void CXSpinButton::OnBuddyEdited() {
    if (buddy_->text().trimmed().isEmpty()) {
        if (Has(kSpinBlankAllowed)) {
            blank_ = true;
            invalid_ = false;
            emit Notify(id_, SpinValueChanged);
        }
        // Where blank is not allowed, an emptied field keeps the last value and sends no notice,
        // since the user may be about to type a new one.
        return;
    }
    const Parsed parsed = ParseBuddy();
    if (!parsed.valid) {
        if (Has(kSpinValidate)) {
            invalid_ = true;
            emit Notify(id_, SpinValueInvalid);
        }
        return;
    }
    blank_ = false;
    if (!InRange(parsed.value) && Has(kSpinValidate)) {
        value_ = parsed.value;
        invalid_ = true;
        emit Notify(id_, SpinValueInvalid);
        return;
    }
    // Clamped here, but the text is left as typed until the field is left.
    value_ = Clamp(parsed.value);
    invalid_ = false;
    emit Notify(id_, SpinValueChanged);
}

bool CXSpinButton::eventFilter(QObject* watched, QEvent* event) {
    // A field being destroyed loses the focus too, when it is no longer a line edit.
    if (event->type() == QEvent::FocusOut && watched == buddyObject_ &&
        qobject_cast<QLineEdit*>(watched) != nullptr && !invalid_ && !blank_)
        ReadBuddy();
    // The base result is passed on, so the field still handles its own focus events.
    return QWidget::eventFilter(watched, event);
}

// ---- stepping

int CXSpinButton::DirectionOf(Half half) const {
    // The second half, right or bottom, counts up and the first counts down, unless kSpinReversed
    // swaps them.
    const int direction = half == Half::Second ? 1 : -1;
    return Has(kSpinReversed) ? -direction : direction;
}

// Returns whether a held button may go on repeating. The direction is recorded before stepping, so
// an owner that asks for SpinLastStep while handling the step's notices gets this step.
bool CXSpinButton::Step(Half half) {
    const int direction = DirectionOf(half);
    lastStep_ = direction;
    const bool more = buddy_ ? StepWithBuddy(direction) : StepWithoutBuddy(half, direction);
    update();
    return more;
}

bool CXSpinButton::StepWithoutBuddy(Half half, int direction) {
    int target = value_ + direction;
    if (!InRange(target)) {
        // At a limit, this style ends the repeat without a signal. Otherwise the clamped value is
        // sent again: stepping up from 127 in 0 to 127 reports 127 each time.
        if (Has(kSpinQuietLimits)) return false;
        target = Clamp(target);
    }
    value_ = target;
    emit Scrolled(id_, half == Half::First ? SpinScrollFirst : SpinScrollSecond, value_);
    return true;
}

// Steps from what the field shows, not from value_, so typed text counts. Unreadable text in a
// range of 0 to 127 goes to 127 on an up step and to 0 on a down step.
bool CXSpinButton::StepWithBuddy(int direction) {
    const Parsed parsed = ParseBuddy();
    int target = 0;
    const bool invalid = Has(kSpinValidate) && (invalid_ || !InRange(parsed.value));
    if (blank_ || invalid || !parsed.valid || buddy_->text().trimmed().isEmpty()) {
        // Nothing sensible to step from: start at the end the arrow points to.
        target = direction > 0 ? max_ : min_;
    } else {
        const int current = parsed.value;
        const bool atLimit = direction > 0 ? current >= max_ : current <= min_;
        // Returns before the text, the selection or the focus is touched.
        if (atLimit && InRange(current) && Has(kSpinQuietLimits)) return false;
        target = current + direction;
    }
    blank_ = false;
    const bool moveFocus = !Has(kSpinKeepFocus);
    // Under kSpinValidate a step may leave the range: 127 plus 1 is shown as 128 and marked
    // invalid, not clamped.
    if (!InRange(target) && Has(kSpinValidate)) {
        value_ = target;
        invalid_ = true;
        WriteBuddy();
        // With the text selected, the next key typed replaces it.
        buddy_->selectAll();
        if (moveFocus) buddy_->setFocus(Qt::OtherFocusReason);
        emit Notify(id_, SpinValueInvalid);
        return true;
    }
    value_ = Clamp(target);
    invalid_ = false;
    WriteBuddy();
    buddy_->selectAll();
    if (moveFocus) buddy_->setFocus(Qt::OtherFocusReason);
    // Sent last, so the owner sees the final value, flags and text.
    emit Notify(id_, SpinValueChanged);
    return true;
}

void CXSpinButton::OnRepeat() {
    // A listener that hides or disables the button during the first step ends the press before
    // mousePressEvent starts the timer; this stops that timer at its first tick.
    if (pressed_ == Half::None) {
        timer_->Stop();
        return;
    }
    // The first tick arrives after the longer kFirstRepeatMs wait. It changes the timer to
    // kRepeatMs and then steps like any other.
    if (repeatInterval_ != kRepeatMs) {
        repeatInterval_ = kRepeatMs;
        timer_->Start(kRepeatMs);
    }
    // Off the pressed half the repeat pauses, and goes on when the pointer comes back.
    if (!pointerInside_) return;
    if (!Step(pressed_)) {
        // The half stays pressed, so the release still sends SpinReleased, but nothing restarts
        // the timer before the next press.
        timer_->Stop();
        repeatInterval_ = 0;
    }
}

// Release, disabling and hiding all end here. The test makes SpinReleased go out once per press,
// and the state is cleared before the signal so that a listener finds the button at rest.
void CXSpinButton::EndPress() {
    if (pressed_ == Half::None) return;
    timer_->Stop();
    repeatInterval_ = 0;
    pressed_ = Half::None;
    pointerInside_ = false;
    update();
    emit Notify(id_, SpinReleased);
}

// ---- mouse

QRect CXSpinButton::Inner() const {
    const QRect whole = rect();
    // Leaves one pixel all round for the sunken edge that paintEvent draws.
    return Has(kSpinAttached) ? whole.adjusted(1, 1, -1, -1) : whole;
}

// The halves meet without gap or overlap, and an odd pixel goes to the second: a height of 21
// splits into 10 and 11. The added 1 is needed because QRect's bottom and right are the last
// pixels inside.
QRect CXSpinButton::HalfRect(Half half) const {
    const QRect inner = Inner();
    if (Has(kSpinVertical)) {
        const int split = inner.top() + inner.height() / 2;
        return half == Half::First
                   ? QRect(inner.left(), inner.top(), inner.width(), split - inner.top())
                   : QRect(inner.left(), split, inner.width(), inner.bottom() + 1 - split);
    }
    const int split = inner.left() + inner.width() / 2;
    return half == Half::First
               ? QRect(inner.left(), inner.top(), split - inner.left(), inner.height())
               : QRect(split, inner.top(), inner.right() + 1 - split, inner.height());
}

CXSpinButton::Half CXSpinButton::HalfAt(const QPoint& point) const {
    if (HalfRect(Half::First).contains(point)) return Half::First;
    if (HalfRect(Half::Second).contains(point)) return Half::Second;
    return Half::None;
}

void CXSpinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled() || pressed_ != Half::None) return;
    const Half half = HalfAt(event->position().toPoint());
    if (half == Half::None) return;
    // Set before stepping, so the repaint that Step requests shows the half sunken.
    pressed_ = half;
    pointerInside_ = true;
    // A step that can go no further starts no timer, but the press still lasts until the release.
    if (Step(half)) {
        repeatInterval_ = kFirstRepeatMs;
        timer_->Start(kFirstRepeatMs);
    }
}

void CXSpinButton::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ == Half::None) return;
    const bool inside = HalfRect(pressed_).contains(event->position().toPoint());
    // Only crossing the edge of the pressed half changes the drawing, so other moves cause no
    // repaint.
    if (inside != pointerInside_) {
        pointerInside_ = inside;
        update();
    }
}

void CXSpinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) EndPress();
}

void CXSpinButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A disabled button must not go on repeating, so a press under way is ended first.
        if (!isEnabled()) EndPress();
        if (buddy_) buddy_->setEnabled(isEnabled());
        update();
    }
    QWidget::changeEvent(event);
}

void CXSpinButton::hideEvent(QHideEvent* event) {
    // Keeps the timer from stepping a button that is no longer on screen.
    EndPress();
    QWidget::hideEvent(event);
}

// ---- drawing

void CXSpinButton::DrawHalf(QPainter& painter, Half half) {
    const QRect box = HalfRect(half);
    // Too small for a bevel with anything inside it.
    if (box.width() < 3 || box.height() < 3) return;
    // Dragging off the half raises it again, in step with the pause in OnRepeat.
    const bool sunken = pressed_ == half && pointerInside_;
    DrawBevel(painter, box, Color(ColorRole::Highlight), Color(ColorRole::Shadow), sunken);

    // A small triangle pointing away from the divider.
    const QRectF area =
        QRectF(box.adjusted(2, 2, -2, -2)).translated(sunken ? 1 : 0, sunken ? 1 : 0);
    // This is the arrow's height and half the width of its base. A free area 10 pixels square
    // gives 4.5, so the base is 9 wide and still fits.
    const double size = std::max(2.0, std::min(area.width(), area.height()) * 0.45);
    const QPointF c = area.center();
    QPainterPath arrow;
    if (Has(kSpinVertical)) {
        // Screen y grows downwards, so the first half's tip, at the smaller y, points up.
        const double tipY = half == Half::First ? c.y() - size / 2 : c.y() + size / 2;
        const double baseY = half == Half::First ? c.y() + size / 2 : c.y() - size / 2;
        arrow.moveTo(c.x(), tipY);
        arrow.lineTo(c.x() + size, baseY);
        arrow.lineTo(c.x() - size, baseY);
    } else {
        const double tipX = half == Half::First ? c.x() - size / 2 : c.x() + size / 2;
        const double baseX = half == Half::First ? c.x() + size / 2 : c.x() - size / 2;
        arrow.moveTo(tipX, c.y());
        arrow.lineTo(baseX, c.y() + size);
        arrow.lineTo(baseX, c.y() - size);
    }
    arrow.closeSubpath();
    if (isEnabled()) {
        painter.fillPath(arrow, Color(ColorRole::Arrows));
    } else {
        // Embossed: a highlight outline under a shadow outline.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Color(ColorRole::Highlight));
        painter.drawPath(arrow.translated(1, 1));
        painter.setPen(Color(ColorRole::Shadow));
        painter.drawPath(arrow);
    }
}

void CXSpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color(ColorRole::Face));
    if (Has(kSpinAttached))
        DrawBevel(painter, rect(), Color(ColorRole::Highlight), Color(ColorRole::Shadow), true);
    DrawHalf(painter, Half::First);
    DrawHalf(painter, Half::Second);
    // The divider comes last because it lies on the second half's first row or column, over the
    // bevel drawn there.
    painter.setPen(Color(ColorRole::Frame));
    const QRect second = HalfRect(Half::Second);
    if (Has(kSpinVertical))
        painter.drawLine(second.left(), second.top(), second.right(), second.top());
    else
        painter.drawLine(second.left(), second.top(), second.left(), second.bottom());
}

}  // namespace cx::ui
