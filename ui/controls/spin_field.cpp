/*
 * Pairs an edit field with its spin button and passes values on to the button.
 */
#include "ui/controls/spin_field.h"

#include <QLineEdit>

#include "ui/controls/spin_button.h"

namespace cx::ui {

SpinField MakeSpinField(QWidget* parent, int id, uint32_t style, int minimum, int maximum,
                        int value) {
    SpinField field;
    field.edit = new QLineEdit(parent);
    field.spin = new CXSpinButton(id, style, parent);
    // The buddy is attached before the range and value are set.
    field.spin->SetBuddy(field.edit);
    field.spin->SetRange(minimum, maximum);
    field.spin->SetValue(value);
    return field;
}

int SpinField::Value() const {
    return spin->Value();
}

void SpinField::SetValue(int value) const {
    spin->SetValue(value);
}

// Parses as 64 bits, so 99999 counts as readable though the button holds 16 bits; an empty field
// does not.
bool SpinField::Readable() const {
    bool ok = false;
    edit->text().trimmed().toLongLong(&ok);
    return ok;
}

void SpinField::SetEnabled(bool on) const {
    edit->setEnabled(on);
    spin->setEnabled(on);
}

}  // namespace cx::ui
