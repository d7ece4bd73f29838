/*
 * Runs a child window for choosing and hearing a patch on one port and channel. A choice in the
 * name list or the number fields ends in Choose(), which passes it to a PatchAudition if the
 * toolbar has a transport and otherwise keeps it in kept_. Refresh() and ShowPatch() work the
 * other way and set the widgets from the current patch. While they do, following_ is true, so that
 * widget signals are not taken for the user's choices. A patch is one int, with the program in the
 * low byte and the bank above it.
 */
#include "ui/patches/audition_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "config/settings_file.h"
#include "options/settings.h"
#include "song/host.h"
#include "transport/patch_audition.h"
#include "ui/app/program_options.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/frame_window.h"
#include "ui/patches/patch_list.h"
#include "ui/toolbar/toolbar_window.h"

namespace cx::ui {

namespace {

constexpr int kChannelSpinId = 1040;
constexpr int kPortSpinId = 1042;
constexpr int kPatchSpinId = 1044;
constexpr int kBankSpinId = 1046;

}  // namespace

CXAuditionPatches::CXAuditionPatches(CXFrame& frame, const ChildSpec& spec)
    : CXMdiChild(spec, new QWidget), frame_(frame) {
    // Marks each channel as unknown, so that CurrentPatch() gives -1 and the number fields stay
    // blank until something is chosen.
    for (auto& port : kept_) port.fill(kUnknownPatch);
    QWidget* content = widget();
    content->setAutoFillBackground(true);
    names_ = new QListWidget(content);
    auto* namesLabel = new QLabel(QStringLiteral("Patch &Name:"), content);
    namesLabel->setBuddy(names_);
    sort_ = new QCheckBox(QStringLiteral("&Sort by Name"), content);
    ignore_ = new QCheckBox(QStringLiteral("&Ignore Patches in Song"), content);
    test_ = new QPushButton(QStringLiteral("&Test"), content);
    test_->setAutoDefault(false);

    auto* grid = new QGridLayout(content);
    grid->addWidget(namesLabel, 0, 0);
    grid->addWidget(names_, 1, 0, 7, 1);
    grid->addWidget(sort_, 8, 0);
    const auto field = [&](int row, const char* label, int id, uint32_t style, QLineEdit*& edit) {
        edit = new QLineEdit(content);
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) * 2);
        auto* spin = new CXSpinButton(id, style, content);
        spin->SetBuddy(edit);
        spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* text = new QLabel(QString::fromLatin1(label), content);
        text->setBuddy(edit);
        grid->addWidget(text, row, 1);
        grid->addWidget(edit, row, 2);
        grid->addWidget(spin, row, 3);
        connect(spin, &CXSpinButton::Notify, this, [this, id](int, int code) {
            // All four fields share this handler. Channel and port change which patch is shown;
            // patch and bank change the patch itself.
            if (code != SpinValueChanged || following_) return;
            if (id == kChannelSpinId || id == kPortSpinId)
                PlaceChanged();
            else
                NumberTyped();
        });
        return spin;
    };
    channelSpin_ = field(1, "&Channel:", kChannelSpinId, kSpinNumeric, channelEdit_);
    portSpin_ = field(2, "&Port:", kPortSpinId, kSpinNumeric, portEdit_);
    // Patch and bank use the style that allows a blank, since the patch may be unknown or have no
    // bank.
    patchSpin_ = field(3, "P&atch #:", kPatchSpinId, kSpinMayBeBlank, patchEdit_);
    bankSpin_ = field(4, "&Bank:", kBankSpinId, kSpinMayBeBlank, bankEdit_);
    grid->addWidget(ignore_, 5, 1, 1, 3);
    grid->addWidget(test_, 7, 1, 1, 3);
    // The name list takes the room the fixed window leaves; the arrows keep their own size.
    grid->setColumnStretch(0, 1);
    channelSpin_->SetRange(1, 16);
    channelSpin_->SetValue(1);
    // Provisional: Refresh() at the end of the constructor sets the range from the engine's port
    // count. The patch range is set in ShowPatch(), as it depends on the patch base.
    portSpin_->SetRange(1, 1);
    portSpin_->SetValue(1);
    bankSpin_->SetRange(0, 127);

    // A click makes the row current before it selects it: only the selection says which
    // name was chosen, for the mouse and the keys alike.
    connect(names_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!following_) NameChosen();
    });
    connect(sort_, &QCheckBox::toggled, this, [this](bool on) {
        if (following_) return;
        // Sorting is a program setting, not the window's own, so the settings are marked as
        // changed before the list is refilled.
        ProgramOptions().sortPatch = on ? 1 : 0;
        SettingsDirty() = true;
        Refresh();
    });
    connect(ignore_, &QCheckBox::toggled, this, &CXAuditionPatches::IgnoreToggled);
    // Uses pressed and released instead of clicked, so the chord sounds for as long as the button
    // is held.
    connect(test_, &QPushButton::pressed, this, [this] {
        if (PatchAudition* a = Audition()) a->PressTest(port_, channel_);
    });
    // A press that leaves the button, or any release, silences the chord.
    connect(test_, &QPushButton::released, this, [this] {
        // Uses audition_ directly: Audition() could drop the object that is sounding the chord, or
        // create a new one just to silence it.
        if (audition_) audition_->ReleaseTest();
    });
    Refresh();
}

CXAuditionPatches::~CXAuditionPatches() = default;

cx::Transport* CXAuditionPatches::CurrentTransport() const {
    // Looked up on each call rather than stored, so a changed transport is noticed; null without a
    // toolbar.
    const auto* toolbar = frame_.findChild<CXToolBar*>();
    return toolbar ? toolbar->Transport() : nullptr;
}

PatchAudition* CXAuditionPatches::Audition() {
    cx::Transport* transport = CurrentTransport();
    // A PatchAudition is bound to one transport. When the pointer differs, the old object is
    // dropped before a new one is made; with no transport the result is null.
    if (transport != auditionFor_) {
        audition_.reset();
        auditionFor_ = transport;
        if (transport) audition_ = std::make_unique<PatchAudition>(*transport);
    }
    return audition_.get();
}

int CXAuditionPatches::CurrentPatch() const {
    const cx::Transport* transport = CurrentTransport();
    const PatchDisplay& display = transport ? transport->CurrentPatches() : kept_;
    const uint16_t entry = display[static_cast<size_t>(port_)][static_cast<size_t>(channel_)];
    // -1 stands for unknown. Otherwise the entry is passed on whole: 0x0205 is program 5 in bank
    // 2.
    return entry == kUnknownPatch ? -1 : entry;
}

void CXAuditionPatches::Refresh() {
    following_ = true;
    const int ports = std::clamp(frame_.Engine().OutputPorts(), 1, 16);
    portSpin_->SetRange(1, ports);
    // Keeps the port within the engine's range. With port_ at 3 and two ports left, min(3, 1)
    // gives 1, shown as port 2. The clamp above leaves one port even when the engine reports none.
    port_ = std::min(port_, ports - 1);
    portSpin_->SetValue(port_ + 1);
    sort_->setChecked(ProgramOptions().sortPatch != 0);
    following_ = false;
    const int patch = CurrentPatch();
    FillPatchList(names_, frame_.PatchNames(), port_, channel_, patch);
    ShowPatch(patch);
}

void CXAuditionPatches::ShowPatch(int patch) {
    following_ = true;
    const int base = ProgramOptions().patchBse;
    // With a patch base of 1 the field runs from 1 to 128 and program 0 appears as 1.
    patchSpin_->SetRange(base, base + 127);
    SelectPatchInList(names_, frame_.PatchNames(), port_, channel_, patch);
    if (patch < 0) {
        patchSpin_->MakeBlank();
        bankSpin_->MakeBlank();
    } else {
        patchSpin_->SetValue(base + (patch & 0x7F));
        // The top bit is set when the bank byte is 255, which means no bank: 0xFF05 shows program
        // 5 with a blank bank.
        if (patch & 0x8000)
            bankSpin_->MakeBlank();
        else
            bankSpin_->SetValue((patch >> 8) & 0x7F);
    }
    following_ = false;
}

void CXAuditionPatches::NameChosen() {
    if (following_) return;
    const int patch = SelectedPatch(names_, frame_.PatchNames(), port_, channel_);
    if (patch < 0) return;
    // Brings the number fields in line first; following_ is set during that, so Choose() runs just
    // once for a selection.
    ShowPatch(patch);
    Choose(patch);
}

void CXAuditionPatches::NumberTyped() {
    // A bank typed while the patch field is empty chooses nothing, because there is no program to
    // go with it.
    if (following_ || patchEdit_->text().trimmed().isEmpty()) return;
    const int program = std::clamp(patchSpin_->Value() - ProgramOptions().patchBse, 0, 127);
    const bool noBank = bankEdit_->text().trimmed().isEmpty() || bankSpin_->IsBlank();
    const int bank = noBank ? 255 : std::clamp(bankSpin_->Value(), 0, 127);
    // With base 1, a typed 10 is program 9. In bank 2 that gives 9 + 512 = 521; without a bank it
    // gives 0xFF09.
    const int patch = program | bank << 8;
    // Selecting the matching name raises the list's selection signal, which would otherwise run
    // NameChosen() and choose a second time.
    following_ = true;
    SelectPatchInList(names_, frame_.PatchNames(), port_, channel_, patch);
    following_ = false;
    Choose(patch);
}

void CXAuditionPatches::Choose(int patch) {
    const auto program = static_cast<uint8_t>(patch & 0xFF);
    const auto bank = static_cast<uint8_t>((patch >> 8) & 0xFF);
    if (PatchAudition* a = Audition())
        a->ChoosePatch(port_, channel_, program, bank);
    else
        kept_[static_cast<size_t>(port_)][static_cast<size_t>(channel_)] =
            static_cast<uint16_t>(patch);
}

void CXAuditionPatches::PlaceChanged() {
    if (following_) return;
    const int channel = std::clamp(channelSpin_->Value(), 1, 16) - 1;
    const int port = std::clamp(portSpin_->Value(), 1, 16) - 1;
    if (channel == channel_ && port == port_) return;
    // Ends a test chord still held before the window moves to another port or channel.
    if (audition_) audition_->ReleaseTest();
    channel_ = channel;
    port_ = port;
    Refresh();
}

void CXAuditionPatches::IgnoreToggled(bool on) {
    if (cx::Transport* transport = CurrentTransport()) transport->SetIgnorePatches(on);
}

void CXAuditionPatches::Receive(const SongChange& change) {
    if (change.kind == ChangeKind::SongChanged) Refresh();
}

void CXAuditionPatches::Played(uint8_t status) {
    // The patch display already holds what was played; only this channel's is shown.
    if ((status & 0x0F) == channel_) ShowPatch(CurrentPatch());
}

CXMdiChild* MakeAuditionPatches(CXFrame& frame, const ChildSpec& spec) {
    return new CXAuditionPatches(frame, spec);
}

}  // namespace cx::ui
