/*
 * Builds the frame the track operation dialogs share, in two steps around the derived class's
 * constructor. The base constructor makes the empty grid and the Region box, the derived
 * constructor fills the grid, and Finish then puts the Region row and the buttons below it. Each
 * number field reports its edits to UpdateOk, which asks the virtual Acceptable and sets the OK
 * button by the answer. Finish must therefore come after the fields that Acceptable reads have
 * been made.
 */
#include "ui/trackops/region_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/controls/shared_fonts.h"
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
    // Read as 64 bits, so 3000000000 still counts as a number though it does not fit an int. Empty
    // text and "12a" do not count.
    edit->text().trimmed().toLongLong(&ok);
    return ok;
}

void SpinField::SetEnabled(bool on) const {
    // The spin takes its buddy with it.
    spin->setEnabled(on);
}

CXRegionDialog::CXRegionDialog(const QString& templateName, const QString& caption,
                               OperationRegion region, QWidget* parent)
    : QDialog(parent) {
    setObjectName(templateName);
    setWindowTitle(caption);
    auto* outer = new QVBoxLayout(this);
    body_ = new QGridLayout;
    outer->addLayout(body_);

    region_ = new QComboBox(this);
    region_->setObjectName(QStringLiteral("Region"));
    for (const char* text : kRegionTexts) region_->addItem(QString::fromLatin1(text));
    // The index stands for the enum value here and in Region(), so kRegionTexts must keep the
    // order of OperationRegion.
    region_->setCurrentIndex(static_cast<int>(region));
}

OperationRegion CXRegionDialog::Region() const {
    return static_cast<OperationRegion>(region_->currentIndex());
}

void CXRegionDialog::Finish() {
    // The cast holds because the constructor installed a QVBoxLayout; a derived class must not
    // replace the dialog's layout.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    auto* regionRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Region:"), this);
    label->setBuddy(region_);
    regionRow->addWidget(label);
    regionRow->addWidget(region_, 1);
    outer->addSpacing(LineHeight() / 2);
    outer->addLayout(regionRow);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Asked again here, so that acceptance does not rest on the button's state alone.
        if (Acceptable()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        // Looked up at the click, so onHelp may be set after construction; while it is empty, Help
        // does nothing.
        if (onHelp) onHelp();
    });
    outer->addWidget(buttons);
    UpdateOk();
}

SpinField CXRegionDialog::AddSpin(const QString& label, IntRange range, int value, int row,
                                  int column, uint32_t style, QGridLayout* into) {
    SpinField field;
    field.edit = new QLineEdit(this);
    field.edit->setMinimumWidth(8 * CharWidth());
    // Ids count up from 101 within one dialog, and style 0 selects a plain numeric spin.
    field.spin = new CXSpinButton(++spinIds_, style == 0 ? kSpinNumeric : style, this);
    field.spin->SetBuddy(field.edit);
    field.spin->SetRange(range.min, range.max);
    field.spin->SetValue(value);
    // Without a label the cell at `column` stays free for another widget, such as a radio button;
    // the field goes into column + 1 either way.
    if (!label.isEmpty()) AddLabel(label, field.edit, row, column, into);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(0);
    pair->addWidget(field.edit);
    pair->addWidget(field.spin);
    (into ? into : body_)->addLayout(pair, row, column + 1);
    connect(field.edit, &QLineEdit::textChanged, this, &CXRegionDialog::UpdateOk);
    return field;
}

QLabel* CXRegionDialog::AddLabel(const QString& text, QWidget* buddy, int row, int column,
                                 QGridLayout* into) {
    auto* label = new QLabel(text, this);
    label->setBuddy(buddy);
    (into ? into : body_)->addWidget(label, row, column);
    return label;
}

void CXRegionDialog::UpdateOk() {
    // Fields can change before Finish has made the button, hence the test.
    if (ok_) ok_->setEnabled(Acceptable());
}

void CXRegionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, not on the owner.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame's rectangle includes the title bar, and move() places the frame too, so the
        // whole window is centred.
        QRect placed = frameGeometry();
        placed.moveCenter(screen->availableGeometry().center());
        move(placed.topLeft());
    }
}

}  // namespace cx::ui
