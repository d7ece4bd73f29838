/*
 * Builds five dialogs from Qt widgets and reads their state back. The constructors turn the given
 * values into checked buttons, list rows and spin values, and finish by handing their layout to
 * Finish(). The const getters compute their results from the widgets on each call, so no second
 * copy of the values has to be kept in step. SongKeyDialog differs: it writes the scale into the
 * song as soon as it is clicked and restores it in reject().
 */
#include "ui/options/song_settings_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include "song/song.h"
#include "trackops/timebase.h"
#include "trackops/value_ops.h"
#include "ui/controls/spin_button.h"

namespace cx::ui {

namespace {

// Gives the buttons ids 0, 1, 2 in the order of the texts, so checkedId() is the position of the
// choice. The group is exclusive by Qt's default. `owner` owns group and buttons, but the caller
// must still put `row` into a layout.
QButtonGroup* RadioRow(QWidget* owner, QHBoxLayout* row, std::initializer_list<QString> texts) {
    auto* group = new QButtonGroup(owner);
    int id = 0;
    for (const QString& text : texts) {
        auto* button = new QRadioButton(text, owner);
        group->addButton(button, id++);
        row->addWidget(button);
    }
    return group;
}

}  // namespace

// ---- Preferences

PreferencesDialog::PreferencesDialog(const PreferenceFields& f, QWidget* parent)
    : OptionDialog("Preferences", QStringLiteral("Options Preferences"), parent) {
    auto* grid = new QGridLayout;
    auto* radios = new QHBoxLayout;
    patchBase_ = RadioRow(this, radios, {QStringLiteral("0"), QStringLiteral("1")});
    // Every value other than 0 checks the "1" button, so a stored 5 would be shown, and read back
    // by Fields(), as 1.
    patchBase_->button(f.patchBase == 0 ? 0 : 1)->setChecked(true);
    auto* patchLabel = new QLabel(QStringLiteral("&Patches start at:"), this);
    patchLabel->setBuddy(patchBase_->button(0));
    grid->addWidget(patchLabel, 0, 0);
    grid->addLayout(radios, 0, 1);

    middleC_ = MakeSpin(101, kMiddleCShownRange.min, kMiddleCShownRange.max, f.middleCShown);
    AddRow(grid, 1, QStringLiteral("&Middle C Octave:"), middleC_.edit, middleC_.spin);
    velocity_ = MakeSpin(102, kVelocityScaleRange.min, kVelocityScaleRange.max, f.velocityScale);
    AddRow(grid, 2, QStringLiteral("&Velocity Scale:"), velocity_.edit, velocity_.spin);

    timeFormat_ = new QComboBox(this);
    for (const char* sample : kTimeFormatSamples) timeFormat_->addItem(QString::fromLatin1(sample));
    // Clamped because Qt takes an index outside the list as no choice at all, and Fields() would
    // then return -1.
    timeFormat_->setCurrentIndex(kTimeFormatRange.Clamp(f.timeFormat));
    AddRow(grid, 3, QStringLiteral("&Time Format:"), timeFormat_);

    encoding_ = new QComboBox(this);
    for (const char* name : kTextEncodingNames) encoding_->addItem(QString::fromLatin1(name));
    // Needs the clamp for the same reason as the time format.
    encoding_->setCurrentIndex(kTextEncodingRange.Clamp(f.textEncoding));
    AddRow(grid, 4, QStringLiteral("Song t&ext encoding:"), encoding_);
    Finish(grid);
}

PreferenceFields PreferencesDialog::Fields() const {
    PreferenceFields f;
    f.patchBase = patchBase_->checkedId() == 0 ? 0 : 1;
    f.middleCShown = middleC_.Value();
    f.velocityScale = velocity_.Value();
    f.timeFormat = timeFormat_->currentIndex();
    f.textEncoding = encoding_->currentIndex();
    return f;
}

// ---- Note Colours

NoteColoursDialog::NoteColoursDialog(const std::array<Rgb, 4>& colours, QWidget* parent)
    : OptionDialog("NoteColour", QStringLiteral("Note Colours"), parent) {
    auto* column = new QVBoxLayout;
    const std::array<QString, 2> groups = {QStringLiteral("Normal Notes:"),
                                           QStringLiteral("Accidentals:")};
    const std::array<QString, 3> parts = {QStringLiteral("Red:"), QStringLiteral("Green:"),
                                          QStringLiteral("Blue:")};
    for (int g = 0; g < 2; ++g) {
        auto* box = new QGroupBox(groups[static_cast<size_t>(g)], this);
        auto* grid = new QGridLayout(box);
        for (int loud = 0; loud < 2; ++loud) {
            // Maps group and loudness to the order of `colours`: accidentals (1) and loud (1) give
            // 1 * 2 + 1 = 3, the last entry.
            const int row = g * 2 + loud;
            grid->addWidget(
                new QLabel(loud ? QStringLiteral("Loud:") : QStringLiteral("Soft:"), box), loud, 0);
            const Rgb& c = colours[static_cast<size_t>(row)];
            const std::array<int, 3> values = {c.red, c.green, c.blue};
            for (int k = 0; k < 3; ++k) {
                // A reference into fields_, so the assignment below fills the member that
                // Colours() reads later.
                SpinField& field = fields_[static_cast<size_t>(row)][static_cast<size_t>(k)];
                // Gives each of the twelve fields its own id, from 200 to 211: row 2 with green (k
                // = 1) gets 200 + 6 + 1 = 207.
                field = MakeSpin(200 + row * 3 + k, kColourRange.min, kColourRange.max,
                                 values[static_cast<size_t>(k)]);
                auto* label = new QLabel(parts[static_cast<size_t>(k)], box);
                label->setBuddy(field.edit);
                // Each component takes three grid columns after the Soft/Loud label in column 0;
                // green, for instance, uses 4, 5 and 6.
                grid->addWidget(label, loud, 1 + k * 3);
                grid->addWidget(field.edit, loud, 2 + k * 3);
                grid->addWidget(field.spin, loud, 3 + k * 3);
            }
        }
        column->addWidget(box);
    }
    Finish(column);
}

std::array<Rgb, 4> NoteColoursDialog::Colours() const {
    std::array<Rgb, 4> out;
    // Rows and components are read in the order the constructor filled them, so unchanged fields
    // return the colours passed in.
    for (size_t row = 0; row < 4; ++row)
        out[row] = {fields_[row][0].Value(), fields_[row][1].Value(), fields_[row][2].Value()};
    return out;
}

// ---- Song Key

SongKeyDialog::SongKeyDialog(Song& song, QWidget* parent)
    : OptionDialog("SongKey", QStringLiteral("Song Key"), parent),
      song_(song),
      oldMinor_(song.minorKey) {
    auto* grid = new QGridLayout;
    keys_ = new QListWidget(this);
    for (const char* key : kSongKeyTexts) keys_->addItem(QString::fromLatin1(key));
    // A key above 14 has no line in the list. No row is set then, and Key() returns nothing until
    // one becomes current.
    if (song.songKey <= 14) keys_->setCurrentRow(song.songKey);
    auto* label = new QLabel(QStringLiteral("&Song Key:"), this);
    label->setBuddy(keys_);
    grid->addWidget(label, 0, 0);
    grid->addWidget(keys_, 1, 0, 1, 2);
    auto* radios = new QHBoxLayout;
    radios->addWidget(new QLabel(QStringLiteral("Scale:"), this));
    scale_ = RadioRow(this, radios, {QStringLiteral("&Major"), QStringLiteral("Mi&nor")});
    scale_->button(song.minorKey ? 1 : 0)->setChecked(true);
    grid->addLayout(radios, 2, 0, 1, 2);
    // idClicked comes from clicks and not from setChecked(), so showing the initial scale does not
    // write to the song.
    connect(scale_, &QButtonGroup::idClicked, this,
            [this](int id) { song_.minorKey = id == 1 ? 1 : 0; });
    Finish(grid);
}

std::optional<int> SongKeyDialog::Key() const {
    const int row = keys_->currentRow();
    // Qt reports -1 when no row is current; passing that on as a key would give the caller a
    // number outside the list.
    if (row < 0) return std::nullopt;
    return row;
}

int SongKeyDialog::Minor() const {
    return scale_->checkedId() == 1 ? 1 : 0;
}

// Esc and the title bar's close button also end in reject(), so they restore the scale too.
void SongKeyDialog::reject() {
    song_.minorKey = oldMinor_;
    OptionDialog::reject();
}

// ---- Timebase

TimebaseDialog::TimebaseDialog(uint16_t current, QWidget* parent)
    : OptionDialog("TimeBase", QStringLiteral("Song Time Base"), parent) {
    auto* grid = new QGridLayout;
    list_ = new QComboBox(this);
    // The entries keep the order of kTimebases, because Chosen() uses the row as an index into
    // that array.
    for (const uint16_t t : kTimebases) list_->addItem(QString::number(t));
    list_->setCurrentIndex(TimebaseIndex(current));
    AddRow(grid, 0, QStringLiteral("&Ticks per Beat:"), list_);
    // Shows the value the dialog was opened with and does not follow the list.
    grid->addWidget(new QLabel(QStringLiteral("Current timebase: %1").arg(current), this), 1, 0, 1,
                    2);
    Finish(grid);
}

uint16_t TimebaseDialog::Chosen() const {
    const int index = list_->currentIndex();
    // An empty choice has index -1 and gives 0, which avoids reading before the start of the
    // array.
    return index < 0 ? 0 : kTimebases[static_cast<size_t>(index)];
}

// ---- WAVE Preparation

WavePrepDialog::WavePrepDialog(const WavePrepFields& f, QWidget* parent)
    : OptionDialog("WAVEPrep", QStringLiteral("WAVE Preparation"), parent) {
    auto* grid = new QGridLayout;
    auto* text = new QLabel(QStringLiteral("WAVE Preparation time is the time (in beats) required "
                                           "to prepare a WAVE event before it plays."),
                            this);
    text->setWordWrap(true);
    // A wrapping label has no firm width of its own. Forty widths of "x" follow the dialog's font:
    // at 7 pixels each, that makes 280.
    text->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    grid->addWidget(text, 0, 0, 1, 2);
    song_ = MakeSpin(101, kWavePrepRange.min, kWavePrepRange.max, f.songBeats);
    AddRow(grid, 1, QStringLiteral("Prep time for this &Song:"), song_.edit, song_.spin);
    default_ = MakeSpin(102, kWavePrepRange.min, kWavePrepRange.max, f.defaultBeats);
    AddRow(grid, 2, QStringLiteral("&Default Prep Time:"), default_.edit, default_.spin);
    Finish(grid);
}

WavePrepFields WavePrepDialog::Fields() const {
    // The braces fill the struct by member order, song beats first. Both are plain numbers, so a
    // swap would compile unnoticed.
    return {song_.Value(), default_.Value()};
}

}  // namespace cx::ui
