#pragma once
// The dialogs of Transpose ("Track Transpose") and Transform ("Track Transform"). Each opens on
// the values it is given and reads them back from its fields.

#include <array>

#include "trackops/value_ops.h"
#include "ui/trackops/region_dialog.h"

class QComboBox;
class QLabel;
class QRadioButton;

namespace cx {
struct Song;
}

namespace cx::ui {

class CXTransposeDialog final : public CXRegionDialog {
    Q_OBJECT

  public:
    CXTransposeDialog(const TransposeParams& p, OperationRegion region, QWidget* parent = nullptr);
    TransposeParams Values() const;

    QRadioButton* SemitonesMode() const { return bySemitones_; }
    QRadioButton* KeyMode() const { return inKey_; }
    const SpinField& Semitones() const { return semitones_; }
    QComboBox* Key() const { return key_; }
    const SpinField& Tones() const { return tones_; }

  private:
    bool Acceptable() const override;
    void ModeChosen();

    QRadioButton* bySemitones_ = nullptr;
    QRadioButton* inKey_ = nullptr;
    SpinField semitones_;
    QComboBox* key_ = nullptr;
    SpinField tones_;
    std::array<QLabel*, 2> keyLabels_{};
};

class CXTransformDialog final : public CXRegionDialog {
    Q_OBJECT

  public:
    // The amount is read and shown in the form of the kind, for `song`'s timebase and time
    // signature.
    CXTransformDialog(const Song& song, const TransformParams& p, OperationRegion region,
                      QWidget* parent = nullptr);
    TransformParams Values() const;

    QComboBox* Kind() const { return kind_; }
    QComboBox* Controller() const { return controller_; }
    QLabel* ControllerLabel() const { return controllerLabel_; }
    const SpinField& Amount() const { return amount_; }
    const SpinField& Multiplier() const { return multiplier_; }
    const SpinField& Divisor() const { return divisor_; }

  private:
    bool Acceptable() const override;
    TransformKind CurrentKind() const;
    void KindChosen();
    void AmountNotified(int code);

    const Song& song_;
    QComboBox* kind_ = nullptr;
    QComboBox* controller_ = nullptr;
    QLabel* controllerLabel_ = nullptr;
    SpinField amount_;
    SpinField multiplier_;
    SpinField divisor_;
};

}  // namespace cx::ui
