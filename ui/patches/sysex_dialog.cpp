/*
 * Runs the librarian: one buffer that is filled by receiving, loading or pasting and emptied into
 * a device, a file or the clipboard. Receive and Send are switches that start a transfer or stop
 * the running one, and SetTransferring locks the other controls meanwhile. Progress of a receive
 * is polled by a timer, while a send reports through callbacks. The transfer object exists only
 * when there are both a transport and an engine; without it the buffer can still be edited.
 * Abandon ends a transfer from outside and must come before the buffer is destroyed.
 */
#include "ui/patches/sysex_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "options/settings.h"
#include "song/host.h"
#include "transport/sysex_transfer.h"
#include "ui/app/program_options.h"
#include "ui/frame/message_box.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

constexpr int kReceiveTickMs = 500;

// Keeps the stored option within what the buffer accepts: 0 becomes 1, and too large a value
// becomes the maximum.
size_t BufferKilobytes() {
    return std::clamp<size_t>(ProgramOptions().sysExSize, 1, kMaxSysexBufferKilobytes);
}

// An empty text means there is nothing to report, so results of the buffer and the transfer can be
// passed in directly.
void Tell(const std::string& text) {
    if (!text.empty()) ShowInfo(Message::Verbatim(text));
}

const struct {
    int id;
    const char* caption;
} kButtons[] = {
    {kSxReceive, "&Receive"}, {kSxSend, "&Send"}, {kSxLoad, "&Load..."}, {kSxSave, "Sa&ve..."},
    {kSxFilter, "&Filter"},   {kSxCopy, "&Copy"}, {kSxPaste, "&Paste"},  {kSxDone, "&Done"},
};

}  // namespace

// The buffer size is taken once, here; a size changed later applies to the next dialog opened.
CXSysexDialog::CXSysexDialog(Transport* transport, const EngineApi* engine,
                             ProfileSection& requests, QWidget* parent)
    : QDialog(parent), buffer_(BufferKilobytes()), requests_(LoadSysexRequests(requests)) {
    setObjectName(QStringLiteral("SysExec"));
    setWindowTitle(QStringLiteral("MIDI System Exclusive"));
    if (transport && engine) transfer_ = std::make_unique<SysexTransfer>(*transport, *engine);

    auto* grid = new QGridLayout(this);
    auto* requestLabel = new QLabel(QStringLiteral("Re&quest:"), this);
    request_ = new QComboBox(this);
    request_->setObjectName(QString::number(kSxRequest));
    requestLabel->setBuddy(request_);
    // The first entry asks for nothing: the dump is started at the instrument.
    request_->addItem(QStringLiteral("<Front Panel>"));
    for (const SysexRequest& r : requests_) request_->addItem(ToQString(r.title));
    request_->setCurrentIndex(0);
    status_ = new QLabel(QStringLiteral("0 bytes used"), this);
    status_->setObjectName(QString::number(kSxStatus));
    status_->setFrameShape(QFrame::Panel);
    status_->setFrameShadow(QFrame::Sunken);
    status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 28);
    grid->addWidget(requestLabel, 0, 0);
    grid->addWidget(request_, 0, 1, 1, 3);
    grid->addWidget(status_, 1, 0, 1, 4);
    int slot = 0;
    for (const auto& b : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setObjectName(QString::number(b.id));
        button->setAutoDefault(false);
        buttons_.push_back(button);
        // Four buttons fill a row, starting at grid row 2: slot 5, Copy, lands in row 3, column 1.
        grid->addWidget(button, 2 + slot / 4, slot % 4);
        ++slot;
    }
    Button(kSxDone)->setDefault(true);
    connect(Button(kSxReceive), &QPushButton::clicked, this, &CXSysexDialog::Receive);
    connect(Button(kSxSend), &QPushButton::clicked, this, &CXSysexDialog::Send);
    connect(Button(kSxLoad), &QPushButton::clicked, this, &CXSysexDialog::Load);
    connect(Button(kSxSave), &QPushButton::clicked, this, &CXSysexDialog::Save);
    connect(Button(kSxFilter), &QPushButton::clicked, this, &CXSysexDialog::Filter);
    connect(Button(kSxCopy), &QPushButton::clicked, this, &CXSysexDialog::Copy);
    connect(Button(kSxPaste), &QPushButton::clicked, this, &CXSysexDialog::Paste);
    connect(Button(kSxDone), &QPushButton::clicked, this, &QDialog::accept);

    receiveTimer_ = new QTimer(this);
    receiveTimer_->setInterval(kReceiveTickMs);
    // The tick uses transfer_ without a check, so the timer may run only while that object exists.
    // Receive starts it after a successful start, and Abandon stops it before the object goes.
    connect(receiveTimer_, &QTimer::timeout, this,
            [this] { SetStatus(transfer_->ReceiveStatus()); });
    if (transfer_) {
        transfer_->onStatus = [this](const std::string& text) { SetStatus(text); };
        transfer_->onSendEnded = [this](const std::string& error) { SendEnded(error); };
    }

    // Both choosers are replaceable members, and an empty path from them means the user cancelled.
    chooseLoadFile = [this](const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(this, title, {}, filter).toStdString();
    };
    chooseSaveFile = [this](const QString& title, const QString& filter) {
        return QFileDialog::getSaveFileName(this, title, {}, filter).toStdString();
    };
}

CXSysexDialog::~CXSysexDialog() {
    // A transfer still running gives the engine back before the buffer goes.
    Abandon();
}

// The timer stops first, and Busy is asked while the object still exists. A second call, such as
// the destructor's after the frame's closing, finds no transfer and returns. From then on Receive
// and Send report an error.
void CXSysexDialog::Abandon() {
    if (!transfer_) return;
    receiveTimer_->stop();
    const bool busy = transfer_->Busy();
    transfer_.reset();
    if (busy && onBusy) onBusy(false);
}

QPushButton* CXSysexDialog::Button(int id) const {
    for (QPushButton* b : buttons_)
        if (b->objectName() == QString::number(id)) return b;
    return nullptr;
}

QString CXSysexDialog::Status() const {
    return status_->text();
}

bool CXSysexDialog::Busy() const {
    return transfer_ && transfer_->Busy();
}

void CXSysexDialog::SetStatus(const std::string& text) {
    status_->setText(ToQString(text));
}

void CXSysexDialog::ShowLength() {
    SetStatus(std::to_string(buffer_.Length()) + " bytes in buffer");
}

// The button that started the transfer stays enabled and reads Stop, since it is the way to end
// it; the others return when the transfer is over. The owner hears of both changes through onBusy.
void CXSysexDialog::SetTransferring(int button, bool on) {
    for (QPushButton* b : buttons_)
        if (b != Button(button)) b->setEnabled(!on);
    request_->setEnabled(!on);
    if (button == kSxReceive)
        Button(kSxReceive)->setText(on ? QStringLiteral("S&top") : QStringLiteral("&Receive"));
    else
        Button(kSxSend)->setText(on ? QStringLiteral("S&top") : QStringLiteral("&Send"));
    if (onBusy) onBusy(on);
}

void CXSysexDialog::Receive() {
    if (!transfer_) {
        Tell("An error occured trying to start the operation.  The error code is 0.");
        return;
    }
    if (transfer_->Receiving()) {
        // Polling ends before the final status is set, so no later tick replaces it. The controls
        // are released before a message is shown.
        receiveTimer_->stop();
        std::string status;
        const std::string refusal = transfer_->StopReceive(&status);
        SetStatus(status);
        SetTransferring(kSxReceive, false);
        Tell(refusal);
        return;
    }
    const int chosen = request_->currentIndex();
    std::vector<uint8_t> request;
    // Entry 0 leaves the request empty, so nothing is asked of the instrument. The others are
    // shifted by one: entry 3 is requests_[2].
    if (chosen > 0) request = RequestBytes(requests_[static_cast<size_t>(chosen - 1)]);
    const std::string error = transfer_->StartReceive(buffer_, ProgramOptions().sysXPort, request);
    if (!error.empty()) {
        Tell(error);
        return;
    }
    SetTransferring(kSxReceive, true);
    receiveTimer_->start();
}

void CXSysexDialog::Send() {
    if (!transfer_) {
        Tell("An error occured trying to start the operation.  The error code is 0.");
        return;
    }
    if (transfer_->Sending()) {
        Tell(transfer_->StopSend());
        SetTransferring(kSxSend, false);
        return;
    }
    if (buffer_.Length() == 0) {
        Tell("The System Exclusive buffer is empty.");
        return;
    }
    // The controls are locked before the start, so that an end reported during StartSend would
    // still be the last change to them. A refused start unlocks them again.
    SetTransferring(kSxSend, true);
    const std::string error =
        transfer_->StartSend(buffer_, ProgramOptions().sysXPort, ProgramOptions().sxDelay);
    if (!error.empty()) {
        SetTransferring(kSxSend, false);
        Tell(error);
    }
}

void CXSysexDialog::SendEnded(const std::string& error) {
    SetTransferring(kSxSend, false);
    Tell(error);
}

QString CXSysexDialog::FileFilter() const {
    return QStringLiteral("System Exclusive (*.%1)").arg(ToQString(ProgramOptions().sxExt));
}

void CXSysexDialog::Load() {
    const std::string path = chooseLoadFile(QStringLiteral("Load System Exclusive"), FileFilter());
    if (path.empty()) return;
    // The length is shown after a failure as well, because the status has to match whatever the
    // buffer now holds.
    Tell(buffer_.Load(path));
    ShowLength();
}

void CXSysexDialog::Save() {
    if (buffer_.Length() == 0) {
        Tell("The System Exclusive buffer is empty.");
        return;
    }
    const std::string path = chooseSaveFile(QStringLiteral("Save System Exclusive"), FileFilter());
    if (!path.empty()) Tell(buffer_.Save(path));
}

void CXSysexDialog::Filter() {
    buffer_.Filter();
    ShowLength();
}

void CXSysexDialog::Copy() {
    if (buffer_.Length() == 0) {
        Tell("The System Exclusive buffer is empty.");
        return;
    }
    QApplication::clipboard()->setText(ToQString(buffer_.CopyText()));
}

void CXSysexDialog::Paste() {
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    // The clipboard may offer no data at all or something other than text, such as an image; both
    // leave the buffer untouched.
    if (!clip || !clip->hasText()) {
        Tell("The clipboard does not contain the right kind of data.");
        return;
    }
    Tell(buffer_.Paste(clip->text().toStdString()));
    ShowLength();
}

// Done, Escape and closing the window come through here and are ignored during a transfer, so the
// user must stop it first. The frame's closing does not depend on this, as it calls Abandon.
void CXSysexDialog::done(int result) {
    if (Busy()) return;
    QDialog::done(result);
}

}  // namespace cx::ui
