#pragma once
// Preferences, Note Colours, Song Key, Timebase and WAVE Preparation. Each shows its values
// and gives back what its fields hold; storing them is the caller's (config/option_fields.h,
// trackops/timebase.h).

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "config/option_fields.h"
#include "ui/options/option_dialog.h"

class QButtonGroup;
class QComboBox;
class QListWidget;

namespace cx {
struct Song;
}

namespace cx::ui {

class PreferencesDialog : public OptionDialog {
    Q_OBJECT

  public:
    PreferencesDialog(const PreferenceFields& fields, QWidget* parent = nullptr);
    PreferenceFields Fields() const;

    QButtonGroup* PatchBase() const { return patchBase_; }
    SpinField& MiddleC() { return middleC_; }
    SpinField& VelocityScale() { return velocity_; }
    QComboBox* TimeFormat() const { return timeFormat_; }
    QComboBox* TextEncoding() const { return encoding_; }

  private:
    QButtonGroup* patchBase_ = nullptr;
    SpinField middleC_, velocity_;
    QComboBox* timeFormat_ = nullptr;
    QComboBox* encoding_ = nullptr;
};

class NoteColoursDialog : public OptionDialog {
    Q_OBJECT

  public:
    // Normal soft, normal loud, accidental soft, accidental loud.
    NoteColoursDialog(const std::array<Rgb, 4>& colours, QWidget* parent = nullptr);
    std::array<Rgb, 4> Colours() const;
    // Row (0..3) and component (0 red, 1 green, 2 blue).
    SpinField& Field(int row, int component) { return fields_[row][component]; }

  private:
    std::array<std::array<SpinField, 3>, 4> fields_;
};

// The scale is the song's at once while the dialog is open; Cancel puts the old one back.
class SongKeyDialog : public OptionDialog {
    Q_OBJECT

  public:
    SongKeyDialog(Song& song, QWidget* parent = nullptr);
    // The chosen key, nothing when no line of the list is chosen.
    std::optional<int> Key() const;
    int Minor() const;
    QListWidget* Keys() const { return keys_; }
    QButtonGroup* Scale() const { return scale_; }
    void reject() override;

  private:
    Song& song_;
    uint8_t oldMinor_;
    QListWidget* keys_ = nullptr;
    QButtonGroup* scale_ = nullptr;
};

class TimebaseDialog : public OptionDialog {
    Q_OBJECT

  public:
    TimebaseDialog(uint16_t current, QWidget* parent = nullptr);
    uint16_t Chosen() const;
    QComboBox* Timebases() const { return list_; }

  private:
    QComboBox* list_ = nullptr;
};

class WavePrepDialog : public OptionDialog {
    Q_OBJECT

  public:
    WavePrepDialog(const WavePrepFields& fields, QWidget* parent = nullptr);
    WavePrepFields Fields() const;
    SpinField& SongBeats() { return song_; }
    SpinField& DefaultBeats() { return default_; }

  private:
    SpinField song_, default_;
};

}  // namespace cx::ui
