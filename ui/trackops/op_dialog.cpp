#include "ui/trackops/op_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "song/musical_time.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

OpDialog::OpDialog(const Song& song, const QString& caption, QWidget* parent)
    : QDialog(parent), song_(song) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    layout->addLayout(form_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                        QDialogButtonBox::Help,
                                    this);
    buttons_->button(QDialogButtonBox::Help)->setText(QStringLiteral("&Help"));
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        if (!onOk || onOk()) accept();
    });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons_, &QDialogButtonBox::helpRequested, this, [this] {
        if (onHelp) onHelp();
    });
}

QPushButton* OpDialog::OkButton() const {
    return buttons_->button(QDialogButtonBox::Ok);
}

CXSpinButton* OpDialog::AddNumber(const QString& label, int minimum, int maximum, int value,
                                  uint32_t style) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(row);
    auto* spin = new CXSpinButton(form_->rowCount() + 1, style ? style : kSpinNumeric, row);
    h->addWidget(edit);
    h->addWidget(spin);
    spin->SetBuddy(edit);
    spin->SetRange(minimum, maximum);
    spin->SetValue(value);
    form_->addRow(label, row);
    connect(edit, &QLineEdit::textChanged, this, &OpDialog::Recheck);
    return spin;
}

QLineEdit* OpDialog::AddTime(const QString& label, uint32_t ticks) {
    auto* edit = new QLineEdit(ToQString(FormatTime(song_, static_cast<int32_t>(ticks), true)), this);
    form_->addRow(label, edit);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        edit->setText(ToQString(FormatTime(song_, static_cast<int32_t>(TimeOf(edit)), true)));
        Recheck();
    });
    connect(edit, &QLineEdit::textChanged, this, &OpDialog::Recheck);
    return edit;
}

uint32_t OpDialog::TimeOf(QLineEdit* field) const {
    const QByteArray text = field->text().toUtf8();
    return ParseTime(song_, std::string_view(text.constData(), static_cast<size_t>(text.size())),
                     true);
}

void OpDialog::OkWhile(std::function<bool()> ready) {
    ready_ = std::move(ready);
    Recheck();
}

void OpDialog::Recheck() {
    QPushButton* target = okTarget_ ? okTarget_ : OkButton();
    if (ready_ && target) target->setEnabled(ready_());
}

void OpDialog::Centre() {
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool Readable(CXSpinButton* spin) {
    bool number = false;
    spin->Buddy()->text().trimmed().toInt(&number);
    return number;
}

std::optional<int> ReadKey(const Song& song, const QString& text) {
    const QString typed = text.simplified().remove(QLatin1Char(' '));
    bool number = false;
    const int n = typed.toInt(&number);
    if (number) return n >= 0 && n <= 127 ? std::optional<int>(n) : std::nullopt;
    for (int key = 0; key < 128; ++key)
        if (ToQString(FormatKey(song, key)).remove(QLatin1Char(' ')).compare(typed, Qt::CaseInsensitive) == 0)
            return key;
    return std::nullopt;
}

}  // namespace cx::ui
