#pragma once
// The full-screen window behind every step, and the percentage meter of the progress dialog.

#include <QColor>
#include <QWidget>

namespace cxsetup {

class SetupWindow : public QWidget {
  public:
    SetupWindow();
    // The bottom of the band the title is drawn in; dialogs are kept below it.
    int TitleBandBottom() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QFont TitleFont() const;
};

class CXSetupMeter : public QWidget {
  public:
    explicit CXSetupMeter(QWidget* parent = nullptr);
    void SetTotal(int total);
    int Total() const { return total_; }
    void SetPosition(int position);
    int Position() const { return position_; }
    void SetColors(QColor text, QColor background);
    QSize sizeHint() const override { return {300, 24}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int total_ = 100;
    int position_ = 50;
    QColor text_ = Qt::black;
    QColor background_ = Qt::white;
};

}  // namespace cxsetup
