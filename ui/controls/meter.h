#pragma once
// `CXMeter`: a horizontal bar showing position / range as a percentage. The frame's meter shows
// the song position against the song's length, and the progress of long operations.

#include <QString>
#include <QWidget>
#include <cstdint>

namespace cx::ui {

enum MeterMessage : uint32_t {
    MeterSetRange = 1024,
    MeterGetRange = 1025,
    MeterSetPosition = 1026,
    MeterGetPosition = 1027,
};

inline constexpr uint32_t kMeterSunkenFrame = 0x1;

class CXMeter : public QWidget {
    Q_OBJECT

  public:
    CXMeter(int id, uint32_t style, QWidget* parent = nullptr);

    int Id() const { return id_; }
    intptr_t Send(uint32_t message, uintptr_t word = 0, intptr_t packed = 0);

    void SetRange(uint32_t range);
    uint32_t Range() const { return range_; }
    // Repaints at once: long operations call it without returning to the event loop.
    void SetPosition(uint32_t position);
    uint32_t Position() const { return position_; }

    // position × 100 / range, 0 to 100; a range of 0 counts as position 0 of range 1.
    int Percent() const;
    QString PercentText() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int id_;
    uint32_t style_;
    uint32_t range_ = 100;
    uint32_t position_ = 50;
};

}  // namespace cx::ui
