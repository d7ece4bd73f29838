/*
 * Supplies the common frame of the operation dialogs: a form above OK, Cancel and Help, and
 * helpers that add number, time and key rows to it. OK passes two gates. The condition given to
 * OkWhile enables the button and is checked again as the fields change, while onOk is asked when
 * the button is pressed and can keep the dialog open. Times and keys are formatted and parsed
 * against the song, so the text shown and the value read follow the same rules.
 */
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
    buttons_ = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons_->button(QDialogButtonBox::Help)->setText(QStringLiteral("&Help"));
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        // With no onOk set, OK simply accepts.
        if (!onOk || onOk()) accept();
    });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // onHelp is looked up at the press, so it may be set after construction.
    connect(buttons_, &QDialogButtonBox::helpRequested, this, [this] {
        if (onHelp) onHelp();
    });
}

QPushButton* OpDialog::OkButton() const {
    return buttons_->button(QDialogButtonBox::Ok);
}

// Returns the spin button; the edit beside it is its buddy. A style of 0 means kSpinNumeric. Both
// sit in a row widget, which is what the form holds as the field.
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
    // Connected after the value is set, so filling the row does not trigger a check.
    connect(edit, &QLineEdit::textChanged, this, &OpDialog::Recheck);
    return spin;
}

QLineEdit* OpDialog::AddTime(const QString& label, uint32_t ticks) {
    auto* edit =
        new QLineEdit(ToQString(FormatTime(song_, static_cast<int32_t>(ticks), true)), this);
    form_->addRow(label, edit);
    // On leaving the field, its text is parsed and written back in standard form, showing the user
    // which time was understood.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        edit->setText(ToQString(FormatTime(song_, static_cast<int32_t>(TimeOf(edit)), true)));
        Recheck();
    });
    connect(edit, &QLineEdit::textChanged, this, &OpDialog::Recheck);
    return edit;
}

uint32_t OpDialog::TimeOf(QLineEdit* field) const {
    // Kept in a named variable because the string_view below points into its bytes.
    const QByteArray text = field->text().toUtf8();
    return ParseTime(song_, std::string_view(text.constData(), static_cast<size_t>(text.size())),
                     true);
}

// The condition runs at once, so the fields it reads must already exist.
void OpDialog::OkWhile(std::function<bool()> ready) {
    ready_ = std::move(ready);
    Recheck();
}

void OpDialog::Recheck() {
    // okTarget_, when set, is the button enabled and disabled in place of OK.
    QPushButton* target = okTarget_ ? okTarget_ : OkButton();
    if (ready_ && target) target->setEnabled(ready_());
}

void OpDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus is placed at the first showing; a later one leaves it where the user had it.
    if (focusPlaced_) return;
    focusPlaced_ = true;
    FocusFirstField();
}

void OpDialog::FocusFirstField() {
    // The buttons are made before the fields each dialog adds, so the tab order would start
    // on OK and Enter would confirm what was never typed: the buttons go after the fields,
    // and the first field opens with the focus and its text selected, ready to be typed over.
    QList<QWidget*> fields;
    // The focus chain is a ring, so the walk ends on coming back to the dialog.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus && !buttons_->isAncestorOf(w)) fields.append(w);
    if (fields.isEmpty()) return;
    QWidget* last = fields.back();
    // Links the buttons one behind the other: fields A and B are followed by the first button,
    // then the second, then the third.
    for (QAbstractButton* button : buttons_->buttons()) {
        QWidget::setTabOrder(last, button);
        last = button;
    }
    QWidget* first = nullptr;
    // Disabled fields are passed over, as they cannot take the focus.
    for (QWidget* w : fields)
        if (w->isEnabled() && w->isVisibleTo(this)) {
            first = w;
            break;
        }
    if (!first) return;
    first->setFocus(Qt::TabFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(first)) edit->selectAll();
}

// Call it after the last row is added, since the position depends on the final size. For a screen
// centre of (960, 520) and a 400 by 300 dialog, whose own centre is (199, 149), the corner goes to
// (761, 371).
void OpDialog::Centre() {
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Tests the text as it stands: a key when the field currently shows keys, otherwise a whole
// number. Blank text fails both.
bool OpDialog::Readable(CXSpinButton* spin) const {
    const QString text = spin->Buddy()->text();
    const auto keys = asKeys_.find(spin);
    if (keys != asKeys_.end() && keys->second()) return ReadKey(song_, text).has_value();
    bool number = false;
    text.trimmed().toInt(&number);
    return number;
}

std::optional<int> ReadKey(const Song& song, const QString& text) {
    // Spaces and case do not matter: "c#4", "C# 4" and "C#  4" name one key.
    const auto folded = [](const QString& t) {
        return t.simplified().remove(QLatin1Char(' ')).toUpper();
    };
    bool number = false;
    const int n = text.trimmed().toInt(&number);
    // A number is decided here without trying names: 60 gives key 60, 128 gives nothing.
    if (number) return n >= 0 && n <= 127 ? std::optional<int>(n) : std::nullopt;
    const QString wanted = folded(text);
    // Compares with the names FormatKey gives in this song, so whatever is displayed can be typed
    // back. The lowest matching key wins.
    for (int key = 0; key < 128; ++key)
        if (folded(ToQString(FormatKey(song, key))) == wanted) return key;
    return std::nullopt;
}

// The spin button leaves its text to the Notify handler, which asks asKeys each time and so
// follows a change of mode without being rebuilt.
CXSpinButton* OpDialog::AddKeyOrNumber(const QString& label, int minimum, int maximum, int value,
                                       std::function<bool()> asKeys) {
    CXSpinButton* spin = AddNumber(label, minimum, maximum, value, kSpinNumeric | kSpinCustomText);
    // Remembered so that Readable applies the same mode.
    asKeys_[spin] = asKeys;
    connect(spin, &CXSpinButton::Notify, this, [this, spin, asKeys](int, int code) {
        const bool keys = asKeys();
        if (code == SpinParseText) {
            const QString text = spin->Buddy()->text();
            bool number = false;
            const int n = text.trimmed().toInt(&number);
            const std::optional<int> key = keys ? ReadKey(song_, text) : std::nullopt;
            // The first argument says whether the text was understood; the value is 0 when it was
            // not.
            spin->ParseReply(keys ? key.has_value() : number, keys ? key.value_or(0) : n);
        } else if (code == SpinWriteText) {
            const QString text =
                keys ? ToQString(FormatKey(song_, spin->Value())) : QString::number(spin->Value());
            // Matching text is left alone, because setText would move the cursor to the end.
            if (spin->Buddy()->text() != text) spin->Buddy()->setText(text);
        }
    });
    // AddNumber set the value before the handler was connected, so it is set again to have the
    // text written as a key or number.
    spin->SetValue(value);
    return spin;
}

}  // namespace cx::ui
