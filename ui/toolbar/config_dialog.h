#pragma once
// The engine's configuration dialog MIDICONFIGURE on the desktop. The engine keeps what the
// dialog holds and its rules (which devices are ports, what is selected, which buttons work,
// where the focus is); this is only its face: a Qt dialog laid out from the engine's template,
// that reports every action of the user to the engine and shows the engine's state again after
// every change the engine announces.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>

#include "engine/include/tonebus.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace cx {
class EngineApi;
}

namespace cx::ui {

class EngineConfigDialog : public QDialog {
    Q_OBJECT

  public:
    EngineConfigDialog(const EngineApi& engine, TbWindow dialog, QWidget* parent);
    ~EngineConfigDialog() override;

    // The engine changed what the dialog holds: it is read again once the current event has
    // been handled, so that no control is rebuilt inside its own signal.
    void ScheduleReread();
    void Reread();
    // The engine ended the dialog (Ok with devices that opened, or Cancel).
    void EngineClosed();
    bool Closed() const { return closed_; }

    QListWidget* List(uint16_t id) const;
    QComboBox* DropDown(uint16_t id) const;
    QPushButton* Button(uint16_t id) const;

    // Esc and the window's close box are the Cancel button.
    void reject() override;

  private:
    void Build();
    void ListSelectionChanged(uint16_t id);
    void ListDoubleClicked(uint16_t id, int line);
    void Clicked(uint16_t id);
    void FocusMoved(QWidget* now);
    intptr_t Tell(uint16_t message, uintptr_t wParam, intptr_t lParam);

    const EngineApi& engine_;
    TbWindow dialog_;
    std::map<uint16_t, QWidget*> controls_;
    bool rereading_ = false;
    bool rereadPending_ = false;
    bool closed_ = false;
};

// Registers the dialog with the engine for the object's life: RunConfigDialog then shows it
// modally over the active window.
class EngineDialogHost {
  public:
    explicit EngineDialogHost(const EngineApi& engine);
    ~EngineDialogHost();
    EngineDialogHost(const EngineDialogHost&) = delete;
    EngineDialogHost& operator=(const EngineDialogHost&) = delete;

    // Told, from the dialog's own event loop, each time the dialog has opened (the tests work
    // it from here).
    std::function<void(EngineConfigDialog&)> onShown;
    EngineConfigDialog* Open() const { return open_; }

  private:
    static void Run(void* ctx, TbWindow dialog);
    static void Refresh(void* ctx, TbWindow dialog);
    static void Close(void* ctx, TbWindow dialog);

    const EngineApi& engine_;
    EngineConfigDialog* open_ = nullptr;
};

}  // namespace cx::ui
