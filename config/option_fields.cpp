/*
 * Translates between the stored form of the options and song and the plain field structs the
 * dialogs edit. The FromSettings and FromSong functions build a struct, shifting stored zero-based
 * ports and channels to the shown numbering from 1, and the Store functions bring values into
 * range and shift them back. Options written here raise the shared SettingsDirty() flag, while
 * song edits go through songChanged, MarkTrackChanged or Notify. Store functions that return a
 * bool tell the caller whether follow-up work is due; after StorePreferences that work is
 * RecomputeAfterPreferences.
 */
#include "config/option_fields.h"

#include <cctype>
#include <cstdio>

#include "config/settings_file.h"
#include "files/smf_reader.h"
#include "song/event.h"
#include "song/host.h"
#include "song/song.h"
#include "song/track_edit.h"
#include "song/undo.h"

namespace cx {

namespace {

// Compares after converting to the stored type, so the result says whether the stored value really
// changes. Callers combine results with |=, which does not short-circuit, so later fields are
// still stored after an earlier one changed.
template <typename T, typename V>
bool Update(T& stored, V value) {
    if (stored == static_cast<T>(value)) return false;
    stored = static_cast<T>(value);
    return true;
}

uint16_t Flag(bool on) {
    return on ? 1 : 0;
}

// Stops at the first WAVE event. A track whose notes pointer is null counts as having none.
bool HasWaveEvents(Song& song, int track) {
    const TrackRead read(song, track);
    const Event* notes = read.notes();
    bool found = false;
    for (uint32_t i = 0; notes && i < read.count() && !found; ++i)
        found = notes[i].Type() == kTypeWave;
    return found;
}

// Highest frame number at each frame rate, indexed like kFrameRateNames: 24, 25, 30 drop and 30
// non-drop. Frames count from 0, hence one less than the rate.
constexpr std::array<int, 4> kLastFrame = {23, 24, 29, 29};

}  // namespace

// ---- Preferences

PreferenceFields PreferencesFromSettings(const Settings& o) {
    return {o.patchBse, o.middleC + 5, o.veloc, o.timeFmt, o.textEncoding};
}

bool StorePreferences(Settings& o, const PreferenceFields& f) {
    bool changed = Update(o.patchBse, f.patchBase == 0 ? 0 : 1);
    // Clamped in shown units before the shift: a shown 9 becomes 6 and is stored as 1. The stored
    // range is therefore -2 to 1.
    changed |= Update(o.middleC, kMiddleCShownRange.Clamp(f.middleCShown) - 5);
    changed |= Update(o.textEncoding, kTextEncodingRange.Clamp(f.textEncoding));
    // Kept apart from `changed` because only these two values make the caller recompute; the
    // others just mark the settings as needing to be saved.
    bool recompute = Update(o.veloc, kVelocityScaleRange.Clamp(f.velocityScale));
    recompute |= Update(o.timeFmt, kTimeFormatRange.Clamp(f.timeFormat));
    if (changed || recompute) SettingsDirty() = true;
    return recompute;
}

void RecomputeAfterPreferences(Song& song) {
    if (song.trackCount > 0) {
        const UndoBracket bracket(song);
        // Declared after the bracket, so it is destroyed first and the edit ends while the undo
        // bracket is still open.
        TrackEdit edit(song, 0);
        if (edit.notes() == nullptr) edit.CloseWithoutCommit();
    } else {
        NewSong(song);
        Notify(song, SongChange::Of(ChangeKind::RedrawAll));
    }
}

// ---- Note Colours

Rgb ColourFromStored(int32_t stored) {
    // Red sits in the low byte, then green, then blue; bits 24 to 31 are dropped. Going through
    // unsigned keeps a negative stored value from affecting the shifts.
    const auto v = static_cast<uint32_t>(stored);
    return {static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF),
            static_cast<int>(v >> 16 & 0xFF)};
}

int32_t StoredColour(const Rgb& c) {
    // Clamping keeps an oversized component from spilling into the next byte. For example, {255,
    // 128, 0} gives 255 + 256 * 128 = 33023, which ColourFromStored splits back into the same
    // three values.
    return kColourRange.Clamp(c.red) + 256 * kColourRange.Clamp(c.green) +
           65536 * kColourRange.Clamp(c.blue);
}

void StoreNoteColours(Settings& o, const std::array<Rgb, 4>& colours) {
    for (size_t i = 0; i < colours.size(); ++i) o.noteClr[i] = StoredColour(colours[i]);
    SettingsDirty() = true;
}

// ---- Song Key

void StoreSongKey(Song& song, std::optional<int> key, int minor) {
    if (key) {
        // An out-of-range key leaves the old one standing, yet the scale below is still stored and
        // the song still counts as having its key set.
        if (*key >= 0 && *key <= 14) song.songKey = static_cast<uint8_t>(*key);
        song.minorKey = minor != 0 ? 1 : 0;
        song.songKeySet = true;
        // The key is written with track 0.
        if (song.trackCount > 0) MarkTrackChanged(song, 0, false);
        song.songChanged = true;
    }
    ChooseNoteNames(song);
}

// ---- WAVE Preparation

WavePrepFields WavePrepFromSong(const Song& song, const Settings& o) {
    // A timebase of 0 is replaced by 1 to avoid dividing by zero. The division rounds down: 300
    // ticks at 120 per beat show as 2 beats.
    const uint32_t beat = song.ticksPerBeat ? song.ticksPerBeat : 1;
    return {static_cast<int>(song.wavePrepTime / beat), o.wavePrep};
}

bool StoreWavePrep(Song& song, Settings& o, const WavePrepFields& f) {
    const WavePrepFields old = WavePrepFromSong(song, o);
    const int songBeats = kWavePrepRange.Clamp(f.songBeats);
    bool songChanged = false;
    // Compared in whole beats, as shown, so pressing OK without an edit keeps a time that is not a
    // multiple of the beat. The 300 ticks shown as 2 beats stay 300 and do not become 240.
    if (songBeats != old.songBeats) {
        song.wavePrepTime = static_cast<uint32_t>(songBeats) * song.ticksPerBeat;
        for (int t = 0; t < song.trackCount; ++t)
            if (t == 0 || HasWaveEvents(song, t)) MarkTrackChanged(song, t, false);
        song.songChanged = true;
        songChanged = true;
    }
    if (Update(o.wavePrep, kWavePrepRange.Clamp(f.defaultBeats))) SettingsDirty() = true;
    return songChanged;
}

// ---- Record Filter

RecordFilterFields::RecordFilterFields(const Settings& o)
    : bits_(static_cast<uint8_t>(o.recFltr | (o.sysExcl == 0 ? 0x80 : 0))) {}

// A set bit means the events are filtered out, so bit 7 is the inverse of sysExcl, just as the
// constructor built it. Bit 0 has no box and passes through from recFltr unchanged.
void RecordFilterFields::Store(Settings& o) const {
    o.sysExcl = (bits_ & 0x80) == 0 ? 1 : 0;
    o.recFltr = static_cast<uint8_t>(bits_ & 0x7F);
    SettingsDirty() = true;
}

// ---- Input Remap

InputRemapFields InputRemapFromSettings(const Settings& o) {
    InputRemapFields f;
    // A stored mode above 2 is read as 0, unchanged.
    f.mode = o.remap > 2 ? 0 : o.remap;
    for (size_t c = 0; c < 16; ++c) f.shown[c] = (o.remapCh[c] & 0x0F) + 1;
    return f;
}

void StoreInputRemap(Settings& o, const InputRemapFields& f) {
    o.remap = static_cast<uint16_t>(f.mode < 0 || f.mode > 2 ? 0 : f.mode);
    // In the other modes the stored channels are left alone, so an earlier mapping is still there
    // when mode 2 is chosen again.
    if (o.remap == 2)
        for (size_t c = 0; c < 16; ++c)
            o.remapCh[c] = static_cast<uint8_t>(kChannelShownRange.Clamp(f.shown[c]) - 1);
    SettingsDirty() = true;
}

// ---- Metronome

FieldRange PortRange(int outputPorts) {
    // The lower bound of 1 keeps the range valid without any ports. With a maximum of 0, clamping
    // port 1 would give 0, and the stored 0 - 1 would wrap to 65535.
    return {1, outputPorts < 1 ? 1 : outputPorts};
}

MetronomeFields MetronomeFromSettings(const Settings& o) {
    MetronomeFields f;
    // Notes and channels are masked to the bits they can use, so a stray stored value still shows
    // a legal number: channel 17 masks to 1 and shows as 2. Velocities are shown as stored and
    // clamped on the way back.
    f.note1 = o.metNt1 & 0x7F;
    f.channel1 = (o.metCh1 & 0x0F) + 1;
    f.velocity1 = o.metVc1;
    f.note2 = o.metNt2 & 0x7F;
    f.channel2 = (o.metCh2 & 0x0F) + 1;
    f.velocity2 = o.metVc2;
    f.mode = o.metro > 2 ? 0 : o.metro;
    f.recordOnly = o.recOnly != 0;
    f.port = o.metPort + 1;
    f.countIn = o.countIn;
    return f;
}

void StoreMetronome(Settings& o, const MetronomeFields& f, int outputPorts) {
    const FieldRange note{0, 127};
    o.metNt1 = static_cast<uint16_t>(note.Clamp(f.note1));
    o.metCh1 = static_cast<uint16_t>(kChannelShownRange.Clamp(f.channel1) - 1);
    o.metVc1 = static_cast<uint16_t>(kVelocityRange.Clamp(f.velocity1));
    o.metNt2 = static_cast<uint16_t>(note.Clamp(f.note2));
    o.metCh2 = static_cast<uint16_t>(kChannelShownRange.Clamp(f.channel2) - 1);
    o.metVc2 = static_cast<uint16_t>(kVelocityRange.Clamp(f.velocity2));
    o.metro = static_cast<uint16_t>(FieldRange{0, 2}.Clamp(f.mode));
    o.recOnly = Flag(f.recordOnly);
    o.metPort = static_cast<uint16_t>(PortRange(outputPorts).Clamp(f.port) - 1);
    o.countIn = static_cast<uint16_t>(kCountInRange.Clamp(f.countIn));
    SettingsDirty() = true;
}

// Reads a letter, an optional accidental, an optional minus and the octave digits, with blanks
// allowed before, between the name and octave, and after. Anything left over rejects the whole
// text.
std::optional<int> ParseNoteName(const Settings& o, std::string_view text) {
    // Semitones above C. The table starts at A because it is indexed by the letter's distance from
    // 'A'.
    static constexpr std::array<int, 7> kLetters = {9, 11, 0, 2, 4, 5, 7};  // A..G
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    skipBlanks();
    if (i == text.size()) return std::nullopt;
    const int letter = std::toupper(static_cast<unsigned char>(text[i])) - 'A';
    if (letter < 0 || letter > 6) return std::nullopt;
    int name = kLetters[static_cast<size_t>(letter)];
    ++i;
    // A 'b' counts as a flat only when a character that is not a letter follows. The name may
    // leave 0 to 11 without wrapping: with middleC 0, "B#4" is 12 * 4 + 12 = 60, the same key as
    // "C 5".
    if (i < text.size() && text[i] == '#') {
        ++name, ++i;
    } else if (i < text.size() && (text[i] == 'b' || text[i] == 'B') && i + 1 < text.size() &&
               !std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
        --name, ++i;
    }
    skipBlanks();
    bool negative = false;
    if (i < text.size() && text[i] == '-') negative = true, ++i;
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    int octave = 0;
    // The limit on octave prevents overflow: the value cannot pass 999, and digits not consumed
    // fail the end-of-text check below.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && octave < 100)
        octave = octave * 10 + (text[i++] - '0');
    skipBlanks();
    if (i != text.size()) return std::nullopt;
    if (negative) octave = -octave;
    // The octave shown for middle C is middleC + 5, so its C lands on key 60 whatever the option.
    // With middleC 0, "F#3" gives 36 + 6 = 42.
    const int key = 12 * (octave - o.middleC) + name;
    if (key < 0 || key > 127) return std::nullopt;
    return key;
}

// ---- Advanced

AdvancedFields AdvancedFromSettings(const Settings& o, const Song& song) {
    AdvancedFields f;
    f.thruPort = o.thruPort + 1;
    f.rtPort = o.rtPort + 1;
    f.timer = o.timer;
    f.waitStart = o.realTime != 0;
    f.sendClocks = o.sendClk != 0;
    f.sendStartStop = o.sendRT != 0;
    f.sendSpp = o.sendSPP != 0;
    f.respondSpp = o.useSPP != 0;
    f.chase = o.chase != 0;
    f.clockSource = o.syncMode > 3 ? 0 : o.syncMode;
    f.freewheel = o.freeWhl != 0;
    const auto& s = song.smpteStart;
    // The first byte packs the frame rate in bits 5 and 6 above the hours in bits 0 to 4: 0x61 is
    // rate 3, hour 1. StoreAdvanced packs it the same way.
    f.frameRate = s[0] >> 5 & 3;
    f.start = {s[0] & 0x1F, s[1] & 0x3F, s[2] & 0x3F, s[3] & 0x1F};
    return f;
}

void ChooseClockSource(AdvancedFields& f, int source) {
    f.clockSource = FieldRange{0, 3}.Clamp(source);
    // Source 1 leaves respondSpp as the user set it; the other sources leave the three send
    // options alone.
    if (f.clockSource == 1) {
        f.waitStart = true;
        f.sendClocks = f.sendStartStop = f.sendSpp = false;
    } else {
        f.waitStart = f.respondSpp = false;
    }
}

void ResetAdvancedDefaults(AdvancedFields& f) {
    f.chase = true;
    f.waitStart = f.sendClocks = f.sendStartStop = f.sendSpp = f.respondSpp = f.freewheel = false;
    f.clockSource = 0;
    f.timer = 3;
}

// Missing fields are filled in from the left, so the last number typed is the frames: "5.10" means
// 5 seconds and 10 frames, and "1:30:00" means 1 minute 30 seconds. Text without numbers gives all
// zeros.
SmpteTime ParseSmpteStart(std::string_view text, int frameRate) {
    std::vector<int> parts;
    size_t i = 0;
    while (i < text.size() && parts.size() < 4) {
        while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])) &&
               text[i] != ':' && text[i] != '.')
            ++i;
        int value = 0;
        bool digits = false;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // Further digits are consumed but ignored once the value reaches 10000, which avoids
            // overflow; the clamps below reduce it anyway.
            if (value < 10000) value = value * 10 + (text[i] - '0');
            digits = true;
            ++i;
        }
        // A separator with no digits directly before it counts as a field of 0, so "::5" yields 0,
        // 0, 5.
        if (digits || (i < text.size() && (text[i] == ':' || text[i] == '.')))
            parts.push_back(value);
        if (i < text.size() && (text[i] == ':' || text[i] == '.'))
            ++i;
        else if (!digits)
            break;
    }
    while (parts.size() < 4) parts.insert(parts.begin(), 0);
    const int lastFrame = kLastFrame[static_cast<size_t>(FieldRange{0, 3}.Clamp(frameRate))];
    return {FieldRange{0, 23}.Clamp(parts[0]), FieldRange{0, 59}.Clamp(parts[1]),
            FieldRange{0, 59}.Clamp(parts[2]), FieldRange{0, lastFrame}.Clamp(parts[3])};
}

std::string FormatSmpteStart(const SmpteTime& t) {
    // Large enough for any field values: four ints of up to 11 characters, three separators and
    // the terminator make 48.
    char text[48];
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%02d", t.hours, t.minutes, t.seconds, t.frames);
    return text;
}

bool StoreAdvanced(Settings& o, Song& song, const AdvancedFields& f, int outputPorts) {
    const FieldRange ports = PortRange(outputPorts);
    o.thruPort = static_cast<uint16_t>(ports.Clamp(f.thruPort) - 1);
    o.rtPort = static_cast<uint16_t>(ports.Clamp(f.rtPort) - 1);
    o.timer = static_cast<uint16_t>(kTimerRange.Clamp(f.timer));
    o.realTime = Flag(f.waitStart);
    o.sendClk = Flag(f.sendClocks);
    o.sendRT = Flag(f.sendStartStop);
    o.sendSPP = Flag(f.sendSpp);
    o.useSPP = Flag(f.respondSpp);
    o.chase = Flag(f.chase);
    o.syncMode = static_cast<uint16_t>(FieldRange{0, 3}.Clamp(f.clockSource));
    o.freeWhl = Flag(f.freewheel);
    SettingsDirty() = true;
    const int rate = FieldRange{0, 3}.Clamp(f.frameRate);
    // The round trip through text reuses the parser's limits for the chosen rate: frame 29 at 24
    // frames per second becomes 23.
    const SmpteTime t = ParseSmpteStart(FormatSmpteStart(f.start), rate);
    const std::array<uint8_t, 4> smpte{
        static_cast<uint8_t>(rate << 5 | t.hours), static_cast<uint8_t>(t.minutes),
        static_cast<uint8_t>(t.seconds), static_cast<uint8_t>(t.frames)};
    // The options above are already stored by now; the result concerns the song alone.
    if (smpte == song.smpteStart) return false;
    song.smpteStart = smpte;
    song.smpteSet = true;
    if (song.trackCount > 0) MarkTrackChanged(song, 0, false);
    song.songChanged = true;
    return true;
}

// ---- Punch In

PunchInFields PunchInFromSong(const Song& song) {
    PunchInFields f{song.fromTime, song.toTime, {}};
    for (int t = 0; t < song.trackCount; ++t) f.punched.push_back(song.tracks[t].punch != 0);
    return f;
}

std::string PunchTrackRow(const Song& song, int track) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d: ", track);
    return number + song.tracks[track].name;
}

bool StorePunchIn(Song& song, const PunchInFields& f) {
    if (!PunchInOkEnabled(f)) return false;
    song.fromTime = f.in;
    song.toTime = f.out;
    for (int t = 0; t < song.trackCount; ++t) {
        // Tracks beyond the end of the list, such as when it is shorter than the song's track
        // count, are treated as not punched.
        const uint16_t on = static_cast<size_t>(t) < f.punched.size() && f.punched[t] ? 1 : 0;
        if (song.tracks[t].punch == on) continue;
        song.tracks[t].punch = on;
        // The Track List shows the mark.
        Notify(song, SongChange::ForTrack(ChangeKind::TrackChanged, t));
    }
    return true;
}

}  // namespace cx
