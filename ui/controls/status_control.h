#pragma once
// `CXStatusControl`: a framed text panel, used for the frame's status row and the information
// boxes of the piano roll. A click tells the owner with code 1, a double click with code 2.

#include <QString>
#include <QWidget>
#include <cstdint>

namespace cx::ui {

enum StatusStyle : uint32_t {
    kStatusLeft = 0,
    kStatusRight = 1,
    kStatusCentred = 2,
    kStatusAlignMask = 3,
    kStatusNoFrame = 0x4,
    kStatusSingleLine = 0x8,  // one clipped line, tabs not expanded
};

enum StatusNotification : int { StatusClicked = 1, StatusDoubleClicked = 2 };

class CXStatusControl : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxText = 512;

    CXStatusControl(int id, uint32_t style, const QString& text, QWidget* parent = nullptr);

    int Id() const { return id_; }
    uint32_t Style() const { return style_; }
    // Longer texts are cut to kMaxText characters; setting repaints.
    void SetText(const QString& text);
    const QString& Text() const { return text_; }

    // The font's cell height + leading + 10 pixels: the height of every bottom row.
    int PreferredHeight() const;
    QSize sizeHint() const override;

  signals:
    void Notify(int id, int code);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    int id_;
    uint32_t style_;
    QString text_;
};

}  // namespace cx::ui
