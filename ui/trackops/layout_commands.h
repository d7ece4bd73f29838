#pragma once
// The Track menu commands without a Region field: Split, Merge, Replicate, Clear Section,
// Controller Fill, Select, Adjustments and Information. Each shows its dialog on the values
// kept from the last use and runs its operation; Replicate follows the region the region
// dialogs keep, and Controller Fill shares their controller number and Transform's kind.

#include <QDialog>
#include <QObject>
#include <functional>

#include "trackops/track_overview.h"
#include "trackops/track_structure.h"

namespace cx::ui {

class CXFrame;

class LayoutCommands final : public QObject {
    Q_OBJECT

  public:
    explicit LayoutCommands(CXFrame& frame);

    SplitKind splitKind = SplitKind::Channel;
    int splitNote = 60;
    int replicateCopies = 1;
    FillRamp fill;
    TrackSelectParams select;
    // Shows a dialog; true when it was confirmed. The tests fill the fields instead.
    std::function<bool(QDialog& dialog)> runDialog;

  private:
    void Attach();
    bool Confirmed(QDialog& dialog);
    void Split();
    void Merge();
    void Replicate();
    void ClearSection();
    void ControllerFill();
    void Select();
    void Adjustments();
    void Information();

    CXFrame& frame_;
    bool fillOpened_ = false;
    bool selectOpened_ = false;
};

// Attached once the editor windows exist, beside the region commands.
LayoutCommands& AttachLayoutCommands(CXFrame& frame);

}  // namespace cx::ui
