#include "ui/frame/qt_host.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

#include "song/message_box.h"
#include "ui/app/engine_link.h"
#include "ui/controls/meter.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

QtHost::QtHost() {
    SetHost(this);
}

QtHost::~QtHost() {
    if (&CurrentHost() == this) SetHost(nullptr);
}

BoxAnswer QtHost::ShowBox(BoxKind kind, const std::string& text) {
    if (boxHandler_) return boxHandler_(kind, text);
    QWidget* owner = QApplication::activeWindow();
    if (!owner) owner = frame_;
    const QString message = QString::fromStdString(text);
    switch (kind) {
        case BoxKind::OkCancel:
            return QMessageBox::question(owner, BoxCaption(), message,
                                         QMessageBox::Ok | QMessageBox::Cancel,
                                         QMessageBox::Ok) == QMessageBox::Ok
                       ? BoxAnswer::Ok
                       : BoxAnswer::Cancel;
        case BoxKind::YesNo:
            return QMessageBox::question(owner, BoxCaption(), message,
                                         QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::Yes) == QMessageBox::Yes
                       ? BoxAnswer::Yes
                       : BoxAnswer::No;
        case BoxKind::Info:
            break;
    }
    QMessageBox::information(owner, BoxCaption(), message);
    return BoxAnswer::Ok;
}

void QtHost::Fatal(const std::string& text) {
    if (fatalHandler_) {
        fatalHandler_(text);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), BoxCaption(), QString::fromStdString(text));
    if (engine_) engine_->Close();
    std::exit(EXIT_FAILURE);
}

void QtHost::SetWaitCursor(bool on) {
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

intptr_t QtHost::SendToFrame(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return frame_ ? frame_->SendProgramMessage(message, wParam, lParam) : 0;
}

void QtHost::Tell(const ReportMessage& message) {
    ShowInfo(Message::Verbatim(message.Text()));
}

bool QtHost::Go(const ReportMessage& question) {
    const Message text = Message::Verbatim(question.Text());
    return question.kind() == ReportMessage::Kind::YesNo ? !AskYesNo(text) : !AskOkCancel(text);
}

}  // namespace cx::ui
