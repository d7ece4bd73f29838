/*
 * Builds the frame that the option dialogs share. A derived constructor makes its fields with
 * MakeSpin and places them with AddRow or by hand, then gives the filled layout to Finish, which
 * sets the button row below it and fixes the size. Each show centres the dialog on its screen.
 */
#include "ui/options/option_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/controls/spin_button.h"

namespace cx::ui {

OptionDialog::OptionDialog(const char* name, const QString& caption, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setModal(true);
}

void OptionDialog::Finish(QLayout* body) {
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // onHelp is looked up at the click, so it can be set after construction; while it is empty the
    // button does nothing.
    connect(help, &QPushButton::clicked, this, [this] {
        if (onHelp) onHelp();
    });
    auto* column = new QVBoxLayout(this);
    column->addLayout(body);
    column->addWidget(buttons);
    // The dialog stays at its layout's size hint, so the user can't stretch it.
    column->setSizeConstraint(QLayout::SetFixedSize);
}

SpinField OptionDialog::MakeSpin(int id, int minimum, int maximum, int value) {
    const SpinField field = MakeSpinField(this, id, kSpinNumeric, minimum, maximum, value);
    field.edit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    // The arrows stand as tall as their field, however much room the row has.
    field.spin->setFixedHeight(field.edit->sizeHint().height());
    return field;
}

// The buddy sends the label's mnemonic to `field`. A spin shares column 1 with it, without a gap,
// and the stretch holds both at the left.
void OptionDialog::AddRow(QGridLayout* grid, int row, const QString& label, QWidget* field,
                          QWidget* spin) {
    auto* text = new QLabel(label, this);
    text->setBuddy(field);
    grid->addWidget(text, row, 0);
    if (spin) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(field);
        pair->addWidget(spin);
        pair->addStretch();
        grid->addLayout(pair, row, 1);
    } else {
        grid->addWidget(field, row, 1);
    }
}

void OptionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* s = screen()) {
        // The whole frame is centred, title bar included, within the area that taskbars leave
        // free.
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace cx::ui
