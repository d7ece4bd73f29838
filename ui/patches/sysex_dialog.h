#pragma once
// "MIDI System Exclusive", the librarian: one buffer of system-exclusive data that a stored
// request fills from an instrument, that goes back to an instrument message by message, and
// that is loaded, saved, filtered, copied and pasted. A transfer runs while the dialog stays
// responsive; until it ends every control but its own button is disabled and Done is refused.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "patches/sysex_buffer.h"
#include "patches/sysex_requests.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace cx {
class ProfileSection;
class SysexTransfer;
class Transport;
class EngineApi;
}  // namespace cx

namespace cx::ui {

// The dialog's controls by their numbers.
enum SysexControl : int {
    kSxDone = 1,
    kSxCopy = 1011,
    kSxPaste = 1012,
    kSxStatus = 1027,
    kSxReceive = 1029,
    kSxSend = 1030,
    kSxLoad = 1031,
    kSxSave = 1032,
    kSxRequest = 1035,
    kSxFilter = 1128,
};

class CXSysexDialog : public QDialog {
    Q_OBJECT

  public:
    // The buffer is the size the options give; std::bad_alloc when it cannot be had. Without a
    // transport (no engine) Receive and Send say so. The requests are read from `requests`, the
    // settings file's section, once.
    CXSysexDialog(Transport* transport, const EngineApi* engine, ProfileSection& requests,
                  QWidget* parent = nullptr);
    ~CXSysexDialog() override;

    QPushButton* Button(int id) const;
    QComboBox* Requests() const { return request_; }
    QString Status() const;
    SysexBuffer& Buffer() { return buffer_; }
    bool Busy() const;
    // Ends a transfer still running and lets go of the transport for good; Receive and Send
    // then say there is no engine. The frame asks for this as it closes, before the transport
    // and the engine go, since the dialog itself is destroyed only after them.
    void Abandon();

    // The file dialogs; empty for cancelled. The desktop's own unless replaced.
    std::function<std::string(const QString& title, const QString& filter)> chooseLoadFile;
    std::function<std::string(const QString& title, const QString& filter)> chooseSaveFile;
    // A transfer starts or ends: the program's MidiBusy.
    std::function<void(bool busy)> onBusy;

    void done(int result) override;

  private:
    void Receive();
    void Send();
    void Load();
    void Save();
    void Filter();
    void Copy();
    void Paste();
    void ShowLength();
    void SetStatus(const std::string& text);
    // Every control but the transfer's own button is off while it runs.
    void SetTransferring(int button, bool on);
    void SendEnded(const std::string& error);
    QString FileFilter() const;

    SysexBuffer buffer_;
    std::vector<SysexRequest> requests_;
    std::unique_ptr<SysexTransfer> transfer_;
    QComboBox* request_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* receiveTimer_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

}  // namespace cx::ui
