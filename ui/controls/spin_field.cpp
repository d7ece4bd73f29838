#include "ui/controls/spin_field.h"

#include <QLineEdit>

#include "ui/controls/spin_button.h"

namespace cx::ui {

int SpinField::Value() const {
    return spin->Value();
}

void SpinField::SetValue(int value) const {
    spin->SetValue(value);
}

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
