#pragma once
// A number field of the dialogs: an edit field that shows the value and a `CXSpinButton` beside
// it that steps it.

class QLineEdit;

namespace cx::ui {

class CXSpinButton;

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

}  // namespace cx::ui
