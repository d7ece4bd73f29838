#pragma once
// "MIDI System Exclusive Customize": the librarian's named requests and its settings (the file
// extension of Load, the pause between sent messages, the port and the buffer size). An entry
// edited is checked as it is left; one without a title or whose text gives no bytes keeps the
// selection and the focus until it is mended.

#include <QDialog>
#include <functional>
#include <vector>

#include "patches/sysex_requests.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace cx {
class ProfileFile;
}

namespace cx::ui {

class CXSpinButton;

class CXSysexCustomizeDialog : public QDialog {
    Q_OBJECT

  public:
    // `ports`: the number of output ports (the port spin runs from 1 to at least 1).
    CXSysexCustomizeDialog(ProfileFile& settings, int ports, QWidget* parent = nullptr);

    QListWidget* List() const { return list_; }
    QLineEdit* Title() const { return title_; }
    QLineEdit* Request() const { return request_; }
    QLineEdit* Extension() const { return extension_; }
    CXSpinButton* DelaySpin() const { return delaySpin_; }
    CXSpinButton* PortSpin() const { return portSpin_; }
    CXSpinButton* SizeSpin() const { return sizeSpin_; }
    void New();
    void Delete();
    std::function<void()> onHelp;

  private:
    // Writes the edited fields back into the entry being left; false (after the beep) when
    // they are not acceptable, with the focus on the bad one.
    bool LeaveEntry();
    void ShowEntry(QListWidgetItem* item);
    void CurrentChanged(QListWidgetItem* now, QListWidgetItem* before);
    void Accept();

    ProfileFile& settings_;
    QListWidget* list_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* request_ = nullptr;
    QLineEdit* extension_ = nullptr;
    CXSpinButton* delaySpin_ = nullptr;
    CXSpinButton* portSpin_ = nullptr;
    CXSpinButton* sizeSpin_ = nullptr;
    QListWidgetItem* shown_ = nullptr;  // the entry the fields show
    bool moving_ = false;               // the selection is being put back
};

}  // namespace cx::ui
