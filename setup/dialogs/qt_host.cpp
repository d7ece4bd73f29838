/*
 * Puts the questions and reports of an installation on screen as dialogs over the setup window and
 * hands the answers back as plain values. The modal steps build a dialog on the stack, place it
 * and block in exec. The initializing and progress dialogs are shown without blocking and outlive
 * the call, so events are pumped by hand while the work runs. The Cancel button's enabled state
 * carries a confirmed cancellation from the click to the next poll. In a pictured run a timer
 * started before exec saves the picture and then closes the dialog.
 */
#include "setup/dialogs/qt_host.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "setup/core/messages.h"
#include "setup/dialogs/setup_window.h"

namespace cxsetup {

namespace {

// The least length limit of the path fields, in characters; a longer path offered by the caller
// raises it.
constexpr int kEntryLimit = 66;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The layout hands the label to the widget it belongs to, which deletes it; the returned pointer
// is for adjusting the label only.
QLabel* AddLabel(QVBoxLayout* layout, const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

}  // namespace

// The window must outlive the host: the dialogs kept here are its children too, and a window
// destroyed first would delete them a second time.
QtHost::QtHost(SetupWindow& window) : window_(window) {
    pictures_ = qEnvironmentVariable("CX_SETUP_PICTURES");
}

// Defined here because the header only declares QDialog, and unique_ptr needs the complete type to
// delete it.
QtHost::~QtHost() = default;

void QtHost::Picture(const char* name) {
    if (pictures_.isEmpty()) return;
    QDir().mkpath(pictures_);
    // Lets a dialog that was just shown paint itself before the screen is grabbed.
    QApplication::processEvents();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    // The count is padded to two digits, so a second picture named "welcome" becomes
    // 02-welcome.png and the files sort in the order taken.
    shot.save(
        QString("%1/%2-%3.png").arg(pictures_).arg(++pictureCount_, 2, 10, QChar('0')).arg(name));
}

void QtHost::Place(QDialog& dialog, bool warning) {
    // Replaces the title a message box was built with, so boxes also carry the caption set in
    // Welcome.
    dialog.setWindowTitle(caption_);
    dialog.adjustSize();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize size = dialog.sizeHint().expandedTo(dialog.size());
    int y = (screen.height() - size.height()) / 2;
    const int band = window_.TitleBandBottom();
    // A centred dialog that would cover the title moves down, provided it still fits. On a screen
    // 768 high with the band ending at 60, a dialog 700 high moves from 34 to 60; one 720 high
    // stays at 24.
    if (y < band && band + size.height() <= screen.height()) y = band;
    dialog.move((screen.width() - size.width()) / 2, y);
    if (warning) QApplication::beep();
}

int QtHost::Exec(QDialog& dialog, const char* name, bool warning) {
    Place(dialog, warning);
    // The timer has to be started before exec, which blocks; it fires inside exec's own event
    // loop. With the dialog as its context it is dropped if the dialog goes away first.
    if (!pictures_.isEmpty()) {
        // The default choice, after the picture.
        QTimer::singleShot(400, &dialog, [this, &dialog, name] {
            Picture(name);
            dialog.accept();
        });
    }
    return dialog.exec();
}

// Unlike Exec, this closes the box with the code of a button, since callers compare the result
// with button values and not with Accepted.
int QtHost::ExecBox(QMessageBox& box, const char* name, int answer) {
    Place(box, false);
    if (!pictures_.isEmpty()) {
        QTimer::singleShot(400, &box, [this, &box, name, answer] {
            Picture(name);
            box.done(answer);
        });
    }
    return box.exec();
}

void QtHost::ShowInitializing(bool shown) {
    if (!shown) {
        initializing_.reset();
        return;
    }
    initializing_ = std::make_unique<QDialog>(&window_);
    auto* layout = new QVBoxLayout(initializing_.get());
    AddLabel(layout, kInitializingText)->setAlignment(Qt::AlignCenter);
    Place(*initializing_, false);
    initializing_->show();
    Picture("initializing");
}

void QtHost::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::Information, "Setup", Q(text), QMessageBox::Ok, &window_);
    Exec(box, "message", false);
}

bool QtHost::Welcome(const Script& script) {
    // Kept for the dialogs that follow; until then the caption is "Setup".
    if (!script.appName.empty()) caption_ = Q(script.appName);
    QDialog dialog(&window_);
    auto* layout = new QVBoxLayout(&dialog);
    QLabel* title = AddLabel(layout, kWelcomeText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    AddLabel(layout,
             "Setup copies Cantabrix Professional onto this computer and adds it to the "
             "desktop's menu.");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return Exec(dialog, "welcome", false) == QDialog::Accepted;
}

std::optional<std::string> QtHost::AskDestination(const Script&, const std::string& preset) {
    QDialog dialog(&window_);
    auto* layout = new QVBoxLayout(&dialog);
    AddLabel(layout, "Setup will install Cantabrix Professional into the following directory:");
    auto* entry = new QLineEdit;
    // A preset longer than the field is shown whole rather than cut short.
    entry->setMaxLength(std::max<int>(kEntryLimit, static_cast<int>(preset.size())));
    entry->setText(Q(preset));
    entry->setMinimumWidth(420);
    layout->addWidget(entry);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Set by hand for the start, because the preset is entered before textChanged is connected.
    ok->setEnabled(!preset.empty());
    QObject::connect(entry, &QLineEdit::textChanged, ok,
                     [ok](const QString& text) { ok->setEnabled(!text.isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (Exec(dialog, "destination", false) != QDialog::Accepted) return std::nullopt;
    return entry->text().toStdString();
}

// Builds the dialog on the first call, whichever way `shown` is, and then keeps it.
// ShowProgress(false) therefore also serves to create the widgets without showing them.
void QtHost::ShowProgress(bool shown) {
    if (!progress_) {
        progress_ = std::make_unique<QDialog>(&window_);
        auto* layout = new QVBoxLayout(progress_.get());
        first_ = AddLabel(layout, "");
        second_ = AddLabel(layout, "");
        meter_ = new CXSetupMeter;
        meter_->SetColors(Qt::blue, Qt::white);
        meter_->setMinimumWidth(360);
        layout->addWidget(meter_);
        cancel_ = new QPushButton("Cancel");
        layout->addWidget(cancel_, 0, Qt::AlignCenter);
        QObject::connect(cancel_, &QPushButton::clicked, progress_.get(), [this] {
            // Noticed by the running step at its next pass.
            if (ConfirmCancel()) cancel_->setEnabled(false);
        });
    }
    if (shown) {
        Place(*progress_, false);
        progress_->show();
    } else {
        progress_->hide();
    }
    QApplication::processEvents();
}

void QtHost::SetProgressText(const std::string& first, const std::string& second) {
    if (!progress_) ShowProgress(false);
    first_->setText(Q(first));
    second_->setText(Q(second));
}

void QtHost::SetProgress(int position, int total) {
    if (!progress_) ShowProgress(false);
    meter_->SetTotal(total);
    meter_->SetPosition(position);
    QApplication::processEvents();
    // One picture per run, taken once the meter has moved and the folders are no longer being
    // created.
    if (progress_->isVisible() && !pictures_.isEmpty() && position > 0 && !progressPictured_ &&
        first_->text() != kCreatingTreeText) {
        progressPictured_ = true;
        Picture("progress");
    }
}

bool QtHost::Cancelled() {
    // Delivers a waiting click on Cancel. The handler asks for confirmation within this call, so
    // the answer is known before the button is looked at. Nothing here enables the button again,
    // so a cancellation holds.
    QApplication::processEvents();
    return cancel_ && !cancel_->isEnabled();
}

bool QtHost::ConfirmCancel() {
    QMessageBox box(QMessageBox::Question, "Setup", MessageText(kMsgConfirmCancel),
                    QMessageBox::Yes | QMessageBox::No, &window_);
    // Enter means No for a person at the screen, while a pictured run answers Yes.
    box.setDefaultButton(QMessageBox::No);
    return ExecBox(box, "confirm-cancel", QMessageBox::Yes) == QMessageBox::Yes;
}

// `choices` ends with a null pointer, and the result is the index of the marked choice. Exec's
// result is not used: closing the dialog with Escape counts as the choice marked at that moment.
int QtHost::ChooseOne(const char* heading, const std::string& path, const std::string& reason,
                      const char* const* choices, int preselected, const char* name) {
    QDialog dialog(&window_);
    auto* layout = new QVBoxLayout(&dialog);
    AddLabel(layout, heading);
    QLabel* file = AddLabel(layout, Q(path));
    QFont bold = file->font();
    bold.setBold(true);
    file->setFont(bold);
    if (!reason.empty()) AddLabel(layout, Q(reason));
    // The group makes the choices exclusive and holds their numbers, but does not own the buttons;
    // the dialog does.
    QButtonGroup group;
    for (int i = 0; choices[i]; ++i) {
        auto* radio = new QRadioButton(choices[i]);
        group.addButton(radio, i);
        radio->setChecked(i == preselected);
        layout->addWidget(radio);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    Exec(dialog, name, true);
    return group.checkedId();
}

InUseChoice QtHost::AskInUse(const std::string& path) {
    static const char* const kChoices[] = {"A&ttempt to install the file again.",
                                           "&Do not install this file", "&Abort Setup.", nullptr};
    const int c = ChooseOne(kInUseText, path, "", kChoices, 0, "in-use");
    // Any number other than 1 or 2 means Retry, the preselected choice.
    return c == 1 ? InUseChoice::Skip : c == 2 ? InUseChoice::Abort : InUseChoice::Retry;
}

ErrorChoice QtHost::AskError(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, "Setup", Q(text),
                    QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, &window_);
    box.setDefaultButton(QMessageBox::Abort);
    const int answer = ExecBox(box, "error", QMessageBox::Abort);
    // Anything but Retry or Ignore, such as closing the box, ends as Abort.
    return answer == QMessageBox::Retry    ? ErrorChoice::Retry
           : answer == QMessageBox::Ignore ? ErrorChoice::Ignore
                                           : ErrorChoice::Abort;
}

std::optional<std::string> QtHost::AskDisk(const std::string& label, const std::string& root) {
    QDialog dialog(&window_);
    auto* layout = new QVBoxLayout(&dialog);
    AddLabel(layout, kDiskText);
    QLabel* disk = AddLabel(layout, Q(label));
    QFont bold = disk->font();
    bold.setBold(true);
    disk->setFont(bold);
    auto* entry = new QLineEdit(Q(root));
    // The text is already in the field, and a smaller limit would cut it. The size in UTF-8 bytes
    // is never below the number of characters the field counts.
    entry->setMaxLength(std::max<int>(kEntryLimit, static_cast<int>(root.size())));
    entry->setMinimumWidth(420);
    layout->addWidget(entry);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (Exec(dialog, "disk", true) != QDialog::Accepted) return std::nullopt;
    return entry->text().toStdString();
}

VersionChoice QtHost::AskVersion(const std::string& path, int reason) {
    static const char* const kChoices[] = {"&Install the file anyway.",
                                           "&Do not install this file.", "&Abort Setup.", nullptr};
    const int c = ChooseOne(kCannotInstallText, path, MessageText(reason), kChoices, 1, "version");
    // Here the preselected choice is 1, so whatever is neither 0 nor 2 leaves the installed file
    // alone.
    return c == 0 ? VersionChoice::Force : c == 2 ? VersionChoice::Abort : VersionChoice::Skip;
}

ReplaceChoice QtHost::AskReplace(const std::string& path) {
    static const char* const kChoices[] = {"&Replace the file.", "&Do not install this file.",
                                           "&Abort Setup.", nullptr};
    const int c = ChooseOne(kNotInstalledBySetupText, path, "", kChoices, 1, "replace");
    return c == 0 ? ReplaceChoice::Replace : c == 2 ? ReplaceChoice::Abort : ReplaceChoice::Skip;
}

void QtHost::Closing(int message) {
    // A failed installation gets a plain message, without the texts on configuring and enjoying
    // the program.
    if (message == kMsgNotInstalled) {
        ShowMessage(MessageText(message));
        return;
    }
    QDialog dialog(&window_);
    auto* layout = new QVBoxLayout(&dialog);
    AddLabel(layout, MessageText(message));
    AddLabel(layout, kConfigureText);
    AddLabel(layout, kEnjoyText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    Exec(dialog, "closing", false);
}

}  // namespace cxsetup
