#pragma once
// The dialogs of event editing: the edit dialog of each event type, the choice of a type to
// insert or to search for, the Duration and Rest lengths, and the group edit. Each one shows
// the song as it is and hands back what was typed; the change itself is the caller's, through
// the track operations. Fields carry object names ("time", "channel", "key" ...) by which
// tests find them.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "song/song.h"
#include "trackops/event_commands.h"

class QLineEdit;
class QCheckBox;
class QLabel;
class QFormLayout;
class QPushButton;

namespace cx {
struct Song;
class PatchNameSource;
}  // namespace cx

namespace cx::ui {

// Note off, key signatures and the types 0x60 and 0x70 have none.
bool HasEditDialog(uint8_t status);

class CXEventDialog final : public QDialog {
    Q_OBJECT

  public:
    struct Setup {
        Song* song = nullptr;
        int track = 0;
        const PatchNameSource* patches = nullptr;
        int patchBase = 1;
        bool insert = false;
        bool shiftFollowing = false;  // the Relative option
        NoteNames noteNames{};        // of the key fields
    };
    CXEventDialog(const Setup& setup, const EditedEvent& start, QWidget* parent = nullptr);
    ~CXEventDialog() override;

    // What the dialog holds now (valid after it was accepted).
    const EditedEvent& Result() const { return result_; }
    bool ShiftFollowing() const;
    std::function<void()> onHelp;
    // Carries out an MCI command at once; the interface's error text, empty when it worked.
    std::function<std::string(const std::string& command)> mciTest;
    // Plays a sound of the wave table ("&Listen").
    std::function<void(int wave)> listenWave;
    // The file names asked for by "<Load a new WAV file>" and "S&ave..."; file dialogs without.
    std::function<QString()> askLoadWave;
    std::function<QString()> askSaveWave;

    void accept() override;

  private:
    class Fields;
    bool Collect();
    void BuildTempoFields(QFormLayout& form, const Event& e);
    void BuildTimeSigFields(QFormLayout& form, const Event& e);
    void BuildTextFields(QFormLayout& form, const Event& e);
    void BuildMciFields(QFormLayout& form, const Event& e);
    void BuildKeyFields(QFormLayout& form, const Event& e);
    void BuildControllerFields(QFormLayout& form, const Event& e);
    void BuildPatchFields(QFormLayout& form, const Event& e);
    void BuildAfterTouchFields(QFormLayout& form, const Event& e);
    void BuildPitchWheelFields(QFormLayout& form, const Event& e);
    void BuildSysExFields(QFormLayout& form, const Event& e);
    void BuildWaveFields(QFormLayout& form, const Event& e);
    QPushButton* LookUpButton(const char* label, std::function<void(int32_t)> put);
    bool AddWaveInstead();
    std::vector<uint8_t> TextBytes(const QString& typed) const;

    Setup setup_;
    EditedEvent result_;
    std::unique_ptr<Fields> fields_;
    QCheckBox* shift_ = nullptr;
    std::function<void(int select)> fillWaves_;
};

// "Insert Event" or "Search Event": one of the twelve types.
class CXEventTypeDialog final : public QDialog {
    Q_OBJECT

  public:
    // `trackZero` and `trackZeroHasMidi` choose what an insert may offer; a search offers all.
    CXEventTypeDialog(bool search, uint8_t preselected, bool trackZero, bool trackZeroHasMidi,
                      QWidget* parent = nullptr);
    uint8_t Type() const;
    void SetType(uint8_t type);
    bool Offered(uint8_t type) const;
};

// "Duration" and "Rest Length": a length in beats and ticks.
class CXLengthDialog final : public QDialog {
    Q_OBJECT

  public:
    CXLengthDialog(const Song& song, bool rest, uint32_t ticks, QWidget* parent = nullptr);
    uint32_t Ticks() const;

  private:
    const Song& song_;
    QLineEdit* length_ = nullptr;
};

// "Edit Group".
class CXGroupEditDialog final : public QDialog {
    Q_OBJECT

  public:
    CXGroupEditDialog(const Song& song, uint32_t firstTime, int trackChannel, const GroupEdit& last,
                      QWidget* parent = nullptr);
    GroupEdit Result() const;
    void accept() override;

  private:
    const Song& song_;
    uint32_t firstTime_;
    GroupEdit result_;
};

}  // namespace cx::ui
