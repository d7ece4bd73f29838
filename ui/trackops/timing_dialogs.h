#pragma once
// The dialogs of Quantize ("Track Quantize"), Swing ("Track Swing") and Humanize ("Track
// Humanize"). Each opens on the values it is given and reads them back from its fields.

#include <cstdint>

#include "trackops/timing_ops.h"
#include "ui/trackops/region_dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;

namespace cx::ui {

// The note-value list beside a ticks field: choosing an entry sets the ticks, and the ticks
// select the entry of the same length, or none.
class NoteValueLink : public QObject {
    Q_OBJECT

  public:
    NoteValueLink(QComboBox* list, const SpinField& ticks, uint16_t timebase);

  private:
    void TicksChanged();

    QComboBox* list_;
    SpinField ticks_;
    uint16_t timebase_;
    bool following_ = false;
};

class CXQuantizeDialog final : public CXRegionDialog {
    Q_OBJECT

  public:
    CXQuantizeDialog(uint16_t timebase, const QuantizeParams& p, OperationRegion region,
                     QWidget* parent = nullptr);
    QuantizeParams Values() const;

    QComboBox* NoteList() const { return notes_; }
    const SpinField& Ticks() const { return ticks_; }
    const SpinField& Accuracy() const { return accuracy_; }
    QButtonGroup* Lengths() const { return lengths_; }

  private:
    QComboBox* notes_ = nullptr;
    SpinField ticks_;
    SpinField accuracy_;
    QButtonGroup* lengths_ = nullptr;
};

class CXSwingDialog final : public CXRegionDialog {
    Q_OBJECT

  public:
    CXSwingDialog(uint16_t timebase, const SwingParams& p, OperationRegion region,
                  QWidget* parent = nullptr);
    SwingParams Values() const;

    const SpinField& Percentage() const { return percentage_; }
    QComboBox* NoteList() const { return notes_; }
    const SpinField& Ticks() const { return ticks_; }
    QCheckBox* Durations() const { return durations_; }

  private:
    SpinField percentage_;
    QComboBox* notes_ = nullptr;
    SpinField ticks_;
    QCheckBox* durations_ = nullptr;
};

class CXHumanizeDialog final : public CXRegionDialog {
    Q_OBJECT

  public:
    CXHumanizeDialog(uint16_t timebase, const HumanizeParams& p, OperationRegion region,
                     QWidget* parent = nullptr);
    HumanizeParams Values() const;

    const SpinField& StartTime() const { return start_; }
    const SpinField& Velocity() const { return velocity_; }
    const SpinField& Length() const { return length_; }

  private:
    SpinField start_;
    SpinField velocity_;
    SpinField length_;
};

}  // namespace cx::ui
