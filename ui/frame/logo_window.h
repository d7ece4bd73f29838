#pragma once
// `CXLogoClass`: the bordered window with the program's picture, its name and the versions of
// the program and of the engine. Shown at start-up, while the frame waits disabled behind it,
// and by About; a click, Enter or Esc puts it away.

#include <QDialog>
#include <QString>
#include <string>

namespace cx::ui {

class CXLogoWindow : public QDialog {
    Q_OBJECT

  public:
    CXLogoWindow(QWidget* owner, const std::string& engineVersion);

    QString ProgramVersionText() const;
    QString EngineVersionText() const { return engineText_; }
    // Centred across the screen, its middle at a third of the screen's height.
    void PlaceOnScreen();

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QString engineText_;
};

}  // namespace cx::ui
