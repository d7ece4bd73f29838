/*
 * Builds the event list's modal dialogs: the editor for one event, the choice of an event type, a
 * length prompt and the group edit. The event editor lays out fields by the upper four bits of the
 * event's status; Ok runs accept, which hands the texts and numbers to Collect. Collect works on a
 * copy and replaces the result as its last step, so a refused Ok leaves the earlier result
 * untouched and the dialog open. The group edit follows the same rule. Changes to the song's wave
 * table are the exception: renaming or adding a sound alters the song at once, without waiting for
 * Ok.
 */
#include "ui/eventlist/event_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "files/wave_table.h"
#include "options/settings.h"
#include "patches/patch_names.h"
#include "song/clipboard.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "song/song_text.h"
#include "trackops/value_ops.h"
#include "ui/controls/spin_button.h"
#include "ui/eventlist/event_row_text.h"
#include "ui/frame/message_box.h"
#include "ui/frame/qt_text.h"
#include "ui/frame/report_boxes.h"

namespace cx::ui {

namespace {

// A dialog line edit as the core's field readers see it.
class LineField final : public TextField {
  public:
    // The edit is borrowed, so the adapter must not outlive it; the callers here make one on the
    // stack for a single read. SetText matters as much as Text: a range reader can put a limit
    // into the field, and the callers notice that by comparing the text before and after.
    explicit LineField(QLineEdit* edit) : edit_(edit) {}
    std::string Text() const override { return edit_->text().toStdString(); }
    void SetText(const std::string& text) override { edit_->setText(ToQString(text)); }

  private:
    QLineEdit* edit_;
};

// Shows a note as "%s%2d" and reads a number 0 to 127 or a note name with its octave.
class KeySpinBox final : public QSpinBox {
  public:
    // The song is kept by reference and asked again at each conversion, so it must outlive the
    // box. The range matches the 7 bits of a MIDI key number.
    KeySpinBox(const Song& song, NoteNames names, QWidget* parent)
        : QSpinBox(parent), song_(song), names_(names) {
        setRange(0, 127);
    }

  protected:
    QString textFromValue(int value) const override {
        return ToQString(FormatKey(song_, value, names_));
    }
    // Unreadable text gives back the value the box already holds, so a half-typed name does not
    // jump to key 0.
    int valueFromText(const QString& text) const override {
        const std::optional<int> key = ParseKey(text);
        return key ? *key : value();
    }
    // Unreadable text counts as unfinished instead of invalid. An invalid verdict would make the
    // box reject the keystroke, and nobody could type the "C" of "C5", because a letter without
    // its octave does not parse yet.
    QValidator::State validate(QString& text, int&) const override {
        return ParseKey(text) ? QValidator::Acceptable : QValidator::Intermediate;
    }

  private:
    // Tries a plain number first, then a letter, an optional accidental and an octave. With
    // middleC at 0, "C#5" goes from semitone 0 to 1 and gives 5 * 12 + 1 = 61. "bb3" is B flat:
    // the first letter is raised to upper case, the second is the flat, so 11 - 1 + 36 = 46.
    std::optional<int> ParseKey(const QString& text) const {
        const QString t = text.trimmed();
        bool number = false;
        const int n = t.toInt(&number);
        if (number) return n >= 0 && n <= 127 ? std::optional<int>(n) : std::nullopt;
        // Semitones above the C of the same octave, indexed from A; that is why the row starts at
        // 9 and 11 and drops to 0 at C.
        static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A ... G
        if (t.isEmpty()) return std::nullopt;
        const QChar letter = t[0].toUpper();
        if (letter < QLatin1Char('A') || letter > QLatin1Char('G')) return std::nullopt;
        int semitone = kSemitones[letter.toLatin1() - 'A'];
        QString rest = t.mid(1).trimmed();
        // Sharp is '#' or '+', flat is '-' or a lower-case 'b'. One accidental is taken off;
        // whatever follows has to be the octave.
        if (!rest.isEmpty() && (rest[0] == QLatin1Char('#') || rest[0] == QLatin1Char('+'))) {
            ++semitone;
            rest = rest.mid(1);
        } else if (!rest.isEmpty() &&
                   (rest[0] == QLatin1Char('-') || rest[0] == QLatin1Char('b'))) {
            --semitone;
            rest = rest.mid(1);
        }
        bool ok = false;
        // An empty rest fails here too, so a name without an octave is refused. The trim admits a
        // padded octave, as in "C 5".
        const int octave = rest.trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
        // The mask wraps instead of clamping: with middleC at 0, "G10" is 127 and "G#10" comes out
        // as 0.
        return ((octave - song_.options->middleC) * 12 + semitone) & 0x7F;
    }

    const Song& song_;
    NoteNames names_;
};

// The range has to be set before the value, because a fresh QSpinBox covers 0 to 99 and would cut
// a value such as 120. The clamp brings a stored byte outside the field's range to the nearest
// limit.
QSpinBox* Spin(const char* name, int low, int high, int value, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(low, high);
    spin->setValue(std::clamp(value, low, high));
    return spin;
}

// `edit` with a spin button beside it that steps it over [low, high], as one field for the
// form. The field keeps the text it was given, a blank one included.
QWidget* WithSpin(QLineEdit* edit, uint32_t style, int low, int high, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // The edit moves from the dialog into the row. Lookups by object name still reach it, since
    // findChild searches nested children as well.
    edit->setParent(row);
    h->addWidget(edit);
    auto* spin = new CXSpinButton(0, style, row);
    spin->setObjectName(edit->objectName() + QStringLiteral("Spin"));
    spin->SetRange(low, high);
    bool number = false;
    // Text that is not a whole number, a blank included, starts the spin at its lower limit.
    const int value = edit->text().trimmed().toInt(&number);
    // Set before the field is its buddy, so that the text stays as it is.
    spin->SetValue(number ? value : low);
    spin->SetBuddy(edit);
    // Without this the spin would keep the lower limit as its value although the field is empty.
    // It has an effect just for styles that allow a blank, such as kSpinMayBeBlank.
    if (edit->text().trimmed().isEmpty()) spin->MakeBlank();
    spin->setFixedHeight(edit->sizeHint().height());
    h->addWidget(spin);
    // The form treats the row as the field, so focus given to the row is passed on to the edit
    // inside it.
    row->setFocusProxy(edit);
    return row;
}

// Tempo is held in hundredths of a beat per minute: 12000 shows as "120.00" and 805 as "  8.05".
// The leading spaces do no harm on the way back, since ParseTempo trims them.
QString TempoText(uint32_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%3lu.%02lu", static_cast<unsigned long>(value / 100),
                  static_cast<unsigned long>(value % 100));
    return QLatin1String(buffer);
}

// A tempo typed as the whole beats per minute and optional hundredths, kept to 8.00 ... 350.00.
uint32_t ParseTempo(const QString& text) {
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const long whole = (dot < 0 ? t : t.left(dot)).toLong();
    // The fraction is cut to two digits and then filled with zeros on the right, so it reads as
    // hundredths: "120.5" becomes 50 and gives 12050, while "120.567" gives 12056 without
    // rounding.
    QString fraction = dot < 0 ? QString() : t.mid(dot + 1).left(2);
    while (fraction.size() < 2) fraction += QLatin1Char('0');
    const long value = whole * 100 + fraction.toLong();
    // Text that is no number reads as 0 and therefore ends at the lower limit of 800, which is
    // 8.00.
    return static_cast<uint32_t>(std::clamp<long>(value, 800, 35000));
}

// A text or MCI event's bytes as shown, up to the terminating zero.
QString StoredText(const Song& song, int track, LongHandle handle) {
    // Handle 0 means the event has no long data; its size is then taken as 0 and nothing is
    // locked.
    const uint32_t size = handle ? LongSize(song, track, handle) : 0;
    const auto* chars =
        size ? reinterpret_cast<const char*>(LockLong(song, track, handle)) : nullptr;
    // The search for the zero stops at the block's size, so data without a terminator is not read
    // past its end. A failed lock yields an empty text.
    return chars ? FromSongText(std::string_view(chars, strnlen(chars, size))) : QString();
}

// Two upper-case digits a byte, sixteen bytes a line. With 18 bytes the break comes after index 15
// and two bytes follow on the second line; the trim removes the last separator.
QString HexLines(const uint8_t* bytes, uint32_t size) {
    QString text;
    for (uint32_t i = 0; i < size; ++i) {
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
        text += (i % 16 == 15 && i + 1 < size) ? QStringLiteral("\n") : QStringLiteral(" ");
    }
    return text.trimmed();
}

// "Ok" and "Cancel" (and more), wired to the dialog's own accept, which may refuse.
QDialogButtonBox* OkCancel(QDialog* dialog, QDialogButtonBox::StandardButtons more = {}) {
    auto* box =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | more, dialog);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ok"));
    // QDialog::accept is virtual, so this connection reaches the overrides of the event and group
    // dialogs, where a bad field keeps the window open. Connecting it anywhere else would bypass
    // those checks.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// Indexed by the status byte shifted right by four, so the order is fixed: 0x90 uses entry 9,
// "Note Event". The empty entries keep the later ones in place.
const char* const kCaptions[16] = {"Tempo Change",
                                   "Time Signature",
                                   "Edit Text",
                                   "Edit MCI Command",
                                   "Edit WAVE",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "Note Event",
                                   "Key Pressure",
                                   "Controller Change",
                                   "Edit Patch",
                                   "Channel After Touch",
                                   "Pitch Wheel",
                                   "System Exclusive"};

}  // namespace

// The low four bits are masked off first, so a channel does not matter: 0x93 is tested as 0x90 and
// has a dialog. The types refused here have no field builder in the constructor's switch.
bool HasEditDialog(uint8_t status) {
    const uint8_t type = status & 0xF0;
    return !(type == 0x80 || type == kTypeKeySig || type == 0x60 || type == 0x70);
}

// The fields of the dialog for one type, and how they read back into the event.
class CXEventDialog::Fields {
  public:
    // A null pointer means that the dialog for this type has no such field. The look-up button,
    // accept and Collect test some of these pointers to tell the types apart, so a builder must
    // set just the ones it really shows. The widgets belong to the dialog through Qt's parent
    // links, not to this object.
    QLineEdit* time = nullptr;
    QSpinBox* channel = nullptr;
    QSpinBox* key = nullptr;
    QSpinBox* amount = nullptr;  // velocity, pressure, controller value, after touch
    QLineEdit* length = nullptr;
    QLineEdit* tempo = nullptr;
    QSpinBox* numerator = nullptr;
    QComboBox* base = nullptr;
    QComboBox* textType = nullptr;
    QPlainTextEdit* text = nullptr;
    QLineEdit* command = nullptr;
    QListWidget* waves = nullptr;
    QLineEdit* waveName = nullptr;
    QLabel* waveInfo = nullptr;
    QSpinBox* controller = nullptr;
    QComboBox* controllerList = nullptr;
    QListWidget* patchList = nullptr;
    QSpinBox* patch = nullptr;
    QLineEdit* bank = nullptr;
    QLineEdit* pitch = nullptr;
    QComboBox* sysExType = nullptr;
    QPlainTextEdit* sysEx = nullptr;
    QLabel* sysExLength = nullptr;
    std::vector<uint8_t> sysExBytes;
};

// The result starts as the event passed in, so a cancelled dialog still reports the original. The
// song behind `setup` must outlive the dialog, because the handlers connected here keep using it.
CXEventDialog::CXEventDialog(const Setup& setup, const EditedEvent& start, QWidget* parent)
    : QDialog(parent), setup_(setup), result_(start), fields_(std::make_unique<Fields>()) {
    Song& song = *setup.song;
    const Event& e = start.event;
    const uint8_t type = e.Type();
    setWindowTitle(QString::fromLatin1(kCaptions[type >> 4]));
    setObjectName(QString::fromLatin1(kCaptions[type >> 4]));
    Fields& f = *fields_;
    auto* form = new QFormLayout;
    f.time = new QLineEdit(ToQString(FormatTime(song, static_cast<int32_t>(e.time), true)), this);
    f.time->setObjectName(QStringLiteral("time"));
    connect(f.time, &QLineEdit::editingFinished, this, [this, &song] {
        // The signal can arrive without an edit, for instance on Enter. An untouched field is then
        // left alone instead of being parsed and formatted again.
        if (!fields_->time->isModified()) return;
        fields_->time->setText(ToQString(FormatTime(
            song, static_cast<int32_t>(ParseTime(song, fields_->time->text().toStdString(), true)),
            true)));
        fields_->time->setModified(false);
    });
    form->addRow(QStringLiteral("&Time:"), f.time);
    if (e.IsChannelType()) {
        // Channels are shown as 1 to 16 but stored as 0 to 15 in the low bits of the status;
        // Collect takes the 1 off again.
        f.channel = Spin("channel", 1, 16, e.Channel() + 1, this);
        form->addRow(QStringLiteral("&Channel:"), f.channel);
    }
    // The builder picked here creates the fields that Collect reads for the same type, without
    // testing most of them for null. A type added to one switch therefore needs its matching case
    // in the other.
    switch (type) {
        case kTypeTempo:
            BuildTempoFields(*form, e);
            break;
        case kTypeTimeSig:
            BuildTimeSigFields(*form, e);
            break;
        case kTypeText:
            BuildTextFields(*form, e);
            break;
        case kTypeMci:
            BuildMciFields(*form, e);
            break;
        case kTypeWave:
            BuildWaveFields(*form, e);
            break;
        case kTypeNote:
        case kTypeKeyPressure:
            BuildKeyFields(*form, e);
            break;
        case kTypeControl:
            BuildControllerFields(*form, e);
            break;
        case kTypeProgram:
            BuildPatchFields(*form, e);
            break;
        case kTypeChannelPressure:
            BuildAfterTouchFields(*form, e);
            break;
        case kTypePitchWheel:
            BuildPitchWheelFields(*form, e);
            break;
        case kTypeSysEx:
            BuildSysExFields(*form, e);
            break;
        default:
            break;
    }
    shift_ = new QCheckBox(QStringLiteral("&Shift Following Events"), this);
    shift_->setObjectName(QStringLiteral("shiftFollowing"));
    shift_->setChecked(setup.shiftFollowing);
    // When inserting, the box is greyed out but keeps the state it was given, and ShiftFollowing
    // still reports that state.
    shift_->setEnabled(!setup.insert);
    form->addRow(shift_);
    QDialogButtonBox* buttons = OkCancel(this, QDialogButtonBox::Help);
    // The callback is tested at the click, so the owner may set it after the dialog has been
    // built.
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        if (onHelp) onHelp();
    });
    // The pitch spin marks a value outside its range instead of clamping it, so Ok is switched off
    // while the text is unusable. This has to come after the button box exists, and its limits
    // must agree with the check in Collect.
    if (f.pitch) {
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        connect(f.pitch, &QLineEdit::textChanged, ok, [ok](const QString& text) {
            bool valid = false;
            const int v = text.trimmed().toInt(&valid);
            ok->setEnabled(valid && v >= -8192 && v <= 8191);
        });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// "Look up last ..." asks the track for the value in force before the time typed, of the key or
// controller the dialog shows.
QPushButton* CXEventDialog::LookUpButton(const char* label, std::function<void(int32_t)> put) {
    auto* button = new QPushButton(QLatin1String(label), this);
    button->setObjectName(QStringLiteral("lookUp"));
    // The fields are read at the click, not when the button is made, so the search follows the
    // time, channel and key or controller currently shown. `put` is copied into the handler
    // because it has to live as long as the button.
    connect(button, &QPushButton::clicked, this, [this, put] {
        const Song& song = *setup_.song;
        const Fields& f = *fields_;
        const uint32_t time = ParseTime(song, f.time->text().toStdString(), true);
        // Rebuilds a status byte from the type and the shown channel: a controller on channel 3
        // gives 0xB0 | 2 = 0xB2. A type without a channel field, such as tempo, adds 0.
        const uint8_t status =
            static_cast<uint8_t>(result_.event.Type() | (f.channel ? f.channel->value() - 1 : 0));
        // Types that have neither a key nor a controller search with number 0.
        const uint8_t number = f.key          ? static_cast<uint8_t>(f.key->value())
                               : f.controller ? static_cast<uint8_t>(f.controller->value())
                                              : 0;
        // When the track holds no earlier value, the field keeps what it shows.
        if (const std::optional<int32_t> v = LookUpLastValue(song, time, status, number)) put(*v);
    });
    return button;
}

void CXEventDialog::BuildTempoFields(QFormLayout& form, const Event& e) {
    Fields& f = *fields_;
    // A value of 0 is taken as not yet set and shown as 120.00.
    f.tempo = new QLineEdit(TempoText(e.value == 0 ? 12000 : e.value), this);
    f.tempo->setObjectName(QStringLiteral("tempo"));
    // Shows the tempo that Ok would store: "400" turns into 350.00 as soon as the field is left.
    // Setting the text from code does not raise editingFinished, so the handler does not call
    // itself.
    connect(f.tempo, &QLineEdit::editingFinished, this,
            [this] { fields_->tempo->setText(TempoText(ParseTempo(fields_->tempo->text()))); });
    form.addRow(QStringLiteral("Temp&o:"), f.tempo);
    form.addRow(LookUpButton("&Look up last tempo", [this](int32_t v) {
        fields_->tempo->setText(TempoText(static_cast<uint32_t>(v)));
    }));
}

void CXEventDialog::BuildTimeSigFields(QFormLayout& form, const Event& e) {
    Fields& f = *fields_;
    f.numerator = Spin("numerator", 1, 128, e.data1, this);
    form.addRow(QStringLiteral("&Numerator:"), f.numerator);
    f.base = new QComboBox(this);
    f.base->setObjectName(QStringLiteral("base"));
    // The base is stored as a power of two and the row number is the exponent: data2 = 2 selects
    // row 2, which reads "4". Collect can therefore store the row number unchanged.
    for (int i = 0; i < 8; ++i) f.base->addItem(QString::number(1 << i));
    // A stored exponent above 7 is shown as the last row, 128.
    f.base->setCurrentIndex(std::min<int>(e.data2, 7));
    form.addRow(QStringLiteral("&Base:"), f.base);
}

void CXEventDialog::BuildTextFields(QFormLayout& form, const Event& e) {
    Song& song = *setup_.song;
    Fields& f = *fields_;
    f.textType = new QComboBox(this);
    f.textType->setObjectName(QStringLiteral("textType"));
    for (uint8_t t = 1; t <= 7; ++t) f.textType->addItem(EventTypeName(kTypeText, t).trimmed());
    // Text kinds run from 1 to 7 and rows from 0 to 6. The clamp comes before the subtraction, so
    // a kind of 0 selects the first row instead of row -1, which would select nothing.
    f.textType->setCurrentIndex(std::clamp<int>(e.data1, 1, 7) - 1);
    form.addRow(QStringLiteral("T&ype:"), f.textType);
    f.text = new QPlainTextEdit(this);
    f.text->setObjectName(QStringLiteral("text"));
    f.text->setPlainText(StoredText(song, setup_.track, e.value));
    form.addRow(QStringLiteral("Te&xt:"), f.text);
}

void CXEventDialog::BuildMciFields(QFormLayout& form, const Event& e) {
    Song& song = *setup_.song;
    Fields& f = *fields_;
    f.command = new QLineEdit(this);
    f.command->setObjectName(QStringLiteral("command"));
    f.command->setMaxLength(255);
    f.command->setText(StoredText(song, setup_.track, e.value));
    form.addRow(QStringLiteral("&Command:"), f.command);
    auto* test = new QPushButton(QStringLiteral("Te&st"), this);
    connect(test, &QPushButton::clicked, this, [this] {
        // Testing is left to an optional callback, which returns an empty string on success;
        // anything else is shown as the error.
        if (!mciTest) return;
        const std::string error = mciTest(fields_->command->text().toStdString());
        if (!error.empty()) ShowInfo(Message::Verbatim(error));
    });
    form.addRow(test);
}

void CXEventDialog::BuildKeyFields(QFormLayout& form, const Event& e) {
    Song& song = *setup_.song;
    Fields& f = *fields_;
    const uint8_t type = e.Type();
    f.key = new KeySpinBox(song, setup_.noteNames, this);
    f.key->setObjectName(QStringLiteral("key"));
    f.key->setValue(e.data1 & 0x7F);
    form.addRow(QStringLiteral("&Key:"), f.key);
    const bool note = type == kTypeNote;
    // A velocity starts at 1 because MIDI treats a note-on with velocity 0 as a note-off. A
    // pressure of 0 is an ordinary value.
    f.amount = Spin(note ? "velocity" : "pressure", note ? 1 : 0, 127, e.data2, this);
    form.addRow(note ? QStringLiteral("&Velocity:") : QStringLiteral("&Pressure:"), f.amount);
    form.addRow(LookUpButton(note ? "L&ook up last velocity" : "&Look up last pressure",
                             [this](int32_t v) { fields_->amount->setValue(v); }));
    if (note) {
        // A note's value is its length less one tick, so a stored 119 is shown as the time for 120
        // ticks. Collect takes the tick off again.
        f.length = new QLineEdit(
            ToQString(FormatTime(song, static_cast<int32_t>(e.value + 1), false)), this);
        f.length->setObjectName(QStringLiteral("length"));
        form.addRow(QStringLiteral("&Length:"), f.length);
    }
}

void CXEventDialog::BuildControllerFields(QFormLayout& form, const Event& e) {
    Fields& f = *fields_;
    f.controller = Spin("controller", 0, 127, e.data1, this);
    form.addRow(QStringLiteral("C&ontroller #:"), f.controller);
    f.controllerList = new QComboBox(this);
    f.controllerList->setObjectName(QStringLiteral("controllerList"));
    // One row for each controller number in order, so that row and number are the same and the two
    // widgets can be connected directly.
    for (int i = 0; i < 128; ++i) f.controllerList->addItem(ControllerLabel(i));
    f.controllerList->setCurrentIndex(e.data1 & 0x7F);
    // The two connections do not run in circles: each widget signals just when its value really
    // changes, so the answer coming back finds nothing to do.
    connect(f.controllerList, &QComboBox::currentIndexChanged, f.controller, &QSpinBox::setValue);
    connect(f.controller, &QSpinBox::valueChanged, f.controllerList, &QComboBox::setCurrentIndex);
    form.addRow(QStringLiteral("or:"), f.controllerList);
    f.amount = Spin("value", 0, 127, e.data2, this);
    form.addRow(QStringLiteral("&Value:"), f.amount);
    form.addRow(
        LookUpButton("&Look up last value", [this](int32_t v) { fields_->amount->setValue(v); }));
}

void CXEventDialog::BuildPatchFields(QFormLayout& form, const Event& e) {
    Song& song = *setup_.song;
    Fields& f = *fields_;
    f.patchList = new QListWidget(this);
    f.patchList->setObjectName(QStringLiteral("patchList"));
    const Track& t = song.tracks[static_cast<size_t>(setup_.track)];
    // Without patch names the list stays empty, and the number fields below it still work. The
    // names depend on the track's port and the event's channel as it was when the dialog opened.
    const std::vector<PatchEntry> entries =
        setup_.patches ? setup_.patches->Patches(t.port, e.Channel()) : std::vector<PatchEntry>{};
    for (const PatchEntry& p : entries) {
        auto* item = new QListWidgetItem(FromSongText(p.name), f.patchList);
        // Program and bank travel with the item, because sorting by name moves the rows and a row
        // number then says nothing about the program.
        item->setData(Qt::UserRole, p.program);
        item->setData(Qt::UserRole + 1, p.bank);
    }
    auto* sort = new QCheckBox(QStringLiteral("&Sort by Name"), this);
    // Switching the sorting off leaves the rows in their sorted order; the original order is not
    // restored.
    connect(sort, &QCheckBox::toggled, f.patchList, [list = f.patchList](bool on) {
        list->setSortingEnabled(on);
        if (on) list->sortItems();
    });
    form.addRow(QStringLiteral("&Patch Name:"), f.patchList);
    form.addRow(sort);
    // `patchBase` is the number shown for program 0. With a base of 1 the field runs from 1 to
    // 128, and program 0 is shown as 1; Collect subtracts the base.
    f.patch =
        Spin("patch", setup_.patchBase, setup_.patchBase + 127, e.data1 + setup_.patchBase, this);
    form.addRow(QStringLiteral("Patch &#:"), f.patch);
    // A bank below 128 is shown as a number; a higher byte means no bank and leaves the field
    // blank, which Collect turns back into kNoBank.
    f.bank = new QLineEdit(e.data2 < 128 ? QString::number(e.data2) : QString(), this);
    f.bank->setObjectName(QStringLiteral("bank"));
    form.addRow(QStringLiteral("&Bank:"), WithSpin(f.bank, kSpinMayBeBlank, 0, 127, this));
    connect(f.patchList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // The list reports a null item when no row is current any more; the number fields then
        // keep their contents.
        if (!item) return;
        fields_->patch->setValue(item->data(Qt::UserRole).toInt() + setup_.patchBase);
        const int bank = item->data(Qt::UserRole + 1).toInt();
        fields_->bank->setText(bank < 128 ? QString::number(bank) : QString());
    });
}

void CXEventDialog::BuildAfterTouchFields(QFormLayout& form, const Event& e) {
    Fields& f = *fields_;
    // After touch keeps its amount in data1, whereas notes, key pressure and controllers keep
    // theirs in data2. Collect makes the same distinction.
    f.amount = Spin("afterTouch", 0, 127, e.data1, this);
    form.addRow(QStringLiteral("&After Touch:"), f.amount);
    form.addRow(LookUpButton("&Look up last after touch",
                             [this](int32_t v) { fields_->amount->setValue(v); }));
}

void CXEventDialog::BuildPitchWheelFields(QFormLayout& form, const Event& e) {
    Fields& f = *fields_;
    // The wheel is a 14-bit number, low seven bits in data1 and high seven in data2, shown around
    // its centre of 8192. Bytes 0 and 64 give 0; bytes 0 and 96 give 12288 - 8192 = 4096.
    f.pitch = new QLineEdit(QString::number(e.data1 + e.data2 * 128 - 8192), this);
    f.pitch->setObjectName(QStringLiteral("pitch"));
    form.addRow(QStringLiteral("&Pitch Wheel:"),
                WithSpin(f.pitch, kSpinValidated, -8192, 8191, this));
    form.addRow(LookUpButton("&Look up last pitch wheel",
                             [this](int32_t v) { fields_->pitch->setText(QString::number(v)); }));
}

void CXEventDialog::BuildSysExFields(QFormLayout& form, const Event& e) {
    Song& song = *setup_.song;
    Fields& f = *fields_;
    f.sysExType = new QComboBox(this);
    f.sysExType->setObjectName(QStringLiteral("sysExType"));
    f.sysExType->addItems({QStringLiteral("Sys Ex"), QStringLiteral("Sys Ex Continued")});
    // data1 tells the two kinds apart: 0xF7 is a continuation, and any other byte, 0 included, is
    // shown as an ordinary message.
    f.sysExType->setCurrentIndex(e.data1 == 0xF7 ? 1 : 0);
    form.addRow(QStringLiteral("T&ype:"), f.sysExType);
    f.sysEx = new QPlainTextEdit(this);
    f.sysEx->setObjectName(QStringLiteral("sysEx"));
    const uint32_t size = e.value ? LongSize(song, setup_.track, e.value) : 0;
    if (size) f.sysEx->setPlainText(HexLines(LockLong(song, setup_.track, e.value), size));
    form.addRow(QStringLiteral("System E&xclusive:"), f.sysEx);
    // The first count comes from the stored size, because the text is already filled in when the
    // handler below is connected.
    f.sysExLength = new QLabel(QStringLiteral("Length: %1").arg(size), this);
    connect(f.sysEx, &QPlainTextEdit::textChanged, this, [this] {
        const QByteArray text = fields_->sysEx->toPlainText().toLatin1();
        // Room for one byte per two characters plus one: "43 10 F7" has eight characters and gets
        // five places for its three bytes. Collect sizes its buffer the same way, so the count
        // shown agrees with what Ok reads.
        std::vector<uint8_t> bytes(static_cast<size_t>(text.size()) / 2 + 1);
        const size_t n =
            ParseHexBytes(std::string_view(text.constData(), static_cast<size_t>(text.size())),
                          bytes.data(), bytes.size());
        fields_->sysExLength->setText(QStringLiteral("Length: %1").arg(n));
    });
    form.addRow(f.sysExLength);
}

void CXEventDialog::BuildWaveFields(QFormLayout& form, const Event& e) {
    Song& song = *setup_.song;
    Fields& f = *fields_;
    f.waves = new QListWidget(this);
    f.waves->setObjectName(QStringLiteral("waves"));
    form.addRow(QStringLiteral("Available &WAVE Sounds:"), f.waves);
    f.waveName = new QLineEdit(this);
    f.waveName->setObjectName(QStringLiteral("waveName"));
    f.waveName->setMaxLength(static_cast<int>(kMaxWaveName));
    form.addRow(QStringLiteral("Name:"), f.waveName);
    f.waveInfo = new QLabel(this);
    f.waveInfo->setObjectName(QStringLiteral("waveInfo"));
    form.addRow(f.waveInfo);
    auto* buttons = new QHBoxLayout;
    auto* listen = new QPushButton(QStringLiteral("&Listen"), this);
    auto* copy = new QPushButton(QStringLiteral("&Copy"), this);
    auto* save = new QPushButton(QStringLiteral("S&ave..."), this);
    for (QPushButton* b : {listen, copy, save}) buttons->addWidget(b);
    form.addRow(buttons);
    // List rows and wave numbers agree up to the end of the table. The extra rows after it, and no
    // selection at all, give -1, on which the other handlers do nothing.
    const auto selectedWave = [this, &song]() -> int {
        const int row = fields_->waves->currentRow();
        return row >= 0 && row < static_cast<int>(song.waves.size()) ? row : -1;
    };
    const auto showWave = [this, &song, selectedWave, listen, copy, save] {
        const int wave = selectedWave();
        for (QPushButton* b : {listen, copy, save}) b->setEnabled(wave >= 0);
        fields_->waveName->setEnabled(wave >= 0);
        if (wave >= 0) {
            const Wave& w = song.waves[static_cast<size_t>(wave)];
            fields_->waveName->setText(FromSongText(w.name));
            fields_->waveInfo->setText(ToQString(WaveInfoText(w)));
        } else {
            fields_->waveName->clear();
            // The row right after the last sound loads a file and the one after that pastes, so a
            // row beyond the table's size can just be the paste row.
            const bool paste = fields_->waves->currentRow() > static_cast<int>(song.waves.size());
            fields_->waveInfo->setText(paste ? QStringLiteral("Paste a WAVE from the clipboard")
                                             : QStringLiteral("Add a new WAVE file"));
        }
    };
    // The table's sounds, then the rows that add one; the list is rebuilt after each addition.
    const auto fill = [this, &song, showWave](int select) {
        // Clearing and filling the list would otherwise report row changes while it is half built.
        // With the signals held back, showWave has to be called by hand at the end.
        QSignalBlocker quiet(fields_->waves);
        fields_->waves->clear();
        for (const Wave& wave : song.waves) fields_->waves->addItem(FromSongText(wave.name));
        fields_->waves->addItem(QStringLiteral("<Load a new WAV file>"));
        // The clipboard is asked at each rebuild, so the paste row may come or go after a sound
        // has been added.
        if (Clipboard().Holds(kFormatWave))
            fields_->waves->addItem(QStringLiteral("<Paste from Clipboard>"));
        fields_->waves->setCurrentRow(std::max(0, select));
        showWave();
    };
    // Kept in a member so that AddWaveInstead can rebuild the list later with the same code.
    fillWaves_ = fill;
    connect(f.waves, &QListWidget::currentRowChanged, this, showWave);
    connect(f.waves, &QListWidget::itemDoubleClicked, this, &CXEventDialog::accept);
    // textEdited reports typing but not setText. With textChanged, the name put in by showWave on
    // each selection would be written back into the song.
    connect(f.waveName, &QLineEdit::textEdited, this,
            [this, &song, selectedWave](const QString& text) {
                const int wave = selectedWave();
                if (wave < 0) return;
                std::string& name = song.waves[static_cast<size_t>(wave)].name;
                // The old name is passed along as a model for the encoding. The field's own limit
                // counts characters, so the encoded name is cut to kMaxWaveName separately.
                name = std::string(CutSongText(ToSongText(text, name), kMaxWaveName));
                QSignalBlocker quiet(fields_->waves);
                fields_->waves->item(wave)->setText(text);
            });
    connect(listen, &QPushButton::clicked, this, [this, selectedWave] {
        if (listenWave && selectedWave() >= 0) listenWave(selectedWave());
    });
    connect(copy, &QPushButton::clicked, this, [&song, selectedWave] {
        if (selectedWave() >= 0) CopyWave(song, selectedWave());
    });
    connect(save, &QPushButton::clicked, this, [this, &song, selectedWave] {
        const int wave = selectedWave();
        if (wave < 0) return;
        // If the owner has supplied askSaveWave, it replaces the file dialog. In both cases an
        // empty path means cancelled.
        const QString path =
            askSaveWave ? askSaveWave()
                        : QFileDialog::getSaveFileName(this, QStringLiteral("Save WAVE"), {},
                                                       QStringLiteral("WAVE File (*.wav)"));
        if (path.isEmpty()) return;
        Report report;
        SaveWaveFile(path.toStdString(), song.waves[static_cast<size_t>(wave)], report);
        ShowReport(report);
    });
    // An event whose wave number lies beyond the table starts on the first row; with an empty
    // table that is the row that loads a file.
    fill(e.value < song.waves.size() ? static_cast<int>(e.value) : 0);
}

// On the two extra rows Ok adds a sound to the table and the dialog stays open on it.
bool CXEventDialog::AddWaveInstead() {
    Song& song = *setup_.song;
    const int row = fields_->waves->currentRow();
    const int count = static_cast<int>(song.waves.size());
    // A real sound is selected, so Ok goes on to the normal path in accept.
    if (row < count) return false;
    int added = -1;
    if (row == count) {
        const QString path =
            askLoadWave ? askLoadWave()
                        : QFileDialog::getOpenFileName(this, QStringLiteral("Open New Wave"), {},
                                                       QStringLiteral("WAVE File (*.wav)"));
        if (!path.isEmpty()) added = AddWaveFromFile(song, path.toStdString());
    } else {
        added = AddWaveFromClipboard(song);
    }
    // The list is rebuilt even if nothing was added, and then stays on the same row. After a
    // success the new sound is selected, and a second Ok takes it for the event.
    fillWaves_(added >= 0 ? added : row);
    // Returns true after a failure or a cancelled file dialog as well, since otherwise accept
    // would store the number of an extra row as a wave.
    return true;
}

// Defined here because Fields is complete just in this source file, and the unique_ptr needs the
// whole type to delete it.
CXEventDialog::~CXEventDialog() = default;

// A typed text with its terminating zero, in the encoding of the text it replaces where it can.
std::vector<uint8_t> CXEventDialog::TextBytes(const QString& typed) const {
    const Song& song = *setup_.song;
    const LongHandle old = result_.event.value;
    const uint32_t size = old ? LongSize(song, setup_.track, old) : 0;
    const auto* chars =
        size ? reinterpret_cast<const char*>(LockLong(song, setup_.track, old)) : nullptr;
    // The text being replaced guides the encoding. An event that has none passes an empty view.
    const std::string bytes = ToSongText(
        typed, chars ? std::string_view(chars, strnlen(chars, size)) : std::string_view());
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    // The terminator is part of the stored data, so an empty text still produces one byte.
    out.push_back(0);
    return out;
}

bool CXEventDialog::ShiftFollowing() const {
    return shift_->isChecked();
}

void CXEventDialog::accept() {
    if (fields_->waves && AddWaveInstead()) return;
    if (Collect()) QDialog::accept();
}

// Returns false to keep the dialog open, with the result unchanged. Fields are read into a copy,
// so a refusal halfway through does not leave a mixture of old and new values.
bool CXEventDialog::Collect() {
    const Song& song = *setup_.song;
    Fields& f = *fields_;
    // Long data is carried only when this dialog produced it.
    EditedEvent out{result_.event, std::nullopt};
    Event& e = out.event;
    e.time = ParseTime(song, f.time->text().toStdString(), true);
    // Replaces the channel bits and keeps the type, so the switch below still sees the type the
    // fields were built for.
    if (f.channel) e.status = static_cast<uint8_t>(e.Type() | (f.channel->value() - 1));
    switch (e.Type()) {
        case kTypeTempo:
            e.value = ParseTempo(f.tempo->text());
            break;
        case kTypeTimeSig:
            e.data1 = static_cast<uint8_t>(f.numerator->value());
            e.data2 = static_cast<uint8_t>(f.base->currentIndex());
            break;
        case kTypeText:
            e.data1 = static_cast<uint8_t>(f.textType->currentIndex() + 1);
            out.longData.emplace(TextBytes(f.text->toPlainText()));
            break;
        case kTypeMci:
            out.longData.emplace(TextBytes(f.command->text()));
            break;
        case kTypeWave:
            e.value = static_cast<uint32_t>(f.waves->currentRow());
            break;
        case kTypeNote:
            e.data1 = static_cast<uint8_t>(f.key->value());
            e.data2 = static_cast<uint8_t>(f.amount->value());
            // The value is unsigned, so the length is raised to at least 1 before the subtraction;
            // a length of 0 would otherwise wrap to a huge number. 120 ticks are stored as 119,
            // and 0 as 0.
            e.value =
                std::max<uint32_t>(ParseTime(song, f.length->text().toStdString(), false), 1) - 1;
            break;
        case kTypeKeyPressure:
            e.data1 = static_cast<uint8_t>(f.key->value());
            e.data2 = static_cast<uint8_t>(f.amount->value());
            break;
        case kTypeControl:
            e.data1 = static_cast<uint8_t>(f.controller->value());
            e.data2 = static_cast<uint8_t>(f.amount->value());
            break;
        case kTypeProgram: {
            e.data1 = static_cast<uint8_t>(f.patch->value() - setup_.patchBase);
            if (f.bank->text().trimmed().isEmpty()) {
                e.data2 = kNoBank;
            } else {
                LineField bank(f.bank);
                const std::string before = bank.Text();
                Report said;
                const int32_t value = ReadIntInRange(bank, 0, 127, said);
                ShowReport(said);
                // The reader corrects the field when it refuses a number, so a changed text is the
                // sign of refusal. For "200" the field then shows a limit and the user has to
                // press Ok again to take it.
                if (bank.Text() != before) return false;  // refused: the field shows the limit
                e.data2 = static_cast<uint8_t>(value);
            }
            break;
        }
        case kTypeChannelPressure:
            e.data1 = static_cast<uint8_t>(f.amount->value());
            break;
        case kTypePitchWheel: {
            bool valid = false;
            const int v = f.pitch->text().trimmed().toInt(&valid);
            // Repeats the live check, because accept can be reached without a click on the Ok
            // button that the check switches off.
            if (!valid || v < -8192 || v > 8191) return false;
            // The reverse of the builder's sum: 4096 + 8192 = 12288 splits into 0 for the low
            // seven bits and 96 for the high ones.
            e.data1 = static_cast<uint8_t>((v + 8192) & 0x7F);
            e.data2 = static_cast<uint8_t>((v + 8192) >> 7);
            break;
        }
        case kTypeSysEx: {
            e.data1 = f.sysExType->currentIndex() == 1 ? 0xF7 : 0xF0;
            const QByteArray text = f.sysEx->toPlainText().toLatin1();
            std::vector<uint8_t> bytes(static_cast<size_t>(text.size()) / 2 + 1);
            const size_t n =
                ParseHexBytes(std::string_view(text.constData(), static_cast<size_t>(text.size())),
                              bytes.data(), bytes.size());
            bytes.resize(n);
            // Text that yields no bytes at all is an error, while an empty field passes on to the
            // question about the missing F7.
            const bool wholeText = !text.trimmed().isEmpty();
            bool invalid = wholeText && n == 0;
            // Data bytes inside a system exclusive message must stay below 0x80. The last byte is
            // left out because it may be the closing F7: "43 10 F7" passes, "43 90 F7" is refused.
            // The opening F0 is not part of these bytes; data1 holds it.
            for (size_t i = 0; i + 1 < n; ++i) invalid = invalid || (bytes[i] & 0x80) != 0;
            if (invalid) {
                ShowInfo(kMsgSysExInvalid);
                return false;
            }
            // Testing the count first keeps back() from being called on an empty vector. A yes
            // returns to the dialog; a no stores the bytes without a closing F7.
            if ((n == 0 || bytes.back() != 0xF7) && AskYesNo(kMsgSysExNoF7)) return false;
            out.longData = std::move(bytes);
            break;
        }
        default:
            break;
    }
    result_ = std::move(out);
    return true;
}

// ---- the type choice

namespace {

struct TypeChoice {
    const char* text;
    int id;  // 1200 + the type nibble
};
// Listed in the order shown, which is not the order of the numbers; the id alone decides the type,
// as 1211 - 1200 = 11 gives 0xB0.
constexpr TypeChoice kTypeChoices[] = {
    {"&Note On", 1209},          {"&Key Pressure", 1210},        {"&Control Change", 1211},
    {"&Program Change", 1212},   {"Channel &After Touch", 1213}, {"Pitch W&heel", 1214},
    {"&Tempo Change", 1200},     {"T&ime Signature", 1201},      {"Te&xt Event", 1202},
    {"&System Exclusive", 1215}, {"&MCI Command", 1203},         {"&WAV Event", 1204},
};

}  // namespace

CXEventTypeDialog::CXEventTypeDialog(bool search, uint8_t preselected, bool trackZero,
                                     bool trackZeroHasMidi, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(search ? QStringLiteral("Search Event") : QStringLiteral("Insert Event"));
    setObjectName(QStringLiteral("EventType"));
    auto* group = new QGroupBox(search ? QStringLiteral("Select the type of event to search for:")
                                       : QStringLiteral("Select the type of event to insert:"),
                                this);
    auto* buttons = new QButtonGroup(this);
    // Offered, SetType and Type find the group by this name and use it without a null test, so the
    // name has to stay the same in all four places.
    buttons->setObjectName(QStringLiteral("types"));
    auto* column = new QVBoxLayout(group);
    for (const TypeChoice& choice : kTypeChoices) {
        auto* radio = new QRadioButton(QLatin1String(choice.text), group);
        const uint8_t type = static_cast<uint8_t>((choice.id - 1200) << 4);
        bool enabled = true;
        // A search offers every type. For an insertion, an ordinary track gets everything but
        // tempo and time signature, track zero without MIDI gets those two and text, and track
        // zero with MIDI gets the full list.
        if (!search) {
            const bool timing = type == kTypeTempo || type == kTypeTimeSig;
            if (!trackZero)
                enabled = !timing;
            else if (!trackZeroHasMidi)
                enabled = timing || type == kTypeText;
        }
        radio->setEnabled(enabled);
        buttons->addButton(radio, choice.id);
        column->addWidget(radio);
    }
    // A remembered choice that is not offered here falls back to the first that is.
    const uint8_t fallback = !search && !trackZero          ? kTypeNote
                             : !search && !trackZeroHasMidi ? kTypeTempo
                                                            : kTypeNote;
    // Has to follow the loop, because both calls look at the finished buttons and their enabled
    // state.
    SetType(Offered(preselected) ? preselected : fallback);
    QDialogButtonBox* box = OkCancel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(box);
}

bool CXEventTypeDialog::Offered(uint8_t type) const {
    const auto* buttons = findChild<QButtonGroup*>(QStringLiteral("types"));
    QAbstractButton* button = buttons->button(1200 + (type >> 4));
    // A type without a button, such as 0x50, is simply not offered.
    return button != nullptr && button->isEnabled();
}

void CXEventTypeDialog::SetType(uint8_t type) {
    const auto* buttons = findChild<QButtonGroup*>(QStringLiteral("types"));
    // A type that has no button leaves the current choice as it is.
    if (QAbstractButton* button = buttons->button(1200 + (type >> 4))) button->setChecked(true);
}

uint8_t CXEventTypeDialog::Type() const {
    const auto* buttons = findChild<QButtonGroup*>(QStringLiteral("types"));
    const int id = buttons->checkedId();
    // With nothing checked the group reports -1, which is read as a note.
    return id < 1200 ? uint8_t{kTypeNote} : static_cast<uint8_t>((id - 1200) << 4);
}

// ---- Duration and Rest

CXLengthDialog::CXLengthDialog(const Song& song, bool rest, uint32_t ticks, QWidget* parent)
    : QDialog(parent), song_(song) {
    setWindowTitle(rest ? QStringLiteral("Rest Length") : QStringLiteral("Duration"));
    setObjectName(rest ? QStringLiteral("RestLength") : QStringLiteral("Duration"));
    // The last argument is false for lengths and true for positions. Ticks has to pass the same
    // value, or the text would be read back by a different rule.
    length_ = new QLineEdit(ToQString(FormatTime(song, static_cast<int32_t>(ticks), false)), this);
    length_->setObjectName(QStringLiteral("length"));
    auto* form = new QFormLayout;
    form->addRow(rest ? QStringLiteral("&Rest Length:") : QStringLiteral("&Note Duration:"),
                 length_);
    form->addRow(new QLabel(QStringLiteral("Beat contains %1 ticks").arg(song.ticksPerBeat), this));
    QDialogButtonBox* box = OkCancel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
}

uint32_t CXLengthDialog::Ticks() const {
    // Parsed again at each call from what the field shows, so the dialog must still exist. A
    // length of 0 is not raised here.
    return ParseTime(song_, length_->text().toStdString(), false);
}

// ---- Edit Group

CXGroupEditDialog::CXGroupEditDialog(const Song& song, uint32_t firstTime, int trackChannel,
                                     const GroupEdit& last, QWidget* parent)
    : QDialog(parent), song_(song), firstTime_(firstTime), result_(last) {
    setWindowTitle(QStringLiteral("Edit Group"));
    setObjectName(QStringLiteral("EditGroup"));
    auto* form = new QFormLayout;
    auto line = [this](const char* name, const QString& text) {
        auto* edit = new QLineEdit(text, this);
        // accept looks the fields up by these names and does not test for a missing one, so a name
        // changed here must be changed there too.
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    form->addRow(QStringLiteral("&Start time for first event:"),
                 line("start", ToQString(FormatTime(song, static_cast<int32_t>(firstTime), true))));
    // The channel may be left blank; the offsets are marked, not clamped, while out of range.
    const int tb = song.ticksPerBeat;
    auto spin = [&](const char* name, int value, uint32_t style, int low, int high) {
        return WithSpin(line(name, QString::number(value)), style, low, high, this);
    };
    form->addRow(
        QStringLiteral("&Channel:"),
        WithSpin(line("channel", trackChannel >= 0 ? QString::number(trackChannel + 1) : QString()),
                 kSpinMayBeBlank, 1, 16, this));
    form->addRow(QStringLiteral("&Transpose:"),
                 spin("transpose", last.transpose, kSpinValidated, -127, 127));
    form->addRow(QStringLiteral("&Velocity Adjust: +/-:"),
                 spin("velocityOffset", last.velocityOffset, kSpinValidated, -127, 127));
    // The percentages use the style without the validate bit, unlike the offsets. Their limits of
    // 5 and 200 are repeated in accept, and the two places must agree.
    form->addRow(QStringLiteral("%:"),
                 spin("velocityPercent", last.velocityPercent, kSpinNumeric, 5, 200));
    // The length offset may be up to one beat either way, so its limits depend on the song's
    // resolution: with 120 ticks a beat they are -120 and 120.
    form->addRow(QStringLiteral("Adjust &Length: +/-:"),
                 spin("lengthOffset", last.lengthOffset, kSpinValidated, -tb, tb));
    form->addRow(QStringLiteral("%:"),
                 spin("lengthPercent", last.lengthPercent, kSpinNumeric, 5, 200));
    QDialogButtonBox* box = OkCancel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
}

void CXGroupEditDialog::accept() {
    // Each field in its range; a refused one shows its limits and keeps the dialog open.
    auto read = [this](const char* name, int32_t low, int32_t high, int32_t blank, int32_t& out) {
        auto* edit = findChild<QLineEdit*>(QLatin1String(name));
        if (edit->text().trimmed().isEmpty()) {
            // A blank field stands for no change: 0 for an offset, 100 for a percentage, and 0 for
            // the channel, which lies outside its range of 1 to 16.
            out = blank;
            return true;
        }
        LineField field(edit);
        const std::string before = field.Text();
        Report said;
        out = ReadIntInRange(field, low, high, said);
        ShowReport(said);
        // ReadIntInRange has no separate sign of failure; a refused number shows by the text it
        // has changed in the field.
        return field.Text() == before;
    };
    // Filled from scratch, so that a refusal further down leaves the last accepted settings in
    // place.
    GroupEdit g;
    const int32_t tb = song_.ticksPerBeat;
    int32_t channel = 0;
    // The chain stops at the first refused field, so the user deals with one message at a time and
    // the later fields are not read.
    if (!read("channel", 1, 16, 0, channel) || !read("transpose", -127, 127, 0, g.transpose) ||
        !read("velocityOffset", -127, 127, 0, g.velocityOffset) ||
        !read("velocityPercent", 5, 200, 100, g.velocityPercent) ||
        !read("lengthOffset", -tb, tb, 0, g.lengthOffset) ||
        !read("lengthPercent", 5, 200, 100, g.lengthPercent))
        return;
    // A blank channel arrives as 0 and leaves the member at its default; otherwise 1 to 16 becomes
    // 0 to 15.
    if (channel > 0) g.channel = static_cast<uint8_t>(channel - 1);
    const QString start = findChild<QLineEdit*>(QStringLiteral("start"))->text().trimmed();
    // An empty start time likewise leaves the default, instead of being parsed as a position.
    if (!start.isEmpty()) g.firstTime = ParseTime(song_, start.toStdString(), true);
    result_ = g;
    QDialog::accept();
}

GroupEdit CXGroupEditDialog::Result() const {
    // Until an Ok has succeeded, these are the settings the dialog was opened with.
    return result_;
}

}  // namespace cx::ui
