#pragma once
// The fields of the preference, song-setting and MIDI option dialogs, without their windows:
// what each shows for the options and the song, the rules between fields, and what OK stores.
// The dialogs under ui/ only lay these out; the tests check them here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/settings.h"

namespace cx {

struct Song;

struct FieldRange {
    int min = 0;
    int max = 0;
    int Clamp(int v) const { return v < min ? min : v > max ? max : v; }
};

// ---- Preferences

inline constexpr FieldRange kMiddleCShownRange{3, 6};
inline constexpr FieldRange kVelocityScaleRange{1, 8};
inline constexpr FieldRange kTimeFormatRange{0, 4};
inline constexpr FieldRange kTextEncodingRange{0, 3};
inline constexpr std::array<const char*, 5> kTimeFormatSamples = {"0:000", "0.0:000", "1.0:000",
                                                                  "1.1:000", "0.1:000"};
inline constexpr std::array<const char*, 4> kTextEncodingNames = {"Automatic", "UTF-8",
                                                                  "Windows-1252", "Shift-JIS"};

struct PreferenceFields {
    int patchBase = 1;     // 0 or 1
    int middleCShown = 5;  // MiddleC + 5
    int velocityScale = 4;
    int timeFormat = 3;
    int textEncoding = 0;
};
PreferenceFields PreferencesFromSettings(const Settings& options);
// Stores each value that differs (brought into range); true when the windows must recompute
// their times and velocities (the time format or the velocity scale changed). Any change marks
// the settings changed.
bool StorePreferences(Settings& options, const PreferenceFields& fields);
// After a change of time format or velocity scale: track 0 committed in an undoable bracket
// so that every window recomputes, or, in a song without tracks, a new song and a RedrawAll notice.
void RecomputeAfterPreferences(Song& song);

// ---- Note Colours: normal soft, normal loud, accidental soft, accidental loud.

inline constexpr FieldRange kColourRange{0, 255};
struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};
Rgb ColourFromStored(int32_t stored);
int32_t StoredColour(const Rgb& colour);
// Stores the four colours and marks the settings changed.
void StoreNoteColours(Settings& options, const std::array<Rgb, 4>& colours);

// ---- Song Key

// Stores the key when it is one of the 15 (else keeps the old one) and the scale; then the
// accidentals of note names are chosen again (also after Cancel: call with nullopt).
void StoreSongKey(Song& song, std::optional<int> key, int minor);

// ---- WAVE Preparation

inline constexpr FieldRange kWavePrepRange{1, 99};
struct WavePrepFields {
    int songBeats = 2;
    int defaultBeats = 2;
};
WavePrepFields WavePrepFromSong(const Song& song, const Settings& options);
// The song's time becomes beats × timebase when its beats changed (track 0 and every track
// with WAVE events marked changed); the default is stored when it changed. True when the song
// changed.
bool StoreWavePrep(Song& song, Settings& options, const WavePrepFields& fields);

// ---- Record Filter: seven boxes, box k stands for bit k + 1 of the working value; bit 7 is
// system exclusive.

inline constexpr std::array<const char*, 7> kRecordFilterBoxes = {
    "&Note Events",         "&Key Pressure", "&Control Change",  "&Program Change",
    "Channel &After Touch", "Pitch &Wheel",  "System E&xclusive"};
class RecordFilterFields {
  public:
    explicit RecordFilterFields(const Settings& options);
    void Flip(int box) { bits_ ^= static_cast<uint8_t>(1u << (box + 1)); }
    bool Ticked(int box) const { return (bits_ & (1u << (box + 1))) == 0; }
    void Store(Settings& options) const;

  private:
    uint8_t bits_;
};

// ---- Input Remap

struct InputRemapFields {
    int mode = 0;                 // 0 unchanged, 1 follow the track, 2 remap
    std::array<int, 16> shown{};  // target channels 1..16
};
inline constexpr FieldRange kChannelShownRange{1, 16};
InputRemapFields InputRemapFromSettings(const Settings& options);
inline bool RemapFieldsEnabled(int mode) {
    return mode == 2;
}
// Stores the mode and, in mode 2 only, the sixteen channels; marks the settings changed.
void StoreInputRemap(Settings& options, const InputRemapFields& fields);

// ---- Metronome

inline constexpr FieldRange kVelocityRange{1, 127};
inline constexpr FieldRange kCountInRange{0, 20};
struct MetronomeFields {
    int note1 = 36, channel1 = 10, velocity1 = 64;  // channels shown from 1
    int note2 = 56, channel2 = 10, velocity2 = 64;
    int mode = 0;  // 0 off, 1 on, 2 accented
    bool recordOnly = false;
    int port = 1;  // shown from 1
    int countIn = 0;
};
// 1 to the number of output ports, at least 1.
FieldRange PortRange(int outputPorts);
MetronomeFields MetronomeFromSettings(const Settings& options);
void StoreMetronome(Settings& options, const MetronomeFields& fields, int outputPorts);
// A note name as the program shows notes ("C 5", "F#3", "Eb4"), with middle C's octave from
// the options; nothing for text that is not one.
std::optional<int> ParseNoteName(const Settings& options, std::string_view text);

// ---- Advanced

// Shown where the JACK transport is chosen as the clock source but no JACK server is
// connected; the clock source then stays Internal.
inline constexpr std::string_view kNoJackTransportText =
    "JACK transport needs a running JACK server with the JACK MIDI devices chosen; "
    "the clock source stays Internal.";

struct SmpteTime {
    int hours = 0, minutes = 0, seconds = 3, frames = 0;
    bool operator==(const SmpteTime&) const = default;
};
inline constexpr std::array<const char*, 4> kFrameRateNames = {
    "24 frame", "25 frame", "30 drop-frame", "30 non-drop frame"};
inline constexpr FieldRange kTimerRange{1, 20};
struct AdvancedFields {
    int thruPort = 1, rtPort = 1;  // shown from 1
    int timer = 3;
    bool waitStart = false, sendClocks = false, sendStartStop = false, sendSpp = false,
         respondSpp = false, chase = true;
    int clockSource = 0;  // 0 internal, 1 MIDI, 2 SMPTE
    SmpteTime start;
    int frameRate = 3;
    bool freewheel = false;
};
AdvancedFields AdvancedFromSettings(const Settings& options, const Song& song);
// The clock source radio buttons with what each choice clears or ticks.
void ChooseClockSource(AdvancedFields& fields, int source);
// "&Reset to Defaults": everything but the ports, the start time and the frame rate.
void ResetAdvancedDefaults(AdvancedFields& fields);
// "Start Time:" as typed: up to four numbers split by ":" or ".", the last the frames; each
// brought below its limit for the frame rate.
SmpteTime ParseSmpteStart(std::string_view text, int frameRate);
std::string FormatSmpteStart(const SmpteTime& time);
// Stores every value; the song's SMPTE start when it differs (track 0 marked changed). True
// when the song changed.
bool StoreAdvanced(Settings& options, Song& song, const AdvancedFields& fields, int outputPorts);

// ---- Punch In

struct PunchInFields {
    uint32_t in = 0, out = 0;
    std::vector<bool> punched;  // per track
};
PunchInFields PunchInFromSong(const Song& song);
inline bool PunchInOkEnabled(const PunchInFields& fields) {
    return fields.in <= fields.out;
}
// "%2d: %s" with the track's number and name.
std::string PunchTrackRow(const Song& song, int track);
// From, To and the tracks' punch flags (each change announced with a TrackChanged notice); false
// (nothing stored) while In is after Out.
bool StorePunchIn(Song& song, const PunchInFields& fields);

}  // namespace cx
