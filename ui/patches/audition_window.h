#pragma once
// "Audition Patches": pick a port and channel, click a patch name or type a patch and bank
// number, and the program change with its bank select goes straight to the device; hold Test
// to hear a chord. The window follows what playback sends on its port and channel, and can make
// playback leave the song's program changes out so that an auditioned patch stays.

#include <memory>

#include "transport/transport.h"
#include "ui/frame/mdi_child.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace cx {
class PatchAudition;
}

namespace cx::ui {

class CXFrame;
class CXSpinButton;

class CXAuditionPatches : public CXMdiChild {
    Q_OBJECT

  public:
    CXAuditionPatches(CXFrame& frame, const ChildSpec& spec);
    ~CXAuditionPatches() override;

    void Receive(const SongChange& change) override;
    // The engine played an event with this status byte.
    void Played(uint8_t status);
    // Shows the port's and channel's names and the patch last sent or played there.
    void Refresh();

    QListWidget* Names() const { return names_; }
    QCheckBox* SortByName() const { return sort_; }
    QCheckBox* IgnorePatches() const { return ignore_; }
    QPushButton* TestButton() const { return test_; }
    CXSpinButton* ChannelSpin() const { return channelSpin_; }
    CXSpinButton* PortSpin() const { return portSpin_; }
    CXSpinButton* PatchSpin() const { return patchSpin_; }
    CXSpinButton* BankSpin() const { return bankSpin_; }
    QLineEdit* PatchEdit() const { return patchEdit_; }
    QLineEdit* BankEdit() const { return bankEdit_; }
    int Port() const { return port_; }
    int Channel() const { return channel_; }

  private:
    cx::Transport* CurrentTransport() const;
    PatchAudition* Audition();
    int CurrentPatch() const;
    void ShowPatch(int patch);
    void NameChosen();
    void NumberTyped();
    void Choose(int patch);
    void PlaceChanged();
    void IgnoreToggled(bool on);

    CXFrame& frame_;
    std::unique_ptr<PatchAudition> audition_;
    cx::Transport* auditionFor_ = nullptr;
    // What is chosen while no transport is there to keep it.
    PatchDisplay kept_{};
    int port_ = 0, channel_ = 0;
    bool following_ = false;  // the fields are being set from each other
    QListWidget* names_ = nullptr;
    QCheckBox* sort_ = nullptr;
    QCheckBox* ignore_ = nullptr;
    QPushButton* test_ = nullptr;
    QLineEdit* channelEdit_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* patchEdit_ = nullptr;
    QLineEdit* bankEdit_ = nullptr;
    CXSpinButton* channelSpin_ = nullptr;
    CXSpinButton* portSpin_ = nullptr;
    CXSpinButton* patchSpin_ = nullptr;
    CXSpinButton* bankSpin_ = nullptr;
};

CXMdiChild* MakeAuditionPatches(CXFrame& frame, const ChildSpec& spec);

}  // namespace cx::ui
