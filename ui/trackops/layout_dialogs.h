/*
 * Declares dialogs that a caller builds, runs and, once accepted, asks for their values through
 * the getters. The public pointers are the live input widgets, created in the constructors and
 * owned by Qt's parent chain, so code outside can fill them as a user would.
 */
#pragma once
// The dialogs of Split, Merge, Replicate, Clear Section and Controller Fill.

#include <vector>

#include "trackops/track_structure.h"
#include "ui/trackops/op_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QRadioButton;

namespace cx::ui {

class CXSplitDialog : public OpDialog {
    Q_OBJECT
  public:
    CXSplitDialog(const Song& song, int track, SplitKind kind, int note, QWidget* parent = nullptr);
    SplitKind Kind() const;
    // The last key that could be read, not a fresh parse of the field.
    int Note() const { return note_; }

    // Indexed by SplitKind; the last entry controls noteField.
    std::vector<QRadioButton*> by;
    QLineEdit* noteField = nullptr;

  private:
    void ReadNote();
    int note_;
};

class CXMergeDialog : public OpDialog {
    Q_OBJECT
  public:
    CXMergeDialog(const Song& song, QWidget* parent = nullptr);
    // Track indices in ascending order, whatever order they were clicked in.
    std::vector<int> Sources() const;
    int Destination() const;  // may be the slot after the last track
    bool DeleteSources() const;

    QListWidget* sources = nullptr;
    QListWidget* into = nullptr;
    QCheckBox* deleteBox = nullptr;
};

class CXReplicateDialog : public OpDialog {
    Q_OBJECT
  public:
    CXReplicateDialog(const Song& song, int copies, QWidget* parent = nullptr);
    // Parses the time fields at the time of the call.
    ReplicateParams Params() const;

    QLineEdit* from = nullptr;
    QLineEdit* to = nullptr;
    QLineEdit* start = nullptr;
    CXSpinButton* copies = nullptr;
};

class CXClearSectionDialog : public OpDialog {
    Q_OBJECT
  public:
    explicit CXClearSectionDialog(const Song& song, QWidget* parent = nullptr);
    // Ticks parsed from the text on each call, so the OK check and the caller read the same field.
    uint32_t From() const { return TimeOf(from); }
    uint32_t To() const { return TimeOf(to); }

    QLineEdit* from = nullptr;
    QLineEdit* to = nullptr;
};

class CXControllerFillDialog : public OpDialog {
    Q_OBJECT
  public:
    // Opens with the remembered kind and number; channel and times are taken again.
    CXControllerFillDialog(const Song& song, int track, const FillRamp& remembered,
                           QWidget* parent = nullptr);
    // The channel is returned as shown, from 1 to 16, and a blank count as 0.
    FillRamp Params() const;

    QComboBox* kind = nullptr;
    CXSpinButton* channel = nullptr;
    CXSpinButton* number = nullptr;
    QLineEdit* startTime = nullptr;
    QLineEdit* endTime = nullptr;
    CXSpinButton* startValue = nullptr;
    CXSpinButton* endValue = nullptr;
    CXSpinButton* count = nullptr;

  private:
    // True when the user picks a kind, false while opening.
    void KindChosen(bool resetValues);
    int track_;
};

}  // namespace cx::ui
