#pragma once
// The Track menu commands whose dialogs have a "&Region:" field: Quantize, Swing, Humanize,
// Transpose, Transform, Change Channel, Filter Channel and Filter Events. Each shows its dialog
// on the values kept from the last use, keeps what OK confirms and runs the operation on the
// tracks selected in the Track List; the operation commits each changed track, which tells
// the windows through the frame.

#include <QObject>
#include <functional>

#include "trackops/kept_parameters.h"
#include "trackops/timing_ops.h"

namespace cx::ui {

class CXFrame;
class CXRegionDialog;

class RegionCommands final : public QObject {
    Q_OBJECT

  public:
    // Belongs to the frame and hands its commands to the frame's router.
    explicit RegionCommands(CXFrame& frame);

    KeptParameters parameters;
    // Humanize's numbers, starting from 1 with the program.
    HumanizeRandom random;
    // Shows a dialog; true when it was confirmed with OK. The tests fill the fields instead.
    std::function<bool(CXRegionDialog& dialog)> runDialog;

  private:
    void Attach();
    bool Confirmed(CXRegionDialog& dialog);
    void Quantize();
    void Swing();
    void Humanize();
    void Transpose();
    void Transform();
    void ChangeChannel();
    void FilterChannel();
    void FilterEvents();

    CXFrame& frame_;
};

// The commands of the frame's song, attached once the editor windows exist.
RegionCommands& AttachRegionCommands(CXFrame& frame);

}  // namespace cx::ui
