#pragma once
// What the preference, song-setting, MIDI option and import dialogs share: OK, Cancel and
// "&Help" under the fields, a place in the middle of the screen, and numeric fields made of an
// edit field with a `CXSpinButton` beside it.

#include <QDialog>
#include <QString>
#include <functional>

#include "ui/controls/spin_field.h"

class QBoxLayout;
class QGridLayout;
class QLayout;
class QLineEdit;
class QPushButton;

namespace cx::ui {

class CXSpinButton;

class OptionDialog : public QDialog {
    Q_OBJECT

  public:
    // `name` is the dialog's template name, `caption` its title.
    OptionDialog(const char* name, const QString& caption, QWidget* parent);

    QPushButton* OkButton() const { return ok_; }
    // "&Help" runs this.
    std::function<void()> onHelp;

  protected:
    // Puts `body` above the button row; call once, at the end of the constructor.
    void Finish(QLayout* body);
    SpinField MakeSpin(int id, int minimum, int maximum, int value);
    // A label with a mnemonic for `buddy`, added with the field at `row` of `grid`.
    void AddRow(QGridLayout* grid, int row, const QString& label, QWidget* field,
                QWidget* spin = nullptr);
    void showEvent(QShowEvent* event) override;

  private:
    QPushButton* ok_ = nullptr;
};

}  // namespace cx::ui
