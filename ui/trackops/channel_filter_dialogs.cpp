/*
 * Three dialogs that collect the settings of track operations without touching any events
 * themselves. Each fills its fields from the parameters it is given, judges in Acceptable whether
 * the entries can be used, and hands them back through Values. The two channel dialogs share one
 * range check. In the event filter, the check boxes also decide which extra fields are enabled and
 * which of them can block acceptance.
 */
#include "ui/trackops/channel_filter_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <optional>
#include <string>

#include "song/musical_time.h"
#include "ui/controls/spin_button.h"
#include "ui/trackops/op_dialog.h"

namespace cx::ui {

namespace {

// Both channel dialogs take a range of channels that must not run backwards.
bool ChannelsInOrder(const SpinField& from, const SpinField& through) {
    // Both fields must be readable before their values are compared. A single channel is a valid
    // range: 5 through 5 passes, 5 through 4 does not.
    return from.Readable() && through.Readable() && through.Value() >= from.Value();
}

}  // namespace

// ---- Change Channel

CXChangeChannelDialog::CXChangeChannelDialog(const ChannelChoice& p, OperationRegion region,
                                             QWidget* parent)
    : CXRegionDialog(QStringLiteral("ChangeChannel"), QStringLiteral("Track Change Channel"),
                     region, parent) {
    newChannel_ = AddSpin(QStringLiteral("&Set the channel to:"), kChannelRange, p.newChannel, 0);
    from_ = AddSpin(QStringLiteral("&For events on channel:"), kChannelRange, p.from, 1);
    through_ = AddSpin(QStringLiteral("&Through channel:"), kChannelRange, p.through, 2);
    Finish();
}

bool CXChangeChannelDialog::Acceptable() const {
    return ChannelsInOrder(from_, through_);
}

ChannelChoice CXChangeChannelDialog::Values() const {
    // The braces fill ChannelChoice by position, so this order must match its members: new
    // channel, first, last.
    return {newChannel_.Value(), from_.Value(), through_.Value()};
}

// ---- Filter Channel

CXFilterChannelDialog::CXFilterChannelDialog(const ChannelChoice& p, OperationRegion region,
                                             QWidget* parent)
    : CXRegionDialog(QStringLiteral("FilterChannel"), QStringLiteral("Track Filter Channel"),
                     region, parent),
      given_(p) {
    from_ = AddSpin(QStringLiteral("&Delete all events on channel:"), kChannelRange, p.from, 0);
    through_ = AddSpin(QStringLiteral("&Through to channel:"), kChannelRange, p.through, 1);
    Finish();
}

bool CXFilterChannelDialog::Acceptable() const {
    return ChannelsInOrder(from_, through_);
}

ChannelChoice CXFilterChannelDialog::Values() const {
    // Starting from the given parameters carries newChannel through unchanged, since this dialog
    // has no field for it.
    ChannelChoice p = given_;
    p.from = from_.Value();
    p.through = through_.Value();
    return p;
}

// ---- Filter Events

CXFilterEventsDialog::CXFilterEventsDialog(const Song& song, const FilterEventsParams& p,
                                           OperationRegion region, QWidget* parent)
    : CXRegionDialog(QStringLiteral("FilterEvents"), QStringLiteral("Track Filter Events"), region,
                     parent),
      song_(song) {
    auto* group = new QGroupBox(QStringLiteral("Select the types of events to be deleted:"), this);
    auto* grid = new QGridLayout(group);
    Body()->addWidget(group, 0, 0);
    // Two columns of six, with the note and controller fields beside their boxes.
    for (size_t i = 0; i < kFilterTypes.size(); ++i) {
        const FilterTypeInfo& info = kFilterTypes[i];
        boxes_[i] = new QCheckBox(QString::fromLatin1(info.text), group);
        boxes_[i]->setChecked((p.types & info.bit) != 0);
        // Entry 7 lands in row 1, column 2. The note and controller fields below are placed in
        // rows 0 and 1, so moving their entries in kFilterTypes would separate them from their
        // boxes.
        const int row = static_cast<int>(i % 6);
        const int column = i < 6 ? 0 : 2;
        grid->addWidget(boxes_[i], row, column);
        // Connected after setChecked, because BoxesChanged uses the note and controller fields,
        // which do not exist yet at this point.
        connect(boxes_[i], &QCheckBox::toggled, this, [this] { BoxesChanged(); });
    }
    // "Key Pressure" and "Control Change" open the second column; their fields stand beside.
    note_ = AddSpin(QString(), {0, 127}, 60, 0, 2, kSpinNoteNames | kSpinBlankAllowed, grid);
    // Connected before the first value is set, so that a notice sent by that step is already
    // answered with a note name.
    connect(note_.spin, &CXSpinButton::Notify, this, [this](int, int code) { NoteNotified(code); });
    if (p.keyPressureNote == kAnyNote)
        note_.spin->MakeBlank();
    else
        note_.SetValue(p.keyPressureNote);
    controller_ = AddSpin(QString(), kControllerRange, 0, 1, 2, kSpinMayBeBlank, grid);
    if (p.controller == kAnyController)
        controller_.spin->MakeBlank();
    else
        controller_.SetValue(p.controller);
    connect(note_.edit, &QLineEdit::textChanged, this, &CXFilterEventsDialog::UpdateOk);
    Finish();
    // The starting check marks were set without a signal, so the fields' enabled state has to be
    // brought in line once here.
    BoxesChanged();
}

// Gives null for a type that is not in kFilterTypes. Callers here use the result unchecked, so the
// key pressure and control entries must stay in that table.
QCheckBox* CXFilterEventsDialog::Box(FilterType type) const {
    for (size_t i = 0; i < kFilterTypes.size(); ++i)
        if (kFilterTypes[i].bit == type) return boxes_[i];
    return nullptr;
}

void CXFilterEventsDialog::BoxesChanged() {
    note_.SetEnabled(Box(kFilterKeyPressure)->isChecked());
    controller_.SetEnabled(Box(kFilterControl)->isChecked());
    UpdateOk();
}

void CXFilterEventsDialog::NoteNotified(int code) {
    if (code == SpinParseText) {
        // The key is parsed with the song's own note naming. When the text cannot be read, the 0
        // is just a filler beside the false reply.
        const std::optional<int> key = ReadKey(song_, note_.edit->text());
        note_.spin->ParseReply(key.has_value(), key.value_or(0));
    } else if (code == SpinWriteText) {
        const QString text = QString::fromStdString(FormatKey(song_, note_.spin->Value()));
        // Equal text is not written again, since setText would move the cursor to the end and drop
        // the undo history.
        if (note_.edit->text() != text) note_.edit->setText(text);
    }
}

bool CXFilterEventsDialog::NoteReadable() const {
    const QString text = note_.edit->text().trimmed();
    // A blank field passes because it stands for any note.
    return text.isEmpty() || ReadKey(song_, text).has_value();
}

bool CXFilterEventsDialog::Acceptable() const {
    bool any = false;
    // With no type checked there is nothing to delete, so the dialog cannot be accepted.
    for (QCheckBox* box : boxes_) any = any || box->isChecked();
    if (!any) return false;
    // A note name that cannot be read keeps OK disabled while it counts.
    if (Box(kFilterKeyPressure)->isChecked() && !NoteReadable()) return false;
    // As with the note, a blank controller means any, and unreadable text matters only while its
    // box is checked.
    if (Box(kFilterControl)->isChecked() && !controller_.edit->text().trimmed().isEmpty() &&
        !controller_.Readable())
        return false;
    return true;
}

FilterEventsParams CXFilterEventsDialog::Values() const {
    FilterEventsParams p;
    for (size_t i = 0; i < kFilterTypes.size(); ++i)
        if (boxes_[i]->isChecked()) p.types = static_cast<uint16_t>(p.types | kFilterTypes[i].bit);
    // Blank turns back into the any value, mirroring the constructor. Both fields are read even
    // when their boxes are unchecked; the bits in types tell which kinds were chosen.
    p.keyPressureNote = note_.edit->text().trimmed().isEmpty() ? kAnyNote : note_.Value();
    p.controller =
        controller_.edit->text().trimmed().isEmpty() ? kAnyController : controller_.Value();
    return p;
}

}  // namespace cx::ui
