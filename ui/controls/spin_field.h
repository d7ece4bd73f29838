#pragma once
// A number field of the dialogs: an edit field that shows the value and a `CXSpinButton` beside
// it that steps it.

#include <cstdint>

class QLineEdit;
class QWidget;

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

// An edit field and its spin button on `parent`, the button stepping the field over
// [minimum, maximum] from `value` (brought into the range).
SpinField MakeSpinField(QWidget* parent, int id, uint32_t style, int minimum, int maximum,
                        int value);

}  // namespace cx::ui
