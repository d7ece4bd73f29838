#pragma once
// One of the toolbar's owner-drawn buttons: a raised 3-D button, sunken while it is held down,
// showing the picture its caption names. The caption itself is not drawn; the tooltip says
// what the button does.

#include <QAbstractButton>
#include <QString>

namespace cx::ui {

class CXToolButton : public QAbstractButton {
    Q_OBJECT

  public:
    CXToolButton(int id, const QString& caption, QWidget* parent = nullptr);

    int Id() const { return id_; }
    // The caption chooses the picture ("Play", "Stop", "Ff2", ...).
    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int id_;
};

}  // namespace cx::ui
