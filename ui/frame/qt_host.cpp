/*
 * Carries messages, the wait cursor and the meter from the core to Qt. Tell and Go pass through
 * ShowInfo and the Ask functions to the current host, which this object becomes on construction,
 * so their texts end in ShowBox. ShowBox runs the before-box hook, then lets a handler answer or
 * opens a modal box. Fatal takes neither the hook nor the box handler. Without a frame the meter
 * calls do nothing.
 */
#include "ui/frame/qt_host.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <cstdlib>

#include "ui/app/engine_link.h"
#include "ui/controls/meter.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/message_box.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

QtHost::QtHost() {
    SetHost(this);
}

QtHost::~QtHost() {
    // A host installed after this one stays in place.
    if (&CurrentHost() == this) SetHost(nullptr);
}

BoxAnswer QtHost::ShowBox(BoxKind kind, const std::string& text) {
    if (beforeBox_) beforeBox_();
    if (boxHandler_) return boxHandler_(kind, text);
    QWidget* owner = QApplication::activeWindow();
    // A window just put away (the logo) may still count as the active one.
    if (!owner || !owner->isVisible()) owner = frame_;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton chosen = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == BoxKind::OkCancel) buttons = QMessageBox::Ok | QMessageBox::Cancel;
    if (kind == BoxKind::YesNo) {
        buttons = QMessageBox::Yes | QMessageBox::No;
        chosen = QMessageBox::Yes;
    }
    if (kind != BoxKind::Info) icon = QMessageBox::Question;
    QMessageBox box(icon, BoxCaption(), QString::fromStdString(text), buttons, owner);
    box.setDefaultButton(chosen);
    FitCaption(box);
    const int answer = box.exec();
    switch (kind) {
        case BoxKind::OkCancel:
            // Closing the box without a button counts as Cancel here and as No below.
            return answer == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
        case BoxKind::YesNo:
            return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
        case BoxKind::Info:
            break;
    }
    return BoxAnswer::Ok;
}

void FitCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // The title bar's font is the window manager's; a bold one of ours, a quarter wider, and
    // room for the icon and the buttons of the title bar stand in for it.
    QFont title = box.font();
    title.setBold(true);
    const QFontMetrics metrics(title);
    // A caption 200 pixels wide in a font 16 high asks for 200 * 5 / 4 + 8 * 16 = 378.
    const int wanted = metrics.horizontalAdvance(box.windowTitle()) * 5 / 4 + 8 * metrics.height();
    // The spacer fills a new last row across all columns, so its width becomes a minimum for the
    // whole box; the layout owns it.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void QtHost::Fatal(const std::string& text) {
    if (fatalHandler_) {
        fatalHandler_(text);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), BoxCaption(), QString::fromStdString(text));
    // std::exit destroys no objects on the stack, so the engine is closed explicitly first.
    if (engine_) engine_->Close();
    std::exit(EXIT_FAILURE);
}

void QtHost::SetWaitCursor(bool on) {
    // Qt stacks override cursors: each call with true needs one with false.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtHost::SetMeterRange(uint16_t total) {
    if (frame_) frame_->Meter()->SetRange(total);
}

void QtHost::SetMeterPosition(uint16_t position) {
    if (frame_) frame_->Meter()->SetPosition(position);
}

void QtHost::Tell(const ReportMessage& message) {
    ShowInfo(Message::Verbatim(message.Text()));
}

bool QtHost::Go(const ReportMessage& question) {
    const Message text = Message::Verbatim(question.Text());
    // The Ask functions return true for a refusal, Go for consent, hence the negation.
    return question.kind() == ReportMessage::Kind::YesNo ? !AskYesNo(text) : !AskOkCancel(text);
}

}  // namespace cx::ui
