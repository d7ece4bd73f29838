/*
 * Draws the piano, keeps the set of notes that are down and reports each change to the owner.
 * Mouse and computer keys both end in Press and Release, which ignore a note already in the wanted
 * state, so the owner gets one report per real change. The layout is worked out afresh from the
 * range and the widget's size, and drawing and hit-testing use the same one. Send offers the same
 * operations as numbered messages with packed arguments.
 */
#include "ui/keyboard/midi_keyboard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace cx::ui {

namespace {

constexpr int kMiddleC = 60;

// Red is in the lowest byte, then green, then blue: 0x0000FF is pure red. ColorValue packs the
// same way.
QColor ColorOf(intptr_t packed) {
    const auto v = static_cast<uint32_t>(packed);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

intptr_t ColorValue(const QColor& c) {
    return intptr_t(c.red() | c.green() << 8 | c.blue() << 16);
}

intptr_t Pair(int low, int high) {
    // The masks keep a negative or large number from spilling into the other half.
    return intptr_t((low & 0xFFFF) | (high & 0xFFFF) << 16);
}

}  // namespace

CXmidiKeyB::CXmidiKeyB(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CXmidiKeyB"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::UpArrowCursor);
}

// A non-zero word asks for a repaint where the message can change the picture. The setters return
// the value from before the change, and an unknown message returns 0.
intptr_t CXmidiKeyB::Send(uint32_t message, uintptr_t word, intptr_t packed) {
    const bool repaint = word != 0;
    switch (message) {
        case KeySetRange: {
            const intptr_t old = Pair(Layout().whiteWidth, firstKey_);
            // The first key is in the high half and the count in the low: 48 << 16 | 36 asks for
            // 36 keys from note 48.
            SetRange(int((packed >> 16) & 0xFFFF), int(packed & 0xFFFF), repaint);
            return old;
        }
        case KeyGetRange:
            return Pair(keyCount_, firstKey_);
        case KeySetVelocity: {
            const intptr_t old = intptr_t(velocity_) | intptr_t(status_) << 16;
            SetVelocityAndStatus(uint8_t(packed & 0xFF), uint8_t((packed >> 16) & 0xFF));
            return old;
        }
        case KeyGetVelocity:
            return intptr_t(velocity_) | intptr_t(status_) << 16;
        case KeySetBlack:
        case KeySetWhite: {
            QColor& c = message == KeySetBlack ? black_ : white_;
            const intptr_t old = ColorValue(c);
            c = ColorOf(packed);
            if (repaint) update();
            return old;
        }
        case KeyGetBlack:
            return ColorValue(black_);
        case KeyGetWhite:
            return ColorValue(white_);
        case KeyReleaseAll:
            ReleaseAll(repaint);
            return 0;
        default:
            return 0;
    }
}

void CXmidiKeyB::SetRange(int firstKey, int keyCount, bool repaint) {
    const KeyLayout k = KeyLayout::Make(firstKey, keyCount, width(), height());
    // The layout's corrected values are kept, not the ones asked for, so a first key on a black
    // note is stored as the white one below it.
    firstKey_ = k.firstKey;
    keyCount_ = k.keyCount;
    if (repaint) update();
}

KeyLayout CXmidiKeyB::Layout() const {
    return KeyLayout::Make(firstKey_, keyCount_, width(), height());
}

void CXmidiKeyB::SetVelocityAndStatus(uint8_t velocity, uint8_t status) {
    velocity_ = velocity;
    status_ = status;
}

void CXmidiKeyB::ReleaseAll(bool repaint) {
    for (int note = 0; note < 128; ++note)
        if (down_[size_t(note)]) Release(note);
    // Forgetting the last key keeps a later drag from trying to release a note that has already
    // gone.
    lastKey_ = kNoKey;
    if (repaint) update();
}

void CXmidiKeyB::Report(int note, uint8_t velocity) {
    // Note 60 at velocity 100 with status 0x90 is packed as 0x903C64.
    if (report) report(0, intptr_t(note << 8 | velocity) | intptr_t(status_) << 16);
}

void CXmidiKeyB::Press(int note) {
    // kNoKey is -1 and must be ruled out before it can index the set. A note already down is not
    // reported twice.
    if (note == kNoKey || down_[size_t(note)]) return;
    down_[size_t(note)] = true;
    Report(note, velocity_);
    update();
}

void CXmidiKeyB::Release(int note) {
    if (note == kNoKey || !down_[size_t(note)]) return;
    down_[size_t(note)] = false;
    // The release keeps the note-on status and sends velocity 0, which MIDI treats as a note-off.
    Report(note, 0);
    update();
}

void CXmidiKeyB::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int note = Layout().KeyAt(p.x(), p.y());
    if (event->button() == Qt::LeftButton) {
        Press(note);
        // This may be kNoKey: a press that starts beside the keys plays nothing, but dragging onto
        // them does.
        lastKey_ = note;
    } else if (event->button() == Qt::RightButton && note != kNoKey) {
        // The right button toggles and leaves lastKey_ alone, so the note stays down after the
        // button is let go.
        if (down_[size_t(note)])
            Release(note);
        else
            Press(note);
    }
}

void CXmidiKeyB::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint p = event->position().toPoint();
    const int note = Layout().KeyAt(p.x(), p.y());
    if (note == lastKey_) return;
    // The old note ends before the new one starts. Off the keys the new note is kNoKey, so the
    // drag falls silent until it comes back.
    Release(lastKey_);
    Press(note);
    lastKey_ = note;
}

void CXmidiKeyB::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go of the left button ends every note that is down, including those held by the
    // right button or the computer keyboard.
    if (event->button() == Qt::LeftButton) ReleaseAll();
}

// Z S X D C V G B H N J M: the octave from middle C; Q 2 W 3 E R 5 T 6 Y 7 U the one above.
int CXmidiKeyB::KeyOfKeyboard(int qtKey) const {
    static constexpr int kLower[12] = {Qt::Key_Z, Qt::Key_S, Qt::Key_X, Qt::Key_D,
                                       Qt::Key_C, Qt::Key_V, Qt::Key_G, Qt::Key_B,
                                       Qt::Key_H, Qt::Key_N, Qt::Key_J, Qt::Key_M};
    static constexpr int kUpper[12] = {Qt::Key_Q, Qt::Key_2, Qt::Key_W, Qt::Key_3,
                                       Qt::Key_E, Qt::Key_R, Qt::Key_5, Qt::Key_T,
                                       Qt::Key_6, Qt::Key_Y, Qt::Key_7, Qt::Key_U};
    // The place in the row is the semitone: Z is 60 and M 71, Q is 72 and U 83.
    for (int i = 0; i < 12; ++i) {
        if (kLower[i] == qtKey) return kMiddleC + i;
        if (kUpper[i] == qtKey) return kMiddleC + 12 + i;
    }
    return kNoKey;
}

void CXmidiKeyB::keyPressEvent(QKeyEvent* event) {
    const int note = KeyOfKeyboard(event->key());
    // Combinations with Ctrl or Alt go to the base class, so they remain usable as shortcuts.
    if (note == kNoKey || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) Press(note);
}

void CXmidiKeyB::keyReleaseEvent(QKeyEvent* event) {
    const int note = KeyOfKeyboard(event->key());
    if (note == kNoKey) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // Modifiers are not checked here, so a note still ends if Ctrl went down meanwhile.
    // Auto-repeat is dropped on both sides, or a held key would stutter.
    if (!event->isAutoRepeat()) Release(note);
}

void CXmidiKeyB::DrawDown(QPainter& painter, const KeyLayout& k, int note) const {
    const int w = k.whiteWidth;
    const int h = k.height;
    // A white key is marked in its lowest third, below the reach of the black keys. With a height
    // of 90 the mark runs from 62 to 87.
    if (!IsBlack(note)) {
        const int left = k.WhiteLeft(note);
        painter.fillRect(QRect(QPoint(left + 2, 2 * h / 3 + 2), QPoint(left + w - 4, h - 3)),
                         black_);
        return;
    }
    // The note above a black key is white, and its left edge is the boundary the black key is
    // centred on.
    const int centre = k.WhiteLeft(note + 1);
    const int left = centre - w / 3;
    painter.fillRect(
        QRect(QPoint(left + 2, h / 3 + 2), QPoint(left + 2 * w / 3 - 3, 2 * h / 3 - 3)), white_);
}

void CXmidiKeyB::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const KeyLayout k = Layout();
    const int w = k.whiteWidth;
    const int h = k.height;
    painter.fillRect(rect(), white_);
    // A widget too narrow for its keys has a white width of 0, and the division below must not be
    // reached.
    if (w <= 0) return;
    const int firstWhite = WhiteIndex(k.firstKey);
    const int whites = k.drawnWidth / w;
    painter.setPen(black_);
    // The white keys are drawn first because the black ones lie over their edges.
    for (int i = 0; i < whites; ++i) {
        const int note = NoteOfWhite(firstWhite + i);
        painter.fillRect(i * w, 0, w, h, white_);
        painter.drawRect(i * w, 0, w - 1, h - 1);
        if (note == kMiddleC) {
            painter.setBrush(black_);
            // The dot on middle C is two thirds of the key's width and centred: a key 12 wide gets
            // a dot of 8, set in by 2.
            const int d = 2 * w / 3;
            painter.drawEllipse(i * w + (w - d) / 2, h - d - 3, d, d);
            painter.setBrush(Qt::NoBrush);
        }
        if (down_[size_t(note)]) DrawDown(painter, k, note);
    }
    // Each step looks at the boundary to the left of white key i, so it starts at 1: the first key
    // has no drawn neighbour there.
    for (int i = 1; i < whites; ++i) {
        const int below = NoteOfWhite(firstWhite + i - 1);
        const int pitch = below % 12;
        if (pitch == 4 || pitch == 11) continue;  // E-F and B-C have no black key
        const int note = below + 1;
        // With white keys 12 wide, the black key at boundary 48 starts at 44 and is 8 wide.
        painter.fillRect(i * w - w / 3, 0, 2 * w / 3, 2 * h / 3, black_);
        if (down_[size_t(note)]) DrawDown(painter, k, note);
    }
}

}  // namespace cx::ui
