/*
 * Builds the keyboard window, a row of four number fields above the piano control, and carries its
 * notes to the engine. A press or release in the control arrives packed in KeyReported, which
 * passes it to the output while the devices are claimed. Edits arrive in FieldChanged, which
 * updates the port, the channel or the settings and passes the result to the control. Activation
 * claims the devices and sets the port, so notes sound only after a claim has succeeded. A change
 * of song, or of the output, fits the port to the ports that exist.
 */
#include "ui/keyboard/keyboard_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "config/settings_file.h"
#include "song/host.h"
#include "transport/engine_binding.h"
#include "transport/transport.h"
#include "ui/app/program_options.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/frame_window.h"
#include "ui/keyboard/midi_keyboard.h"

namespace cx::ui {

namespace {

constexpr int kMinKeys = 24;
constexpr int kMaxKeys = 128;

// The keyboard's notes through the frame's engine.
class ToolbarOutput final : public KeyboardOutput {
  public:
    explicit ToolbarOutput(CXFrame& frame) : frame_(frame) {}
    // At least 1, so that the port field's range from 1 is never empty.
    int OutputPorts() override { return std::max(frame_.Engine().OutputPorts(), 1); }
    bool ClaimDevices() override {
        // The type needs its cx:: here, because the member function Transport hides the name
        // inside this class.
        cx::Transport* t = Transport();
        return t && t->ClaimEngine(nullptr, ClaimMode::ClaimIfNeeded);
    }
    bool DevicesClaimed() override {
        cx::Transport* t = Transport();
        return t && t->EngineClaimed();
    }
    void SetImmediatePort(int port) override {
        if (const EngineApi* e = Engine()) e->SetOption(20, static_cast<uint16_t>(port));
    }
    void SendNow(uint8_t status, uint8_t data1, uint8_t data2) override {
        if (const EngineApi* e = Engine()) e->SendShort(status, data1, data2);
    }

  private:
    cx::Transport* Transport() const { return frame_.Engine().Player(); }
    // Null while the frame has no player, even if the engine itself is there; both senders then do
    // nothing.
    const EngineApi* Engine() const { return Transport() ? frame_.Engine().Api() : nullptr; }

    CXFrame& frame_;
};

struct FieldSpec {
    int id;
    const char* label;
};
constexpr FieldSpec kFields[4] = {{kKbPort, "&Port:"},
                                  {kKbChannel, "&Channel:"},
                                  {kKbVelocity, "&Velocity:"},
                                  {kKbKeys, "# &Keys:"}};

}  // namespace

CXMdiChild* MakeKeyboard(CXFrame& frame, const ChildSpec& spec) {
    return new CXKeyboard(frame, spec);
}

CXKeyboard::CXKeyboard(CXFrame& frame, const ChildSpec& spec)
    : CXMdiChild(spec, new QWidget),
      frame_(frame),
      output_(std::make_unique<ToolbarOutput>(frame)) {
    QWidget* content = widget();
    content->setObjectName(QStringLiteral("Keyboard"));
    fields_ = new QWidget(content);
    auto* row = new QHBoxLayout(fields_);
    row->setContentsMargins(4, 4, 4, 0);
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kFields[i].label), fields_);
        edits_[i] = new QLineEdit(fields_);
        edits_[i]->setMaxLength(3);
        edits_[i]->setFixedWidth(
            edits_[i]->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        // The ampersand in the label makes an Alt shortcut, and the buddy is the field that gets
        // the focus from it.
        label->setBuddy(edits_[i]);
        // The number of keys is only checked, not clamped, while it is typed: on the way to
        // 40 the field reads 4, which is below the range.
        spins_[i] = new CXSpinButton(
            kFields[i].id, kFields[i].id == kKbKeys ? kSpinValidated : kSpinNumeric, fields_);
        spins_[i]->SetBuddy(edits_[i]);
        row->addWidget(label);
        row->addWidget(edits_[i]);
        row->addWidget(spins_[i]);
        row->addSpacing(8);
        const int id = kFields[i].id;
        // While the text is being typed the held value is read, so the field is not rewritten
        // under the user's hands.
        connect(spins_[i], &CXSpinButton::Notify, this, [this](int spin, int code) {
            if (code == SpinValueChanged) FieldChanged(spin, true);
        });
        // Enter or leaving the field ends the typing, and the value is then read as final.
        connect(edits_[i], &QLineEdit::editingFinished, this,
                [this, id] { FieldChanged(id, false); });
    }
    row->addStretch(1);
    keys_ = new CXmidiKeyB(content);
    keys_->report = [this](uintptr_t, intptr_t packed) { KeyReported(packed); };

    const Settings& o = ProgramOptions();
    Spin(kKbPort)->SetRange(1, output_->OutputPorts());
    Spin(kKbPort)->SetValue(port_);
    Spin(kKbChannel)->SetRange(1, 16);
    Spin(kKbChannel)->SetValue(channel_);
    Spin(kKbVelocity)->SetRange(1, 127);
    // The lowest velocity is 1 because a note-on with velocity 0 counts as a release. The stored
    // setting may be out of range, so it is clamped before it reaches the field.
    Spin(kKbVelocity)->SetValue(std::clamp<int>(o.velocKey, 1, 127));
    Spin(kKbKeys)->SetRange(kMinKeys, kMaxKeys);
    Spin(kKbKeys)->SetValue(std::clamp<int>(o.numKeys, kMinKeys, kMaxKeys));
    // The status byte is a note-on with the channel in its low four bits, counted from 0: channel
    // 1 gives 0x90, channel 16 gives 0x9F.
    keys_->SetVelocityAndStatus(static_cast<uint8_t>(Spin(kKbVelocity)->Value()),
                                static_cast<uint8_t>(0x90 + channel_ - 1));
    ShowKeys(Spin(kKbKeys)->Value());
    // The first size is the smallest: the fields keep their row, and the keys their room.
    setMinimumSize(size());

    // Other state changes also arrive here; only the step from inactive to active counts, so the
    // devices are not claimed again while the window stays active.
    connect(this, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                if ((now & Qt::WindowActive) && !(before & Qt::WindowActive)) Activated();
            });
}

CXKeyboard::~CXKeyboard() = default;

// The output must not be null, since the port count is read from it at once.
void CXKeyboard::SetOutput(std::unique_ptr<KeyboardOutput> output) {
    output_ = std::move(output);
    FollowPorts();
}

// Null for an id outside the four fields, such as kKbKeyboard.
QLineEdit* CXKeyboard::Field(int id) const {
    for (int i = 0; i < 4; ++i)
        if (kFields[i].id == id) return edits_[i];
    return nullptr;
}

CXSpinButton* CXKeyboard::Spin(int id) const {
    for (int i = 0; i < 4; ++i)
        if (kFields[i].id == id) return spins_[i];
    return nullptr;
}

void CXKeyboard::ShowKeys(int keys) {
    // Centres the range in the 128 notes: 24 keys start at note 52, 128 keys at 0. With 88 keys
    // the start is 20, a black key, and the layout moves it down to 19.
    keys_->SetRange((128 - keys) / 2, keys);
}

void CXKeyboard::FieldChanged(int id, bool typing) {
    Settings& o = ProgramOptions();
    CXSpinButton* spin = Spin(id);
    const int value = typing ? spin->HeldValue() : spin->Value();
    // A value out of range stays marked in the field and changes nothing.
    if (spin->IsInvalid()) return;
    switch (id) {
        case kKbPort:
            if (value == port_) return;
            // Held notes are released before the port changes, so that their releases go where the
            // presses went.
            keys_->ReleaseAll();
            port_ = value;
            // The field counts ports from 1, the engine from 0. Without the devices the port is
            // only remembered, and Activated sets it later.
            if (output_->DevicesClaimed()) output_->SetImmediatePort(port_ - 1);
            break;
        case kKbChannel:
            if (value == channel_) return;
            // The releases carry the control's present status byte, so they must go out before the
            // new channel is set, or the old channel's notes would sound on.
            keys_->ReleaseAll();
            channel_ = value;
            keys_->SetVelocityAndStatus(keys_->Velocity(),
                                        static_cast<uint8_t>(0x90 + channel_ - 1));
            break;
        case kKbVelocity:
            // The settings are marked for saving only when the number really differs, so leaving
            // the field untouched does not mark them.
            if (o.velocKey != value) SettingsDirty() = true;
            o.velocKey = static_cast<uint16_t>(value);
            keys_->SetVelocityAndStatus(static_cast<uint8_t>(value), keys_->Status());
            break;
        case kKbKeys:
            if (o.numKeys != value) SettingsDirty() = true;
            o.numKeys = static_cast<uint16_t>(value);
            ShowKeys(value);
            break;
        default:
            break;
    }
}

void CXKeyboard::KeyReported(intptr_t packed) {
    // Without the devices (another program has them) the keys only move.
    if (!output_->DevicesClaimed()) return;
    // Unpacks status, note and velocity: 0x903C64 is a note-on on channel 1 for note 60 with
    // velocity 100.
    output_->SendNow(static_cast<uint8_t>((packed >> 16) & 0xFF),
                     static_cast<uint8_t>((packed >> 8) & 0xFF),
                     static_cast<uint8_t>(packed & 0xFF));
}

void CXKeyboard::Activated() {
    // The keyboard does not stay maximised: activating it brings back its normal size.
    if (isMaximized()) showNormal();
    if (output_->ClaimDevices()) output_->SetImmediatePort(port_ - 1);
}

void CXKeyboard::FollowPorts() {
    CXSpinButton* spin = Spin(kKbPort);
    const int ports = output_->OutputPorts();
    spin->SetRange(1, ports);
    // With port 4 chosen and only 2 ports left, the held notes are let go and the port becomes 2.
    if (port_ > ports) {
        keys_->ReleaseAll();
        port_ = ports;
    }
    spin->SetValue(port_);
}

void CXKeyboard::Receive(const SongChange& change) {
    if (change.kind == ChangeKind::SongChanged) FollowPorts();
}

void CXKeyboard::resizeEvent(QResizeEvent* event) {
    CXMdiChild::resizeEvent(event);
    QWidget* content = widget();
    // A resize can arrive before the constructor has made both the fields and the keys.
    if (!content || !fields_ || !keys_) return;
    const int top = fields_->sizeHint().height();
    fields_->setGeometry(0, 0, content->width(), top);
    // The keys stretch to the width and down to the bottom.
    keys_->setGeometry(0, top + 4, content->width(), std::max(content->height() - top - 4, 20));
    keys_->update();
}

}  // namespace cx::ui
