#pragma once
// `Keyboard`: the on-screen keyboard window. Its keys sound at once on the chosen port and
// channel through the engine's immediate send, while this program has the MIDI devices; step
// recording captures what it sends. The velocity and the number of keys are kept in the
// settings, the port and channel only while the program runs.

#include <cstdint>
#include <memory>

#include "ui/frame/mdi_child.h"

class QLineEdit;

namespace cx::ui {

class CXFrame;
class CXSpinButton;
class CXmidiKeyB;

enum KeyboardControl : int {
    kKbPort = 101,
    kKbChannel = 102,
    kKbVelocity = 103,
    kKbKeys = 104,
    kKbKeyboard = 110,
};

// Where the keyboard's notes go.
class KeyboardOutput {
  public:
    virtual ~KeyboardOutput() = default;
    // The engine's output ports; at least 1.
    virtual int OutputPorts() = 0;
    // Claims the MIDI devices unless another program has them; true when this program does.
    virtual bool ClaimDevices() = 0;
    virtual bool DevicesClaimed() = 0;
    virtual void SetImmediatePort(int port) = 0;  // from 0
    virtual void SendNow(uint8_t status, uint8_t data1, uint8_t data2) = 0;
};

class CXKeyboard final : public CXMdiChild {
    Q_OBJECT

  public:
    CXKeyboard(CXFrame& frame, const ChildSpec& spec);
    ~CXKeyboard() override;

    // Replaces the output that goes through the toolbar's transport (tests).
    void SetOutput(std::unique_ptr<KeyboardOutput> output);
    void Receive(const SongChange& change) override;

    CXmidiKeyB* Keys() const { return keys_; }
    QLineEdit* Field(int id) const;
    CXSpinButton* Spin(int id) const;
    int Port() const { return port_; }
    int Channel() const { return channel_; }
    // Becoming the active window: the devices are claimed and the port set.
    void Activated();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // `typing`: the text is still being typed and must stay as it is.
    void FieldChanged(int id, bool typing);
    void KeyReported(intptr_t packed);
    void FollowPorts();
    void ShowKeys(int keys);

    CXFrame& frame_;
    std::unique_ptr<KeyboardOutput> output_;
    CXmidiKeyB* keys_ = nullptr;
    QWidget* fields_ = nullptr;
    QLineEdit* edits_[4] = {};
    CXSpinButton* spins_[4] = {};
    int port_ = 1;
    int channel_ = 1;
};

CXMdiChild* MakeKeyboard(CXFrame& frame, const ChildSpec& spec);

}  // namespace cx::ui
