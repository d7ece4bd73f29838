#pragma once
// `Step Record`: the window of step recording. It holds the step size (a note type, dotted or
// triplet, or a typed number of ticks), the note length as a percentage of the step, the start
// time with Forward and Back, Auto Advance, and the Record button that starts and stops.

#include <memory>

#include "transport/step_record.h"
#include "ui/frame/mdi_child.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace cx::ui {

class CXFrame;
class CXSpinButton;

enum StepRecordControl : int {
    kStepNoteType = 1013,
    kStepTyped = 1014,
    kStepDotted = 1126,
    kStepTriplet = 1127,
    kStepLengths = 1015,
    kStepPercentSpin = 1134,
    kStepPercent = 1135,
    kStepAutoAdvance = 1016,
    kStepStartSpin = 1065,
    kStepStart = 1066,
    kStepForward = 1017,
    kStepBack = 1018,
    kStepRecord = 1019,
};

class CXStepRecord final : public CXMdiChild, public StepRecordView {
    Q_OBJECT

  public:
    CXStepRecord(CXFrame& frame, const ChildSpec& spec);
    ~CXStepRecord() override;

    StepRecorder& Recorder() { return *recorder_; }
    // The keys of [Step Record Lengths] with their percentages, for the "Length:" list.
    void SetLengths(const std::vector<std::pair<std::string, std::string>>& entries);
    QWidget* Control(int id) const;
    void Receive(const SongChange& change) override;

    // What the recorder shows.
    void ShowStartTime(uint32_t ticks) override;
    void ShowRecording(bool on) override;

  private:
    // The recorder follows the toolbar's transport, which comes and goes with the engine.
    void AttachToTransport();
    void NoteTypeChosen();
    void TypedEdited();
    void FactorToggled();
    void PercentChanged();
    void LengthChosen();
    void StartEdited();
    void StartScrolled(int code);
    void ShowStep();

    CXFrame& frame_;
    std::unique_ptr<StepRecorder> recorder_;
    QComboBox* noteType_ = nullptr;
    QLineEdit* typed_ = nullptr;
    QCheckBox* dotted_ = nullptr;
    QCheckBox* triplet_ = nullptr;
    QComboBox* lengths_ = nullptr;
    QLineEdit* percent_ = nullptr;
    CXSpinButton* percentSpin_ = nullptr;
    QCheckBox* autoAdvance_ = nullptr;
    QLineEdit* start_ = nullptr;
    CXSpinButton* startSpin_ = nullptr;
    QPushButton* forward_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* record_ = nullptr;
};

CXMdiChild* MakeStepRecord(CXFrame& frame, const ChildSpec& spec);

}  // namespace cx::ui
