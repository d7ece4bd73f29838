/*
 * Expands a recorded stream into a take, asks for trim times, destination and merging, and commits
 * the take to the song. RunRecordResults is the way in and lets only a take with events reach the
 * dialog. The trim times live as text in the two fields; Trim parses them afresh for UpdateOk,
 * which enables Ok, and for OkPressed, which commits and closes the dialog unless the report
 * failed. The merge choice outlives the dialog in a variable of this file.
 */
#include "ui/record/record_results_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "ui/frame/message_box.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

// One value for all dialogs of the process, read when a dialog is built. Cancel and Retry leave it
// as it was.
bool rememberedMerge = false;

inline constexpr uint32_t kMsgNothingWasRecorded = 8127;

QString TimeText(const Song& song, uint32_t ticks) {
    return ToQString(FormatTime(song, static_cast<int32_t>(ticks), true));
}

// The number is the zero-based track index padded to two places, so track 3 starts with a space
// and "3: ".
QString TrackRow(int index, const QString& name) {
    return QString::asprintf("%2d: ", index) + name;
}

}  // namespace

bool CXRecordResults::RememberedMerge() {
    return rememberedMerge;
}
void CXRecordResults::SetRememberedMerge(bool merge) {
    rememberedMerge = merge;
}

CXRecordResults::CXRecordResults(Song& song, RecordedTake take, QWidget* parent)
    : QDialog(parent), song_(song), take_(std::move(take)) {
    setObjectName(QStringLiteral("RECORD"));
    setWindowTitle(QStringLiteral("Record"));

    // Reads take_, because the parameter has already been moved from.
    summary_ = new QLabel(ToQString(TakeSummary(song_, take_)), this);
    summary_->setAlignment(Qt::AlignCenter);

    const TakeTrim trim = TakeTrimDefaults(song_);
    before_ = new QLineEdit(TimeText(song_, trim.before), this);
    after_ = new QLineEdit(TimeText(song_, trim.after), this);
    auto* beforeLabel = new QLabel(QStringLiteral("Trim all Events &Before:"), this);
    beforeLabel->setBuddy(before_);
    auto* afterLabel = new QLabel(QStringLiteral("Trim all Events &After:"), this);
    afterLabel->setBuddy(after_);

    destination_ = new QComboBox(this);
    for (int i = 0; i < song_.trackCount; ++i)
        destination_->addItem(TrackRow(i, FromSongText(song_.tracks[static_cast<size_t>(i)].name)));
    // The extra row's index equals trackCount, so OkPressed can pass the row on as the
    // destination: with 5 tracks, rows 0 to 4 are the tracks and row 5 is the new one. A full song
    // gets no such row.
    if (song_.trackCount < kMaxTracks)
        destination_->addItem(TrackRow(song_.trackCount, QStringLiteral("<New Track>")));
    // A current track beyond the list falls back to the last row.
    destination_->setCurrentIndex(std::min(song_.currentTrack, destination_->count() - 1));
    auto* destinationLabel = new QLabel(QStringLiteral("Destination &Track:"), this);
    destinationLabel->setBuddy(destination_);

    merge_ = new QCheckBox(QStringLiteral("&Merge into Track"), this);
    merge_->setChecked(rememberedMerge);

    retry_ = new QPushButton(QStringLiteral("Retry"), this);
    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    help_ = new QPushButton(QStringLiteral("&Help"), this);
    connect(ok_, &QPushButton::clicked, this, &CXRecordResults::OkPressed);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Ends exec() with 2, apart from Rejected (0) and Accepted (1), without committing anything.
    connect(retry_, &QPushButton::clicked, this, [this] { done(kRetry); });
    // onHelp is looked up at the click, so it may be set after construction, as RunRecordResults
    // does.
    connect(help_, &QPushButton::clicked, this, [this] {
        if (onHelp) onHelp();
    });
    for (QLineEdit* edit : {before_, after_}) {
        // The text is rewritten only once editing ends, not under the user's typing. textChanged
        // comes with each keystroke and also after that rewrite, so Ok follows both.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { TrimEdited(edit); });
        connect(edit, &QLineEdit::textChanged, this, &CXRecordResults::UpdateOk);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(summary_, 0, 0, 1, 2);
    grid->addWidget(beforeLabel, 1, 0);
    grid->addWidget(before_, 1, 1);
    grid->addWidget(afterLabel, 2, 0);
    grid->addWidget(after_, 2, 1);
    grid->addWidget(destinationLabel, 3, 0);
    grid->addWidget(destination_, 3, 1);
    grid->addWidget(merge_, 4, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {retry_, ok_, cancel_, help_}) buttons->addWidget(b);
    grid->addLayout(buttons, 5, 0, 1, 2);
    // The connections react only to later changes, so the first state of Ok is set by hand.
    UpdateOk();
}

// Finds a control by its RecordResultsControl number; an unknown number gives nullptr.
QWidget* CXRecordResults::Control(int id) const {
    switch (id) {
        case kRecSummary:
            return summary_;
        case kRecTrimBefore:
            return before_;
        case kRecTrimAfter:
            return after_;
        case kRecDestination:
            return destination_;
        case kRecMerge:
            return merge_;
        case kRecRetry:
            return retry_;
        case kRecOk:
            return ok_;
        case kRecCancel:
            return cancel_;
        case kRecHelp:
            return help_;
        default:
            return nullptr;
    }
}

TakeTrim CXRecordResults::Trim() const {
    return {ParseTime(song_, before_->text().toStdString(), true),
            ParseTime(song_, after_->text().toStdString(), true)};
}

// Parsing and formatting again brings what was typed into the standard form. Selecting it lets
// further typing replace it.
void CXRecordResults::TrimEdited(QLineEdit* edit) {
    const uint32_t ticks = ParseTime(song_, edit->text().toStdString(), true);
    edit->setText(TimeText(song_, ticks));
    edit->selectAll();
}

void CXRecordResults::UpdateOk() {
    const TakeTrim trim = Trim();
    // Equal times are accepted; only a start later than the end disables Ok.
    ok_->setEnabled(trim.before <= trim.after);
}

void CXRecordResults::OkPressed() {
    const TakeTrim trim = Trim();
    // Tests the very values that go to CommitTake, so a reversed range does not get there even if
    // this is called while Ok is disabled.
    if (trim.before > trim.after) {
        ShowInfo(kMsgTrimTimesInvalid);
        return;
    }
    // Stored before the commit, so the choice is remembered even when the commit fails.
    rememberedMerge = merge_->isChecked();
    report_ = CommitTake(song_, take_, {trim, destination_->currentIndex(), merge_->isChecked()});
    // A commit the memory refused leaves the take here, to be tried again or cancelled.
    if (!report_.Failed()) accept();
}

bool RunRecordResults(Song& song, std::vector<uint8_t> stream, QWidget* parent,
                      const std::function<void()>& onHelp) {
    std::optional<RecordedTake> take = ExpandTake(song, std::move(stream));
    // Without a take there is nothing to ask about, and false means no new recording.
    if (!take) return false;
    if (take->Empty()) {
        ShowInfo(kMsgNothingWasRecorded);
        return false;
    }
    // The dialog owns the take from here on, so Cancel and Retry drop it when the dialog goes out
    // of scope.
    CXRecordResults dialog(song, std::move(*take), parent);
    dialog.onHelp = onHelp;
    // Accepted and Rejected both give false; only Retry asks the caller to record again.
    return dialog.exec() == CXRecordResults::kRetry;
}

}  // namespace cx::ui
