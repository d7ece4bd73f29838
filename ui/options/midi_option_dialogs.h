/*
 * Declares five modal option dialogs on top of OptionDialog. Each takes its starting values in its
 * constructor and gives the edited ones through Fields(), which the commands read once exec() has
 * accepted. The other public accessors hand out the widgets and spin fields themselves.
 * MetronomeDialog also reports through a callback while it is open. MetronomeDialog and
 * PunchInDialog hold references to the settings or the song, so those objects must outlive them.
 */
#pragma once
// Record Filter, Input Remap, Metronome, Advanced and Punch In. Each works on the fields of
// config/option_fields.h; the caller stores them and tells the engine.

#include <QString>
#include <array>
#include <functional>

#include "config/option_fields.h"
#include "ui/options/option_dialog.h"

// The widgets are held here by pointer only, so forward declarations are enough; code that calls
// into them must include the Qt headers itself.
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace cx {
struct Song;
}

namespace cx::ui {

class RecordFilterDialog : public OptionDialog {
    Q_OBJECT

  public:
    RecordFilterDialog(const Settings& options, QWidget* parent = nullptr);
    // The reference points into the dialog, so use or copy it before the dialog goes out of scope.
    const RecordFilterFields& Fields() const { return fields_; }
    // `index` must be 0 to 6. It is not checked, and a negative value would become a huge size_t.
    QCheckBox* Box(int index) const { return boxes_[static_cast<size_t>(index)]; }

  private:
    RecordFilterFields fields_;
    std::array<QCheckBox*, 7> boxes_{};
};

class InputRemapDialog : public OptionDialog {
    Q_OBJECT

  public:
    InputRemapDialog(const InputRemapFields& fields, QWidget* parent = nullptr);
    InputRemapFields Fields() const;
    QButtonGroup* Mode() const { return mode_; }
    // `input` counts from 0, so the sixteen inputs are 0 to 15; nothing checks the range.
    SpinField& Channel(int input) { return channels_[static_cast<size_t>(input)]; }

  private:
    void EnableChannels();

    QButtonGroup* mode_ = nullptr;
    std::array<SpinField, 16> channels_;
};

class MetronomeDialog : public OptionDialog {
    Q_OBJECT

  public:
    // `live` gets the count-in, the mode and "Record Only" whenever the mode or "Record Only"
    // change while the dialog is open.
    using Live = std::function<void(int countIn, int mode, bool recordOnly)>;
    MetronomeDialog(const Settings& options, int outputPorts, Live live, QWidget* parent = nullptr);
    MetronomeFields Fields() const;

    // Beat 0 gives the first note and every other value the second, so 1 and 2 both return note2_.
    // Channel() and Velocity() choose in the same way.
    QLineEdit* Note(int beat) const { return beat == 0 ? note1_ : note2_; }
    SpinField& Channel(int beat) { return beat == 0 ? channel1_ : channel2_; }
    SpinField& Velocity(int beat) { return beat == 0 ? velocity1_ : velocity2_; }
    QButtonGroup* Mode() const { return mode_; }
    QCheckBox* RecordOnly() const { return recordOnly_; }
    SpinField& Port() { return port_; }
    SpinField& CountIn() { return countIn_; }

  private:
    QLineEdit* MakeNoteField(int key, int& store);
    void ReadNote(QLineEdit* field, int& store);
    void TellEngine();

    // A reference, not a copy: a change to the settings while the dialog is open is visible
    // through it.
    const Settings& options_;
    Live live_;
    int note1Key_ = 0, note2Key_ = 0;
    QLineEdit* note1_ = nullptr;
    QLineEdit* note2_ = nullptr;
    SpinField channel1_, velocity1_, channel2_, velocity2_, port_, countIn_;
    QButtonGroup* mode_ = nullptr;
    QCheckBox* recordOnly_ = nullptr;
};

class AdvancedDialog : public OptionDialog {
    Q_OBJECT

  public:
    // `jackRunning` says whether the JACK transport can be followed now; without it, it cannot.
    AdvancedDialog(const AdvancedFields& fields, int outputPorts, QWidget* parent = nullptr,
                   std::function<bool()> jackRunning = {});
    // Not const, unlike Fields() of the other dialogs here, so it cannot be called through a const
    // dialog.
    AdvancedFields Fields();

    // The enumerators count from 0 to 6 and index boxes_ directly, so a new box needs a larger
    // array as well.
    enum Box { WaitStart, SendClocks, SendStartStop, SendSpp, RespondSpp, Chase, Freewheel };
    QCheckBox* Check(Box box) const { return boxes_[box]; }
    QButtonGroup* ClockSource() const { return source_; }
    QLineEdit* StartTime() const { return start_; }
    QComboBox* FrameRate() const { return rate_; }
    SpinField& Timer() { return timer_; }
    SpinField& ThruPort() { return thruPort_; }
    QPushButton* ResetButton() const { return reset_; }
    QLabel* NoJackMessage() const { return noJack_; }
    static constexpr int kJackSource = 3;

  private:
    void Show(const AdvancedFields& fields);
    void ReadStartTime();

    SpinField thruPort_, rtPort_, timer_;
    std::array<QCheckBox*, 7> boxes_{};
    QButtonGroup* source_ = nullptr;
    QLineEdit* start_ = nullptr;
    QComboBox* rate_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* noJack_ = nullptr;
    // Empty when the caller passes nothing; calling an empty std::function throws, so test it
    // first.
    std::function<bool()> jackRunning_;
    SmpteTime startTime_;
};

class PunchInDialog : public OptionDialog {
    Q_OBJECT

  public:
    PunchInDialog(const Song& song, QWidget* parent = nullptr);
    PunchInFields Fields() const;
    QLineEdit* InTime() const { return in_; }
    QLineEdit* OutTime() const { return out_; }
    QListWidget* Tracks() const { return tracks_; }
    void accept() override;

  private:
    void Reread();

    // Const, so the dialog itself cannot write punch settings into the song; PunchInCommand stores
    // them after OK.
    const Song& song_;
    QLineEdit* in_ = nullptr;
    QLineEdit* out_ = nullptr;
    QListWidget* tracks_ = nullptr;
};

}  // namespace cx::ui
