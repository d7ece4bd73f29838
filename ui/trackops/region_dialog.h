#pragma once
// What the dialogs of the track operations with a "&Region:" field share: the Region combo
// box, number fields made of an edit field and a spin button, the OK (default), Cancel and
// "&Help" buttons, and the place in the middle of the screen. OK is enabled while the
// dialog's fields can be read (Acceptable).

#include <QDialog>
#include <QString>
#include <functional>

#include "trackops/operation_region.h"
#include "trackops/track_operation.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cx::ui {

class CXSpinButton;

// A number field: the edit field shows the value, the spin beside it steps it.
struct SpinField {
    QLineEdit* edit = nullptr;
    CXSpinButton* spin = nullptr;
    // The value, brought into the field's range by the control.
    int Value() const;
    void SetValue(int value) const;
    // Whether the text is a whole number (in range or not: the control brings it in).
    bool Readable() const;
    void SetEnabled(bool on) const;
};

class CXRegionDialog : public QDialog {
    Q_OBJECT

  public:
    CXRegionDialog(const QString& templateName, const QString& caption, OperationRegion region,
                   QWidget* parent);

    OperationRegion Region() const;
    QComboBox* RegionBox() const { return region_; }
    QPushButton* OkButton() const { return ok_; }

    // "&Help".
    std::function<void()> onHelp;

  protected:
    // The dialog's own fields go into Body(), from row 0; Finish adds the Region row and the
    // buttons below them.
    QGridLayout* Body() const { return body_; }
    void Finish();
    // A label with a mnemonic and a number field, on `row` of the body (or of `into`) from
    // `column`.
    SpinField AddSpin(const QString& label, IntRange range, int value, int row, int column = 0,
                      uint32_t style = 0, QGridLayout* into = nullptr);
    QLabel* AddLabel(const QString& text, QWidget* buddy, int row, int column,
                     QGridLayout* into = nullptr);
    // Enables OK by Acceptable; the dialogs call it whenever a field changes.
    void UpdateOk();
    virtual bool Acceptable() const { return true; }
    void showEvent(QShowEvent* event) override;

  private:
    QGridLayout* body_ = nullptr;
    QComboBox* region_ = nullptr;
    QPushButton* ok_ = nullptr;
    int spinIds_ = 100;
};

}  // namespace cx::ui
