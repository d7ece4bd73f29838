// The MIDI Configure dialog (X11, X12): the engine keeps its state and rules, the program's
// registered UI shows them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/devices/config_dialog.h"
#include "engine/devices/device_lists.h"
#include "engine/devices/device_registry.h"
#include "engine/src/device_config.h"
#include "engine/src/engine_state.h"
#include "tonebus.h"

namespace tb {

namespace {

// One dialog runs at a time (X11 holds the engine), so one window number serves.
constexpr TbWindow kConfigDialogWindow = 0xFD01;

// The UI callbacks registered by TbSetDialogUi. The flag `set` records the registration itself,
// since single callbacks may be null and are checked where they are called.
struct DialogUi {
    TbDialogUi procs{};
    void* ctx = nullptr;
    bool set = false;
};

DialogUi& Ui() {
    static DialogUi ui;
    return ui;
}

// A non-null model is the sign that a dialog is running. Close leaves its outcome in result and
// closed, and Finish reads them once the modal loop has returned.
struct RunningDialog {
    std::unique_ptr<ConfigDialogModel> model;
    int16_t result = 0;
    bool closed = false;
};

RunningDialog& Running() {
    static RunningDialog running;
    return running;
}

// Null for a foreign window number and also when no dialog is running, so the exports need only
// this one check before they use the model.
ConfigDialogModel* ModelFor(TbWindow dialog) {
    return dialog == kConfigDialogWindow ? Running().model.get() : nullptr;
}

void Refresh() {
    if (Ui().procs.refresh != nullptr) Ui().procs.refresh(Ui().ctx, kConfigDialogWindow);
}

// Records the outcome and asks the UI to leave its loop. The model is not destroyed here, because
// callers further up still hold a reference to it; Finish does that.
void Close(int16_t result) {
    Running().result = result;
    Running().closed = true;
    if (Ui().procs.close != nullptr) Ui().procs.close(Ui().ctx, kConfigDialogWindow);
}

// Ok: the chosen devices replace the open ones. On failure the user has seen why, nothing is
// configured, and the dialog stays with its lists built afresh.
void Confirm(ConfigDialogModel& model) {
    const Configuration chosen = model.Chosen();
    // The order matters: pending output is flushed while the old devices are still open, then they
    // are closed, and only then are the port slots emptied and filled with the new choice. Opening
    // skips a port that already has a device, so a port left open would keep its old one.
    FlushPendingOutput();
    ServerDevices(2);
    ApplyConfiguration(Configuration{});
    FreeAllPatchUsage();
    ApplyConfiguration(chosen);
    if (ConfiguredPortCount() == 0) {
        // Nothing chosen: the engine is left unconfigured, as after Cancel with no ports.
        ClearConfigurationDevices();
        Close(0);
        return;
    }
    // Forgets any earlier failure, so that ShowOpenFailure below can only report this attempt.
    LastOpenFailure() = {};
    if (ServerDevices(1) != 0) {
        SetLastError(kErrNone);
        Close(1);
        return;
    }
    ShowOpenFailure();
    ApplyConfiguration(Configuration{});
    // The lists have to be rebuilt before Restart, which is given the current ones.
    RebuildDeviceLists();
    model.Restart(CurrentDeviceLists());
    Refresh();
}

// Turns a control's notification into a model change followed by a redraw. A double click in a
// list acts like the button that moves its line: available ports add, output ports delete. Returns
// 1 when the control was handled and 0 for any other, and Cancel closes without touching the
// devices.
intptr_t Command(ConfigDialogModel& model, uint16_t control, intptr_t notification) {
    const bool doubleClick = notification == TbDlgDoubleClicked;
    if (control == kDlgAdd || (control == kDlgAvailablePorts && doubleClick)) {
        model.Add();
        Refresh();
    } else if (control == kDlgDelete || (control == kDlgOutputPorts && doubleClick)) {
        model.Delete();
        Refresh();
    } else if (control == kDlgOk) {
        Confirm(model);
    } else if (control == kDlgCancel) {
        Close(0);
    } else {
        return 0;
    }
    return 1;
}

// Copies a line into the caller's buffer, cut to size - 1 characters.
bool CopyText(const std::string& text, char* buffer, uint16_t size) {
    // No room for text still counts as success, because the line itself exists. The test also
    // keeps size - 1 from wrapping at zero. With size 5, "Cancel" is stored as "Canc" and a
    // terminator.
    if (buffer == nullptr || size == 0) return true;
    const size_t length = std::min<size_t>(text.size(), size - 1u);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return true;
}

constexpr TbDialogItem kItems[] = {
    {0, TbDlgLabel, 8, 4, 120, 8, "&Output Ports:"},
    {kDlgOutputPorts, TbDlgList, 8, 14, 120, 66, nullptr},
    {0, TbDlgLabel, 188, 4, 120, 8, "A&vailable Output Ports"},
    {kDlgAvailablePorts, TbDlgList, 188, 14, 120, 66, nullptr},
    {kDlgAdd, TbDlgButton, 136, 24, 44, 14, "<- &Add"},
    {kDlgDelete, TbDlgButton, 136, 44, 44, 14, "&Delete"},
    {0, TbDlgLabel, 8, 88, 46, 8, "&Input Port:"},
    {kDlgInputPort, TbDlgDropDown, 56, 86, 128, 60, nullptr},
    {kDlgOk, TbDlgDefaultButton, 204, 86, 48, 14, "Ok"},
    {kDlgCancel, TbDlgButton, 260, 86, 48, 14, "Cancel"},
};

// The item count is taken from the array, so a row added to kItems is counted without a change
// here.
constexpr TbDialogTemplate kTemplate = {"MIDI Configure", 316, 106,
                                        static_cast<uint16_t>(std::size(kItems)), kItems};

// The first step of X11 under the client lock; false when X11 ends here with `result`.
bool Prepare(int16_t& result) {
    result = 0;
    // A dialog that is already up counts as devices in use, which keeps a nested or concurrent X11
    // from replacing the running model.
    if (EngineOwned() || Running().model != nullptr) {
        SetLastError(kErrDevicesInUse);
        return false;
    }
    if (!Ui().set) {
        std::fputs(
            "TONEBUS: MIDI Configure needs the program's window to show its dialog; run "
            "the sequencer, or pass a configuration text instead.\n",
            stderr);
        SetLastError(kErrNotConfigured);
        return false;
    }
    // The hold is set only after all refusals, so a false return leaves nothing to undo. After a
    // true return Finish must run, as it releases the hold.
    SetConfigurationHold(true);
    RebuildDeviceLists();
    Running() = RunningDialog{};
    Running().model =
        std::make_unique<ConfigDialogModel>(CurrentDeviceLists(), CurrentConfiguration());
    return true;
}

// Ends what Prepare began. If the UI's loop returned without Ok or Cancel, closed is still false
// and the result is 0, as for Cancel. The result is read before the reset wipes it. The error is
// set only when no port is configured, so cancelling over a working configuration does not report
// one.
int16_t Finish() {
    const int16_t result = Running().closed ? Running().result : 0;
    Running() = RunningDialog{};
    SetConfigurationHold(false);
    if (result == 0 && ConfiguredPortCount() == 0) SetLastError(kErrNotConfigured);
    return result;
}

}  // namespace

}  // namespace tb

extern "C" {

int16_t X11(void) {
    int16_t result = 0;
    TbDialogUi ui{};
    void* ctx = nullptr;
    const bool run = tb::Guarded<bool>(false, [&] {
        if (!tb::Prepare(result)) return false;
        // Copied under the lock, so the loop below uses one consistent set of callbacks even if
        // TbSetDialogUi is called meanwhile.
        ui = tb::Ui().procs;
        ctx = tb::Ui().ctx;
        return true;
    });
    if (!run) return result;
    // The modal loop runs without the client lock: the UI's own calls into the engine (X12
    // above all) take it one by one, and other threads wait only while those run.
    if (ui.run != nullptr) ui.run(ctx, tb::kConfigDialogWindow);
    return tb::Guarded<int16_t>(0, [] { return tb::Finish(); });
}

intptr_t X12(TbWindow dialog, uint16_t message, uintptr_t wParam, intptr_t lParam) {
    return tb::Guarded<intptr_t>(0, [&]() -> intptr_t {
        tb::ConfigDialogModel* model = tb::ModelFor(dialog);
        // Between Close and Finish the model still exists, so late messages from the UI are turned
        // away by the closed flag.
        if (model == nullptr || tb::Running().closed) return 0;
        const auto control = static_cast<uint16_t>(wParam);
        switch (message) {
            case TbDlgShown:
                tb::Refresh();
                return 1;
            case TbDlgSelect:
                // lParam packs two values: the line index in the low 16 bits and a flag in bit 16.
                // For example, 0x10002 passes index 2 with the flag true.
                model->Select(control, static_cast<size_t>(lParam & 0xFFFF), (lParam >> 16) & 1);
                tb::Refresh();
                return 1;
            case TbDlgFocus:
                model->SetFocus(control);
                return 1;
            case TbDlgCommand:
                return tb::Command(*model, control, lParam);
            default:
                return 0;
        }
    });
}

// A null ui removes the registration, after which X11 refuses to start.
void TbSetDialogUi(const TbDialogUi* ui, void* ctx) {
    tb::Guarded<int>(0, [&] {
        tb::Ui() = ui != nullptr ? tb::DialogUi{*ui, ctx, true} : tb::DialogUi{};
        return 0;
    });
}

const TbDialogTemplate* TbConfigDialogTemplate(void) {
    return &tb::kTemplate;
}

uint16_t TbDialogLineCount(TbWindow dialog, uint16_t control) {
    return tb::Guarded<uint16_t>(0, [&]() -> uint16_t {
        const tb::ConfigDialogModel* model = tb::ModelFor(dialog);
        return model != nullptr ? static_cast<uint16_t>(model->Lines(control).size()) : 0;
    });
}

bool TbDialogLine(TbWindow dialog, uint16_t control, uint16_t line, char* text, uint16_t size) {
    return tb::Guarded<bool>(false, [&] {
        // Emptied first, so a caller that ignores a false result still finds a terminated string.
        if (text != nullptr && size > 0) text[0] = '\0';
        const tb::ConfigDialogModel* model = tb::ModelFor(dialog);
        if (model == nullptr || line >= model->Lines(control).size()) return false;
        return tb::CopyText(model->Lines(control)[line], text, size);
    });
}

bool TbDialogLineSelected(TbWindow dialog, uint16_t control, uint16_t line) {
    return tb::Guarded<bool>(false, [&] {
        const tb::ConfigDialogModel* model = tb::ModelFor(dialog);
        return model != nullptr && model->Selected(control, line);
    });
}

bool TbDialogEnabled(TbWindow dialog, uint16_t control) {
    return tb::Guarded<bool>(false, [&] {
        const tb::ConfigDialogModel* model = tb::ModelFor(dialog);
        return model != nullptr && model->Enabled(control);
    });
}

uint16_t TbDialogFocus(TbWindow dialog) {
    return tb::Guarded<uint16_t>(0, [&]() -> uint16_t {
        const tb::ConfigDialogModel* model = tb::ModelFor(dialog);
        return model != nullptr ? model->Focus() : 0;
    });
}

}  // extern "C"
