#pragma once
// `CXmidiKeyB`: the piano keyboard control. It draws a range of keys, marks the ones that are
// down and reports presses and releases to its owner; it sends nothing itself. The left button
// plays (dragging glides from key to key), the right button holds a key on or lets it go, and
// two rows of the computer keyboard play the octave from middle C and the one above.

#include <QColor>
#include <QWidget>
#include <bitset>
#include <cstdint>
#include <functional>

#include "ui/keyboard/key_geometry.h"

namespace cx::ui {

// The control's numbered messages.
enum KeyboardMessage : uint32_t {
    KeySetRange = 1024,
    KeyGetRange = 1025,
    KeySetVelocity = 1026,
    KeyGetVelocity = 1027,
    KeySetBlack = 1028,
    KeyGetBlack = 1029,
    KeySetWhite = 1030,
    KeyGetWhite = 1031,
    KeyReleaseAll = 1032,
};
// The report to the owner: packed = note << 8 | velocity (0 for a release), status << 16.
inline constexpr uint32_t kKeyReport = 1230;

class CXmidiKeyB : public QWidget {
    Q_OBJECT

  public:
    explicit CXmidiKeyB(QWidget* parent = nullptr);

    intptr_t Send(uint32_t message, uintptr_t word = 0, intptr_t packed = 0);

    void SetRange(int firstKey, int keyCount, bool repaint = true);
    KeyLayout Layout() const;
    uint8_t Velocity() const { return velocity_; }
    uint8_t Status() const { return status_; }
    void SetVelocityAndStatus(uint8_t velocity, uint8_t status);
    bool IsDown(int note) const { return note >= 0 && note < 128 && down_[size_t(note)]; }
    void ReleaseAll(bool repaint = true);

    // Message 1230 to the owner, for every press and release.
    std::function<void(uintptr_t word, intptr_t packed)> report;

    QSize sizeHint() const override { return {600, 80}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void Press(int note);
    void Release(int note);
    void Report(int note, uint8_t velocity);
    void DrawDown(class QPainter& painter, const KeyLayout& k, int note) const;
    int KeyOfKeyboard(int qtKey) const;

    uint8_t velocity_ = 100;
    uint8_t status_ = 0x90;
    int firstKey_ = 0;
    int keyCount_ = 128;
    QColor black_{Qt::black};
    QColor white_{Qt::white};
    std::bitset<128> down_;
    int lastKey_ = kNoKey;
};

}  // namespace cx::ui
