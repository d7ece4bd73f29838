#pragma once
// `CXPianoRoll`: the note-ons of the current track on a staff, where notes are selected, moved,
// transposed, lengthened, drawn and erased with the mouse. Below the drawing area a row holds
// the status line, the key box and the two zoom spins. The event commands of the Event menu
// work on the same selection and current event as the Event List's.

#include <QMenu>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/frame/mdi_child.h"
#include "ui/pianoroll/piano_roll_view.h"

namespace cx::ui {

class CXFrame;
class CXStatusControl;
class CXSpinButton;

std::vector<Accelerator> PianoRollAccelerators();

// The window's own command numbers.
enum PianoRollCommand : int {
    CmdRollSelect = 210,
    CmdRollDraw = 211,
    CmdRollErase = 212,
    CmdRollSnap = 213,
    CmdRollDotted = 214,
    CmdRollTriplet = 215,
    CmdRollSnapFirst = 216,    // ... 222: a whole note down to a sixty-fourth
    CmdRollLengthFirst = 223,  // ... 229
    CmdRollColours = 230,
    CmdRollVelocity = 231,
    CmdRollDashes = 232,
    CmdRollTreble = 233,
    CmdRollBass = 234,
    CmdRollAlto = 235,
    CmdRollKeyOf = 236,
    CmdRollSharps = 237,
    CmdRollFlats = 238,
    CmdRollOctaveUp = 900,
    CmdRollOctaveDown = 901,
    CmdRollUp = 902,
    CmdRollDown = 903,
    CmdRollNext = 904,
    CmdRollPrevious = 905,
    CmdRollKeyBox = 1085,
};

// The key box: the song key's name in "Key of..." mode, else "Sharps" or "Flats".
QString KeyBoxText(int songKey, bool minor, Settings::NoteNamePref display);
// The clef bits after a toggle of the treble (233), bass (234) or alto (235) staff.
uint16_t ToggleClef(uint16_t clef, int command);

class CXPianoRoll final : public CXMdiChild {
    Q_OBJECT

  public:
    CXPianoRoll(CXFrame& frame, const ChildSpec& spec);

    PianoRollView& View() const { return *view_; }
    CXStatusControl& Status() const { return *status_; }
    CXStatusControl& KeyBox() const { return *keyBox_; }

    bool Serves(int command) const override;
    bool HandleCommand(int command, intptr_t argument) override;
    void Receive(const SongChange& change) override;

    // Plays a note through the engine; the transport's audition unless a test puts one here.
    std::function<void(const Event& note)> soundEvent;
    // The popup menu as it would open now, checked by the state.
    std::unique_ptr<QMenu> BuildPopup();

  private:
    void Layout();
    void UpdateKeyBox();
    void Zoomed(int id, int code, int value);
    void SetDisplay(Settings::NoteNamePref display);

    CXFrame& frame_;
    QWidget* pane_ = nullptr;
    PianoRollView* view_ = nullptr;
    CXStatusControl* status_ = nullptr;
    CXStatusControl* keyBox_ = nullptr;
    CXSpinButton* zoomX_ = nullptr;
    CXSpinButton* zoomY_ = nullptr;
    int lengthChosen_ = CmdRollLengthFirst + 2;

    friend class PianoRollPane;
};

CXMdiChild* MakePianoRoll(CXFrame& frame, const ChildSpec& spec);

}  // namespace cx::ui
