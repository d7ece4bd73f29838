#pragma once
// The dialogs of Track Select, Track Adjustments and Track Information, and the Paste dialog
// of the event editors' selections.

#include <array>
#include <string>

#include "trackops/section_commands.h"
#include "trackops/track_overview.h"
#include "ui/trackops/op_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace cx::ui {

// Stays open: "Apply" selects, "Done" closes.
class CXTrackSelectDialog : public OpDialog {
    Q_OBJECT
  public:
    CXTrackSelectDialog(Song& song, const TrackSelectParams& remembered, QWidget* parent = nullptr);
    TrackSelectParams Params() const;
    // Selects by the fields and ticks "&Add to existing selections".
    void Apply();

    QComboBox* type = nullptr;
    QLineEdit* fromTime = nullptr;
    QLineEdit* toTime = nullptr;
    CXSpinButton* lowChannel = nullptr;
    CXSpinButton* highChannel = nullptr;
    CXSpinButton* low = nullptr;
    CXSpinButton* high = nullptr;
    QLineEdit* lowLength = nullptr;
    QLineEdit* highLength = nullptr;
    CXSpinButton* low2 = nullptr;
    CXSpinButton* high2 = nullptr;
    QCheckBox* add = nullptr;
    QPushButton* apply = nullptr;

  private:
    void TypeChosen(bool reset);
    uint32_t LengthOf(QLineEdit* field) const;
    Song& selecting_;  // the song whose current track is selected in
};

class CXAdjustmentsDialog : public OpDialog {
    Q_OBJECT
  public:
    CXAdjustmentsDialog(const Song& song, const TrackAdjustments& shown, QWidget* parent = nullptr);
    TrackAdjustments Values() const;
    bool Permanent() const { return permanent_; }

    CXSpinButton* velocity = nullptr;
    CXSpinButton* transpose = nullptr;
    QLineEdit* delay = nullptr;
    CXSpinButton* loops = nullptr;
    QPushButton* permanentButton = nullptr;

  private:
    bool permanent_ = false;
};

class CXTrackInfoDialog : public QDialog {
    Q_OBJECT
  public:
    CXTrackInfoDialog(int track, const std::array<std::string, 6>& lines,
                      QWidget* parent = nullptr);
    std::array<QLabel*, 6> lines{};
    std::function<void()> onHelp;
};

class CXPasteDialog : public OpDialog {
    Q_OBJECT
  public:
    // The check box is offered on a track whose channel the user or its events fixed.
    CXPasteDialog(const Song& song, bool useTrackChannel, QWidget* parent = nullptr);
    PasteSelectionParams Params() const;

    QLineEdit* start = nullptr;
    QCheckBox* channel = nullptr;
};

}  // namespace cx::ui
