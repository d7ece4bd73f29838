#pragma once
// "Record": what the user does with a take once the recording stopped. The take is trimmed to
// the times before and after, goes into an existing track or a new one, and is merged or
// replaces what the destination had between the trim times. Retry drops it and records the
// same passage again.

#include <QDialog>
#include <functional>

#include "trackops/commit_take.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cx {
struct Song;
}

namespace cx::ui {

// The dialog's controls.
enum RecordResultsControl : int {
    kRecSummary = 1040,
    kRecTrimBefore = 1050,
    kRecTrimAfter = 1051,
    kRecDestination = 1070,
    kRecMerge = 1010,
    kRecRetry = 4,
    kRecOk = 1,
    kRecCancel = 2,
    kRecHelp = 999,
};

class CXRecordResults : public QDialog {
    Q_OBJECT

  public:
    // The dialog's answer besides Accepted (committed) and Rejected (dropped).
    static constexpr int kRetry = 2;

    // The take must hold events. Opens on the current track and the last merge choice.
    CXRecordResults(Song& song, RecordedTake take, QWidget* parent = nullptr);

    // The "&Merge into Track" choice of the last commit, for as long as the program runs.
    static bool RememberedMerge();
    static void SetRememberedMerge(bool merge);

    QWidget* Control(int id) const;
    // What the last Ok committed; empty before.
    const OpReport& Report() const { return report_; }

    std::function<void()> onHelp;

  private:
    void TrimEdited(QLineEdit* edit);
    void UpdateOk();
    void OkPressed();
    TakeTrim Trim() const;

    Song& song_;
    RecordedTake take_;
    OpReport report_;
    QLabel* summary_ = nullptr;
    QLineEdit* before_ = nullptr;
    QLineEdit* after_ = nullptr;
    QComboBox* destination_ = nullptr;
    QCheckBox* merge_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* help_ = nullptr;
};

// After a recording: decodes the take and, when it holds events, runs the dialog on it;
// otherwise shows "Nothing was recorded.". True when the user asked to record again.
bool RunRecordResults(Song& song, std::vector<uint8_t> stream, QWidget* parent,
                      const std::function<void()>& onHelp);

}  // namespace cx::ui
