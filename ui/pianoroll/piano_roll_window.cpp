/*
 * Puts the note drawing area above a bottom row of status text, key name and two zoom buttons, and
 * ties it to the rest of the program. Commands from keys, menus and the key box meet in
 * HandleCommand, which passes them to the Event List, changes the program options or calls the
 * view. Song changes come in through Receive, and the view calls back through the function objects
 * set in the constructor. The options are the shared state: the key box, the zoom buttons and many
 * check marks are filled from them, so a new value has to be stored there before the display is
 * refreshed.
 */
#include "ui/pianoroll/piano_roll_window.h"

#include <QApplication>
#include <QResizeEvent>
#include <QStyle>
#include <array>

#include "config/settings_file.h"
#include "song/host.h"
#include "song/song.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/controls/shared_fonts.h"
#include "ui/controls/spin_button.h"
#include "ui/controls/status_control.h"
#include "ui/frame/frame_window.h"
#include "ui/record/step_record_window.h"

namespace cx::ui {

namespace {

// The two zoom ids come back with the Scrolled signal, where Zoomed uses them to tell the time
// scale from the step height.
enum : int {
    kStatusId = 2,
    kZoomYId = 3,
    kZoomXId = 4,
    kViewId = 9011,
    kKeyBoxChars = 12,
    kModeHelpFirst = 4,  // the status texts of Select, Draw and Erase
};

// Ordered by fifths from seven flats to seven sharps, so the index less 7 is the number of sharps,
// or of flats when negative: index 5 is Bb Major with two flats.
constexpr std::array<const char*, 15> kMajorKeys = {
    "Cb Major", "Gb Major", "Db Major", "Ab Major", "Eb Major", "Bb Major", "F Major", "C Major",
    "G Major",  "D Major",  "A Major",  "E Major",  "B Major",  "F# Major", "C# Major"};
// Each entry is the relative minor of the major key at the same index, so one song key number
// serves both tables: 8 is G Major or E Minor. Keep the two in step.
constexpr std::array<const char*, 15> kMinorKeys = {
    "Ab Minor", "Eb Minor", "Bb Minor", "F Minor",  "C Minor",  "G Minor",  "D Minor", "A Minor",
    "E Minor",  "B Minor",  "F# Minor", "C# Minor", "G# Minor", "D# Minor", "A# Minor"};

// Bits of Settings::clef. Treble and bass may be set together; ToggleClef keeps alto from joining
// them.
constexpr uint16_t kTreble = 1, kBass = 2, kAlto = 4;

}  // namespace

// Lays the drawing area out above the bottom row.
class PianoRollPane final : public QWidget {
  public:
    explicit PianoRollPane(CXPianoRoll& window) : window_(window) {}

  protected:
    // Layout places all five child controls, so they have to exist before the pane gets its first
    // resize event.
    void resizeEvent(QResizeEvent*) override { window_.Layout(); }

  private:
    CXPianoRoll& window_;
};

// Several commands have more than one key: Return and Enter are the main and the keypad key, and
// Shift+Tab is listed with and without the Shift modifier because Qt reports it as Key_Backtab.
std::vector<Accelerator> PianoRollAccelerators() {
    using K = QKeySequence;
    std::vector<Accelerator> keys = {
        {K(Qt::Key_Return), CmdEventEdit},
        {K(Qt::Key_Enter), CmdEventEdit},
        {K(Qt::Key_Insert), CmdEventInsert},
        {K(Qt::Key_Delete), CmdEventDelete},
        {K(Qt::Key_PageUp), CmdRollOctaveUp},
        {K(Qt::Key_PageDown), CmdRollOctaveDown},
        {K(Qt::Key_Up), CmdRollUp},
        {K(Qt::Key_Down), CmdRollDown},
        {K(Qt::Key_Tab), CmdRollNext},
        {K(Qt::SHIFT | Qt::Key_Backtab), CmdRollPrevious},
        {K(Qt::Key_Backtab), CmdRollPrevious},
        {K(Qt::CTRL | Qt::Key_D), CmdDuration},
        {K(Qt::CTRL | Qt::Key_H), CmdChord},
        // Backspace is the character Ctrl+H makes.
        {K(Qt::Key_Backspace), CmdChord},
        {K(Qt::CTRL | Qt::Key_T), CmdTriplet},
        {K(Qt::CTRL | Qt::Key_1), 131},
        {K(Qt::CTRL | Qt::Key_2), 132},
        {K(Qt::CTRL | Qt::Key_3), 133},
        {K(Qt::CTRL | Qt::Key_4), 134},
        {K(Qt::CTRL | Qt::Key_5), 135},
        {K(Qt::CTRL | Qt::Key_6), 136},
        {K(Qt::CTRL | Qt::Key_7), 137},
        {K(Qt::CTRL | Qt::Key_Z), CmdUndo},
        {K(Qt::ALT | Qt::Key_Backspace), CmdUndo},
        {K(Qt::CTRL | Qt::Key_X), CmdCut},
        {K(Qt::SHIFT | Qt::Key_Delete), CmdCut},
        {K(Qt::CTRL | Qt::Key_C), CmdCopy},
        {K(Qt::CTRL | Qt::Key_Insert), CmdCopy},
        {K(Qt::CTRL | Qt::Key_V), CmdPaste},
        {K(Qt::SHIFT | Qt::Key_Insert), CmdPaste},
        {K(Qt::Key_F2), CmdSelect},
        {K(Qt::Key_Space), CmdPlayOrStop},
    };
    for (const Accelerator& key : DottedKeys()) keys.push_back(key);
    return keys;
}

// The text follows the display preference first: with Sharps or Flats chosen the song's key isn't
// looked at. Otherwise the key number picks the name, so 6 gives "F Major", or "D Minor" when
// minor is set.
QString KeyBoxText(int songKey, bool minor, Settings::NoteNamePref display) {
    using P = Settings::NoteNamePref;
    if (display == P::Sharps) return QStringLiteral("Sharps");
    if (display == P::Flats) return QStringLiteral("Flats");
    // A key number outside 0 to 14 would index past the tables, so it is shown as kCMajor's entry
    // instead.
    const size_t key = songKey >= 0 && songKey <= 14 ? static_cast<size_t>(songKey) : kCMajor;
    return QString::fromLatin1(minor ? kMinorKeys[key] : kMajorKeys[key]);
}

// Flips the clef the command names and returns the new bits. Switching off the only clef leaves 0,
// a staff setting with no clef, and a command that isn't a clef leaves the bits as they are.
uint16_t ToggleClef(uint16_t clef, int command) {
    switch (command) {
        case CmdRollTreble: {
            clef ^= kTreble;
            // Alto stays only when treble went off with bass off already: then it is alone.
            const bool trebleOff = !(clef & kTreble);
            // With treble and bass on (3), treble off gives 2. With alto alone (4), treble on
            // gives 5, and clearing alto leaves 1.
            if (!(trebleOff && !(clef & kBass))) clef &= static_cast<uint16_t>(~kAlto);
            break;
        }
        case CmdRollBass:
            clef ^= kBass;
            // Bass switched on over alto gives 6, and clearing alto leaves 2. Alto survives only
            // if neither of the other two is left.
            if ((clef & kTreble) || (clef & kBass)) clef &= static_cast<uint16_t>(~kAlto);
            break;
        case CmdRollAlto:
            clef ^= kAlto;
            // Alto replaces whatever was on: 3 becomes 7 and then 4. Switching it off again gives
            // 0, since the earlier treble and bass aren't remembered.
            if (clef & kAlto) clef = kAlto;
            break;
        default:
            break;
    }
    return clef;
}

CXPianoRoll::CXPianoRoll(CXFrame& frame, const ChildSpec& spec)
    : CXMdiChild(spec, nullptr), frame_(frame) {
    // The pane is the Qt parent of the view and the bottom row, so they are deleted with it.
    pane_ = new PianoRollPane(*this);
    view_ = new PianoRollView(frame.CurrentSong(), ProgramOptions(), pane_);
    view_->setProperty("controlId", kViewId);
    status_ =
        new CXStatusControl(kStatusId, kStatusLeft, QStringLiteral("No Events Selected"), pane_);
    keyBox_ = new CXStatusControl(CmdRollKeyBox, kStatusCentred, QStringLiteral("C Major"), pane_);
    zoomX_ = new CXSpinButton(kZoomXId, 0, pane_);
    zoomY_ = new CXSpinButton(kZoomYId, kSpinVertical, pane_);
    zoomX_->SetRange(4, 32);
    // The step height is odd, 3 to 11, and the button counts its five values as 0 to 4: a height
    // of 7 is shown as 2. Zoomed does the reverse with 2 * value + 3.
    zoomY_->SetRange(0, 4);
    zoomX_->SetValue(ProgramOptions().noteX);
    zoomY_->SetValue((ProgramOptions().noteY - 3) / 2);
    setWidget(pane_);
    connect(zoomX_, &CXSpinButton::Scrolled, this,
            [this](int id, int code, int value) { Zoomed(id, code, value); });
    connect(zoomY_, &CXSpinButton::Scrolled, this,
            [this](int id, int code, int value) { Zoomed(id, code, value); });
    connect(keyBox_, &CXStatusControl::Notify, this, [this](int, int code) {
        if (code == StatusDoubleClicked) HandleCommand(CmdRollKeyBox, 0);
    });
    soundEvent = [this](const Event& note) { frame_.Transport().AuditionEvent(note); };
    view_->songPlaying = [this] { return frame_.SongPlaying(); };
    view_->showStatus = [this](const QString& text) { status_->SetText(text); };
    // Both the Sound Event option and soundEvent are looked at for each note, so a change to
    // either takes effect without setting this callback again.
    view_->soundNote = [this](const Event& note) {
        if (ProgramOptions().soundIt && soundEvent) soundEvent(note);
    };
    view_->runCommand = [this](int id) { frame_.Command(id); };
    // Drawn notes take the length percentage that step entry uses.
    view_->stepPercent = [this] {
        // Looked up at each call, because the step window may be opened or closed at any time;
        // without it notes keep their full length.
        auto* step = qobject_cast<CXStepRecord*>(frame_.Child(EditorWindow::StepRecord));
        return step ? step->Recorder().Percent() : 100;
    };
    view_->popupMenu = [this](const QPoint& at) {
        std::unique_ptr<QMenu> menu = BuildPopup();
        // exec returns only once the menu has closed, so the menu lives until its chosen action
        // has been triggered and is then deleted.
        menu->exec(at);
    };
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // The size in the spec is that of the contents, so the frame is added: a border on both sides,
    // and the caption once in height.
    resize(QSize(spec.widthChars * CharWidth(), spec.heightLines * LineHeight()) +
           QSize(2 * border, 2 * border + caption));
}

CXMdiChild* MakePianoRoll(CXFrame& frame, const ChildSpec& spec) {
    return new CXPianoRoll(frame, spec);
}

// The bottom row is filled from the right: two square zoom buttons of side s, the key box, and the
// status text in what remains. At a width of 600 with s 20 and a key box of 96, the status text
// gets 464, the key box starts at 464 and the buttons at 560 and 580.
void CXPianoRoll::Layout() {
    const int w = pane_->width(), h = pane_->height();
    const int s = status_->PreferredHeight();
    const int keyWidth = kKeyBoxChars * CharWidth();
    // In a window lower than the bottom row the difference is negative, so the height stops at 0.
    view_->setGeometry(0, 0, w, std::max(0, h - s));
    status_->setGeometry(0, h - s, std::max(0, w - 2 * s - keyWidth), s);
    keyBox_->setGeometry(w - 2 * s - keyWidth, h - s, keyWidth, s);
    zoomX_->setGeometry(w - 2 * s, h - s, s, s);
    zoomY_->setGeometry(w - s, h - s, s, s);
}

// A set code carries the button's new value; the two step codes only give a direction, applied to
// the zoom stored in the options. Any other code leaves before the settings are marked as changed.
void CXPianoRoll::Zoomed(int id, int code, int value) {
    Settings& options = ProgramOptions();
    if (code == SpinScrollSet) {
        if (id == kZoomXId)
            view_->SetZoom(value, options.noteY);
        else
            view_->SetZoom(options.noteX, 2 * value + 3);
    } else if (code == SpinScrollFirst || code == SpinScrollSecond) {
        // The height moves by 2 a step so that it stays odd, as the button's numbering needs.
        const int direction = code == SpinScrollFirst ? -1 : 1;
        if (id == kZoomXId)
            view_->SetZoom(options.noteX + direction, options.noteY);
        else
            view_->SetZoom(options.noteX, options.noteY + 2 * direction);
    } else {
        return;
    }
    // SetZoom stores the zoom in the options, and the buttons are set from there, so they show the
    // zoom in force and not merely the one asked for.
    zoomX_->SetValue(options.noteX);
    zoomY_->SetValue((options.noteY - 3) / 2);
    SettingsDirty() = true;
}

void CXPianoRoll::UpdateKeyBox() {
    const Song& song = frame_.CurrentSong();
    keyBox_->SetText(KeyBoxText(song.songKey, song.minorKey != 0, ProgramOptions().noteNamePref));
}

// The preference is stored first because the key box, and whoever redraws note names on the
// notice, read it from the options. Receive has no case for TrackChanged, so HandleCommand
// repaints this window's view itself.
void CXPianoRoll::SetDisplay(Settings::NoteNamePref display) {
    ProgramOptions().noteNamePref = display;
    UpdateKeyBox();
    Notify(frame_.CurrentSong(),
           SongChange::ForTrack(ChangeKind::TrackChanged, frame_.CurrentSong().currentTrack));
}

namespace {

bool IsSelectionClipboardCommand(int command) {
    return command == CmdCut || command == CmdCopy || command == CmdPaste;
}

}  // namespace

// The ranges depend on the numeric order of the command ids, so a new id placed inside one is
// taken as served here. CmdRollColours is left out of its range and so goes on to the frame.
bool CXPianoRoll::Serves(int command) const {
    return IsEventCommand(command) || IsSelectionClipboardCommand(command) ||
           command == CmdSetFrom || command == CmdSetTo ||
           (command >= CmdRollSelect && command <= CmdRollFlats && command != CmdRollColours) ||
           (command >= CmdRollOctaveUp && command <= CmdRollPrevious) || command == CmdRollKeyBox;
}

// True means the command is dealt with, even if nothing was done; false lets the caller try
// elsewhere, as the popup does with the frame. The argument matters only to commands passed to the
// Event List.
bool CXPianoRoll::HandleCommand(int command, intptr_t argument) {
    if (!Serves(command)) return false;
    Settings& options = ProgramOptions();
    Song& song = frame_.CurrentSong();
    // The Event menu and the clipboard work on the selection and the current event the two
    // editors share.
    if (IsEventCommand(command) || IsSelectionClipboardCommand(command) || command == CmdSetFrom ||
        command == CmdSetTo) {
        // The Event List does the work for both editors. Without that window the command is still
        // reported as served and has no effect.
        if (CXMdiChild* list = frame_.Child(EditorWindow::EventList))
            return list->HandleCommand(command, argument);
        return true;
    }
    // Commands that change how the staff or the notes look; the view is repainted for them once
    // the switch has stored the new option.
    const bool display = command == CmdRollKeyOf || command == CmdRollSharps ||
                         command == CmdRollFlats || command == CmdRollKeyBox ||
                         command == CmdRollVelocity || command == CmdRollDashes ||
                         (command >= CmdRollTreble && command <= CmdRollAlto);
    const bool editing = command >= CmdRollOctaveUp && command <= CmdRollDown;
    // The four transposing commands are swallowed while the song plays, so the notes don't change
    // under playback. Moving to the next or previous note stays possible.
    if (frame_.SongPlaying() && editing) return true;
    // Any value other than 0 counts as on and becomes 0, so afterwards the option is exactly 0 or
    // 1.
    auto toggle = [](uint16_t& option) {
        option = option ? 0 : 1;
        SettingsDirty() = true;
    };
    switch (command) {
        case CmdRollSelect:
        case CmdRollDraw:
        case CmdRollErase:
            // The three mode commands have to be consecutive and in the order of EditMode.
            // CmdRollDraw has offset 1, giving EditMode::Draw here and status text 5 below.
            view_->SetMode(static_cast<EditMode>(command - CmdRollSelect));
            frame_.SetStatusText(static_cast<uint32_t>(kModeHelpFirst + command - CmdRollSelect),
                                 true);
            break;
        case CmdRollSnap:
            toggle(options.snap);
            break;
        case CmdRollDotted:
            toggle(options.dotted);
            break;
        case CmdRollTriplet:
            toggle(options.triplet);
            break;
        case CmdRollVelocity:
            toggle(options.velocity);
            break;
        case CmdRollDashes:
            toggle(options.dashes);
            break;
        case CmdRollTreble:
        case CmdRollBass:
        case CmdRollAlto:
            options.clef = ToggleClef(options.clef, command);
            SettingsDirty() = true;
            break;
        case CmdRollKeyOf:
            SetDisplay(Settings::NoteNamePref::FollowKey);
            // The song key command may change the key, so the key box, already updated by
            // SetDisplay, is filled a second time afterwards.
            frame_.Command(CmdSongKey);
            UpdateKeyBox();
            break;
        case CmdRollSharps:
            SetDisplay(Settings::NoteNamePref::Sharps);
            break;
        case CmdRollFlats:
            SetDisplay(Settings::NoteNamePref::Flats);
            break;
        case CmdRollKeyBox:
            // When the names follow the key, the box leads to the song's key. Otherwise it swaps
            // Sharps and Flats, and only CmdRollKeyOf goes back to following the key.
            if (options.noteNamePref == Settings::NoteNamePref::FollowKey) {
                frame_.Command(CmdSongKey);
                UpdateKeyBox();
            } else {
                SetDisplay(options.noteNamePref == Settings::NoteNamePref::Sharps
                               ? Settings::NoteNamePref::Flats
                               : Settings::NoteNamePref::Sharps);
            }
            break;
        case CmdRollOctaveUp:
        case CmdRollOctaveDown:
        case CmdRollUp:
        case CmdRollDown: {
            // Semitones, indexed by the command's offset from CmdRollOctaveUp, so the table and
            // the four ids must keep the same order.
            static constexpr int kBy[] = {12, -12, 1, -1};
            if (!view_->TransposeSelected(kBy[command - CmdRollOctaveUp])) QApplication::beep();
            break;
        }
        case CmdRollNext:
        case CmdRollPrevious:
            // CurrentNote gives -1 when nothing is selected, and NextNote then steps from there.
            view_->NextNote(view_->CurrentNote(), command == CmdRollNext ? 1 : -1);
            break;
        default:
            // Seven note values from whole to sixty-fourth. The product is taken before the shift:
            // at 120 ticks per beat a whole note is 480, offset 2 gives 120 for a quarter, and
            // offset 6 gives 7, the half tick being cut off.
            if (command >= CmdRollSnapFirst && command < CmdRollSnapFirst + 7)
                view_->SetSnapGrid(song.ticksPerBeat * 4u >> (command - CmdRollSnapFirst));
            else if (command >= CmdRollLengthFirst && command < CmdRollLengthFirst + 7) {
                // The divisor is the note's fraction of a whole: offset 0 gives 1, offset 2 gives
                // 4 for a quarter, offset 6 gives 64.
                view_->SetDrawDivisor(1u << (command - CmdRollLengthFirst));
                // Kept as a command id so that BuildPopup can compare it directly with each length
                // item.
                lengthChosen_ = command;
            }
            break;
    }
    if (display) view_->Repaint();
    return true;
}

// Built anew for each popup, so the check marks are read from the options and the view at that
// moment and need no upkeep between. The caller owns the menu, and its submenus go with it.
std::unique_ptr<QMenu> CXPianoRoll::BuildPopup() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("PianoRollPopupMenu"));
    const Settings& o = ProgramOptions();
    const Song& song = frame_.CurrentSong();
    auto command = [this](QMenu* into, int id, const QString& text) {
        QAction* action = into->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] {
            // Items this window doesn't serve, such as Colour..., go on to the frame.
            if (!HandleCommand(id, 0)) frame_.Command(id);
        });
        return action;
    };
    // Every item but Colour... stands for a state and shows it with its check mark.
    auto item = [command](QMenu* into, int id, const QString& text, bool checked) {
        QAction* action = command(into, id, text);
        action->setCheckable(true);
        action->setChecked(checked);
    };
    const EditMode mode = view_->Mode();
    item(menu.get(), CmdRollSelect, QStringLiteral("&Select"), mode == EditMode::Select);
    item(menu.get(), CmdRollDraw, QStringLiteral("&Draw"), mode == EditMode::Draw);
    item(menu.get(), CmdRollErase, QStringLiteral("&Erase"), mode == EditMode::Erase);
    item(menu.get(), CmdRollSnap, QStringLiteral("S&nap"), o.snap != 0);
    // The position in this list is the offset added to the first snap and length command, so the
    // order must match the shifts in HandleCommand.
    static const char* const kNotes[] = {"&Whole",     "&Half",          "&Quarter",     "&Eighth",
                                         "&Sixteenth", "&Thirty-second", "Si&xty-fourth"};
    QMenu* snapTo = menu->addMenu(QStringLiteral("Snap &To"));
    // The mark is found by working out each grid again as HandleCommand does. If the song's ticks
    // per beat have changed since the grid was set, another item may match, or none.
    for (int i = 0; i < 7; ++i)
        item(snapTo, CmdRollSnapFirst + i, QString::fromLatin1(kNotes[i]),
             (song.ticksPerBeat * 4u >> i) == view_->SnapGrid());
    QMenu* length = menu->addMenu(QStringLiteral("&Length"));
    item(length, CmdRollDotted, QStringLiteral("D&otted"), o.dotted != 0);
    item(length, CmdRollTriplet, QStringLiteral("&Triplet"), o.triplet != 0);
    length->addSeparator();
    for (int i = 0; i < 7; ++i)
        item(length, CmdRollLengthFirst + i, QString::fromLatin1(kNotes[i]),
             lengthChosen_ == CmdRollLengthFirst + i);
    QMenu* options = menu->addMenu(QStringLiteral("&Options"));
    QMenu* names = options->addMenu(QStringLiteral("Display Sharps/Flats"));
    using P = Settings::NoteNamePref;
    item(names, CmdRollKeyOf, QStringLiteral("Key of..."), o.noteNamePref == P::FollowKey);
    item(names, CmdRollSharps, QStringLiteral("Sharps"), o.noteNamePref == P::Sharps);
    item(names, CmdRollFlats, QStringLiteral("Flats"), o.noteNamePref == P::Flats);
    command(options, CmdRollColours, QStringLiteral("Colour..."));
    item(options, CmdRelative, QStringLiteral("Relative"), o.relStart != 0);
    item(options, CmdRollVelocity, QStringLiteral("Velocity"), o.velocity != 0);
    item(options, CmdRollDashes, QStringLiteral("Dashed Lines"), o.dashes != 0);
    item(options, CmdRollTreble, QStringLiteral("Treble Clef"), (o.clef & kTreble) != 0);
    item(options, CmdRollBass, QStringLiteral("Bass Clef"), (o.clef & kBass) != 0);
    item(options, CmdRollAlto, QStringLiteral("Alto Clef"), (o.clef & kAlto) != 0);
    item(options, CmdSoundEvent, QStringLiteral("Sound Event"), o.soundIt != 0);
    return menu;
}

// Turns song notices into calls on the view. The index is the first event of the change and the
// time is used only by the two playing position notices; kinds without a case leave the view
// alone.
void CXPianoRoll::Receive(const SongChange& change) {
    const int64_t index = change.events.first;
    switch (change.kind) {
        case ChangeKind::CurrentTrack:
        case ChangeKind::SongChanged:
            view_->ResetForTrack();
            UpdateKeyBox();
            break;
        case ChangeKind::EventsChanged:
            view_->EventsChanged(change.events.onlyFirst, index);
            break;
        case ChangeKind::EventDeleted:
            view_->EventDeleted(index);
            break;
        case ChangeKind::EventInserted:
            view_->EventInserted(index);
            break;
        case ChangeKind::PlayProgress:
            view_->PlayProgress(change.time);
            break;
        case ChangeKind::CurrentEvent:
            view_->CurrentEventFromOutside(index);
            break;
        case ChangeKind::Position:
            view_->Position(change.time);
            break;
        case ChangeKind::EventSelection:
            view_->RepaintNote(index);
            break;
        case ChangeKind::RedrawAll:
            view_->RedrawAll();
            break;
        default:
            break;
    }
    // Done after the switch, so the view has already taken in the insertion, deletion or change
    // when it is given the new current event. A negative index means the edit names none.
    if (change.IsEventEdit() && change.currentEvent >= 0)
        view_->CurrentEventFromOutside(change.currentEvent);
}

}  // namespace cx::ui
