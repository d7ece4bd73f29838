/*
 * Turns a ROL file into song tracks and settles which patch each of its instruments plays. Track 0
 * gets the time signature and tempos, and each voice gets a track of its own from 1 on. Sections
 * are read strictly in file order through one cursor, gathered in per-track event lists and stored
 * a track at a time. Program changes first carry an index into the instrument list. Once the
 * caller has chosen patches, a second pass over the tracks replaces the indexes, so that list must
 * keep its order between the two passes.
 */
#include "files/rol_import.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <system_error>

#include "song/event.h"
#include "song/host.h"
#include "song/memory.h"
#include "song/song_text.h"
#include "song/track_edit.h"
#include "song/undo.h"

namespace cx {

namespace {

constexpr size_t kHeaderSize = 182;
constexpr size_t kTicksPerBeatAt = 44;
constexpr size_t kBeatsPerMeasureAt = 46;
constexpr size_t kNameSize = 15;
constexpr size_t kNoteSize = 4;
// A 16-bit time, the nine name bytes, and three bytes that the reader passes over.
constexpr size_t kInstrumentEventSize = 14;
constexpr size_t kInstrumentNameSize = 9;
constexpr size_t kFloatEventSize = 6;  // time and a float: tempo, volume and pitch events

// The smallest tempo whose microseconds per quarter note still fit the file's 24 bits.
constexpr double kMinTempo = 358;
// Casting a double beyond the range of uint32_t is undefined, so tempos are held to what the
// event's value can carry.
constexpr double kMaxTempo = std::numeric_limits<uint32_t>::max();
constexpr uint16_t kMaxPitchWheel = 16383;

// Built byte by byte, low byte first, so neither the host's byte order nor an odd address matters.
uint16_t U16At(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

float F32At(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    const uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return std::bit_cast<float>(bits);
}

// A walk over the file that hands out byte ranges only when they are all there.
class ByteCursor {
  public:
    explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    const uint8_t* Take(size_t n) {
        // pos_ never passes the size, so the subtraction cannot wrap, while pos_ + n could. A
        // failed take leaves the position where it was.
        if (bytes_.size() - pos_ < n) return nullptr;
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    // n records of `size` bytes, checked before the product is formed.
    const uint8_t* TakeRecords(size_t n, size_t size) {
        // With 20 bytes left and records of 6, n may be at most 3. A count of 0 passes even at the
        // end of the data, so an empty section is not an error. `size` must not be 0.
        if (n > (bytes_.size() - pos_) / size) return nullptr;
        return Take(n * size);
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// Tempos are kept in hundredths: a multiplier of 1.0 on a basic tempo of 120 gives 12000.5, cut to
// 12000. The added 0.5 makes the cut round to nearest. NaN, which infinity times zero also yields,
// would pass through the clamp, so it is replaced by 12000 first.
uint32_t TempoValue(float multiplier, float basicTempo) {
    const double tempo = double{multiplier} * double{basicTempo} * 100.0 + 0.5;
    if (std::isnan(tempo)) return 12000;
    return static_cast<uint32_t>(std::clamp(tempo, kMinTempo, kMaxTempo));
}

// A velocity of 0 would turn the note into a note-off, so silence is the softest note.
uint8_t VelocityFromVolume(float volume) {
    const double v = double{volume} * 127.0;
    // Written as a negation so that NaN, which fails every comparison, also lands here. A volume
    // of 0.5 gives 63.5, stored as 63.
    if (!(v >= 1.0)) return 1;
    return static_cast<uint8_t>(std::min(v, 127.0));
}

// The bend is clamped rather than wrapped, so that a full bend up stays a bend up.
uint16_t PitchWheelValue(float pitch) {
    const double v = double{pitch} * 8192.0;
    if (!(v >= 0.0)) return 0;
    return static_cast<uint16_t>(std::min(v, double{kMaxPitchWheel}));
}

// Names become list lines split at tabs and settings keys, so control characters go.
std::string InstrumentName(const uint8_t* field) {
    // The name ends at the first zero byte, or fills all nine bytes when there is none.
    const size_t length = std::find(field, field + kInstrumentNameSize, uint8_t{0}) - field;
    std::string name(reinterpret_cast<const char*>(field), length);
    for (char& c : name)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '_';
    return name;
}

// Reads one file into one song. The file's bytes, the settings and the instrument list are only
// referred to, so they must outlive the reader. The event lists are reused from track to track and
// must be emptied before each voice.
class RolReader {
  public:
    RolReader(Song& song, std::span<const uint8_t> file, const ProfileSection& settings,
              RolInstrumentList& instruments)
        : song_(song), in_(file), settings_(settings), instruments_(instruments) {}

    bool Read(std::string_view fileName);

  private:
    bool Marker(std::string_view marker, const char* question);
    bool Header(std::string_view fileName);
    bool Tempo();
    bool Voice(int track);
    bool Notes();
    bool Instruments(Track& track);
    bool Volumes();
    bool Pitches();
    // Indexes returned here are stored in events, so entries are only ever appended; byName_ and
    // instruments_ must grow together.
    size_t InstrumentIndex(const std::string& name);
    bool Store(int track);

    Song& song_;
    ByteCursor in_;
    const ProfileSection& settings_;
    RolInstrumentList& instruments_;
    // The events of the track being read. Program changes and bends come first, so that at
    // equal times they stay ahead of the notes they apply to when the track is sorted.
    std::vector<Event> programs_, pitches_, notes_;
    // Whole names, in any case: a name that merely begins another is a different instrument.
    std::map<std::string, size_t, LessIgnoringCase> byName_;
};

bool RolReader::Read(std::string_view fileName) {
    instruments_.clear();
    if (!Header(fileName) || !Tempo()) return false;
    WaitCursor wait;
    // The voices follow one another in the file, so a failure in one leaves no known place to
    // resume and ends the whole read. Tracks stored before it stay in the song, and the caller has
    // to clear them.
    for (int track = 1; track <= kRolVoices; ++track)
        if (!Voice(track)) return false;
    return true;
}

// Every section starts with its name; a wrong one is the user's call.
bool RolReader::Marker(std::string_view marker, const char* question) {
    const uint8_t* name = in_.Take(kNameSize);
    if (!name) return false;
    // Only as many bytes as the marker has are compared; the rest of the 15-byte field may hold
    // anything. The field is consumed either way, so if the user says yes, reading goes on as
    // though the name had matched.
    if (std::memcmp(name, marker.data(), marker.size()) == 0) return true;
    return song_.messages.Ask(ReportMessage::Kind::YesNo, question);
}

bool RolReader::Header(std::string_view fileName) {
    const uint8_t* header = in_.Take(kHeaderSize);
    if (!header) return false;
    const uint16_t ticksPerBeat = U16At(header + kTicksPerBeatAt);
    // The file form has no room for a timebase of 0 or one with the top bit set.
    if (ticksPerBeat == 0 || ticksPerBeat >= 0x8000) return false;
    song_.tracks[0].name = std::string(CutSongText(fileName, kMaxTrackName));
    song_.ticksPerBeat = ticksPerBeat;
    programs_.clear();
    pitches_.clear();
    notes_.clear();
    if (!TryResize(notes_, 1)) return false;
    // The time signature waits in slot 0 of notes_ until the tempo section is read. Tempo()
    // appends behind it and stores both, so nothing may clear notes_ in between.
    notes_[0] = Event{0, kTypeTimeSig, header[kBeatsPerMeasureAt], 2, 0, 0};
    return true;
}

bool RolReader::Tempo() {
    if (!Marker("Tempo", kMsgRolMissingTempo)) return false;
    const uint8_t* fields = in_.Take(6);
    if (!fields) return false;
    const float basicTempo = F32At(fields);
    const uint16_t count = U16At(fields + 4);
    const uint8_t* events = in_.TakeRecords(count, kFloatEventSize);
    // Growing keeps the time signature in slot 0, so the tempo events start at index 1.
    if (!events || !TryResize(notes_, size_t{1} + count)) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = events + i * kFloatEventSize;
        notes_[1 + i] = Event{U16At(e), kTypeTempo, 0, 0, 0, TempoValue(F32At(e + 2), basicTempo)};
    }
    return Store(0);
}

bool RolReader::Voice(int track) {
    SetCurrentTrack(song_, track);
    programs_.clear();
    pitches_.clear();
    notes_.clear();
    // This is the order of the sections in the file, and && stops at the first failure. Volumes()
    // also needs the notes already in place, because it writes velocities into them.
    return Notes() && Instruments(song_.tracks[track]) && Volumes() && Pitches() && Store(track);
}

bool RolReader::Notes() {
    if (!Marker("Voix", kMsgRolMissingNotes)) return false;
    const uint8_t* field = in_.Take(2);
    if (!field) return false;
    const uint32_t totalLength = U16At(field);
    // Counted first, so the notes are stored in one allocation; rests take no event.
    const uint8_t* first = nullptr;
    size_t records = 0, sounding = 0;
    // The section gives a total length, not a count, so records are taken until their durations
    // reach it: a total of 48 with durations 24, 12 and 12 makes three records. The last may
    // overshoot. A total of 0 takes none, and `first` stays null but unused. The sum cannot
    // overflow, as it is below 65536 before the last addition.
    for (uint32_t length = 0; length < totalLength; ++records) {
        const uint8_t* note = in_.Take(kNoteSize);
        if (!note) return false;
        if (!first) first = note;
        length += U16At(note + 2);
        if (U16At(note) != 0) ++sounding;
    }
    if (!TryResize(notes_, sounding)) return false;
    uint32_t time = 0;
    size_t stored = 0;
    for (size_t i = 0; i < records; ++i) {
        // The records were taken one after another with nothing between, so they can be indexed
        // from the first.
        const uint8_t* note = first + i * kNoteSize;
        const uint16_t key = U16At(note);
        const uint16_t duration = U16At(note + 2);
        if (key != 0) {
            const auto data1 = static_cast<uint8_t>(std::min<uint16_t>(key, 127));
            // The 64 is a placeholder; Volumes() overwrites it for every note.
            notes_[stored++] = Event{time, kTypeNote, data1, 64, 0, duration};
        }
        // Rests advance the time too, otherwise later notes would move forward into the gap.
        time += duration;
    }
    return true;
}

bool RolReader::Instruments(Track& track) {
    if (!Marker("Timbre", kMsgRolMissingInstruments)) return false;
    const uint8_t* field = in_.Take(2);
    if (!field) return false;
    const uint16_t count = U16At(field);
    const uint8_t* events = in_.TakeRecords(count, kInstrumentEventSize);
    if (!events || !TryResize(programs_, count)) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = events + i * kInstrumentEventSize;
        const std::string name = InstrumentName(e + 2);
        // The voice's first instrument labels the track: as its name if it has none, else as its
        // instrument if that is empty.
        if (i == 0) {
            if (track.name.empty())
                track.name = name;
            else if (track.instrument.empty())
                track.instrument = name;
        }
        const size_t index = InstrumentIndex(name);
        // An index equal to the list's size means the entry could not be added; after a success
        // the list is longer than the index.
        if (index == instruments_.size()) return false;
        // The patch is provisional. The list index travels in the value field until
        // ApplyRolPatches swaps it for the chosen patch.
        programs_[i] = Event{U16At(e),
                             kTypeProgram,
                             instruments_[index].patch,
                             kNoBank,
                             0,
                             static_cast<uint32_t>(index)};
    }
    return true;
}

// The instrument's position in the list, adding it with its remembered patch (or its index)
// when it is new; the list's size when memory ran out.
size_t RolReader::InstrumentIndex(const std::string& name) {
    if (const auto found = byName_.find(name); found != byName_.end()) return found->second;
    const size_t index = instruments_.size();
    // A new fourth instrument defaults to patch 3, and from the 128th on the default stays at 127.
    // Stored numbers come from settings text, so they are clamped as well.
    const int32_t stored =
        ReadProfileInt(settings_, name, static_cast<int32_t>(std::min<size_t>(index, 127)));
    try {
        instruments_.push_back({name, static_cast<uint8_t>(std::clamp(stored, 0, 127))});
        byName_.emplace(name, index);
    } catch (const std::bad_alloc&) {
        // If the map insertion failed after the push, this removes the new entry; if the push
        // itself failed, it changes nothing. Either way the size equals `index`, which the caller
        // takes as failure.
        instruments_.resize(index);
    }
    return index;
}

bool RolReader::Volumes() {
    if (!Marker("Volume", kMsgRolMissingVolumes)) return false;
    const uint8_t* field = in_.Take(2);
    if (!field) return false;
    const uint16_t count = U16At(field);
    const uint8_t* events = in_.TakeRecords(count, kFloatEventSize);
    if (!events) return false;
    // Notes before the first volume event play at full velocity.
    uint8_t velocity = 127;
    size_t note = 0;
    // Walks notes and volume events together, relying on the notes being in time order. Each event
    // first settles the notes before it with the old velocity, then sets the new one. With volume
    // 0.5 at time 0 and 1.0 at 48, notes at 0 and 24 get 63 and a note at 48 gets 127.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = events + i * kFloatEventSize;
        const uint16_t time = U16At(e);
        for (; note < notes_.size() && notes_[note].time < time; ++note)
            notes_[note].data2 = velocity;
        velocity = VelocityFromVolume(F32At(e + 2));
    }
    for (; note < notes_.size(); ++note) notes_[note].data2 = velocity;
    return true;
}

bool RolReader::Pitches() {
    if (!Marker("Pitch", kMsgRolMissingPitches)) return false;
    const uint8_t* field = in_.Take(2);
    if (!field) return false;
    const uint16_t count = U16At(field);
    const uint8_t* events = in_.TakeRecords(count, kFloatEventSize);
    if (!events) return false;
    // The option is checked only after the records are taken, because the cursor must be past them
    // for the next voice to start at its own marker.
    if (!song_.options->rolPWhl) return true;
    if (!TryResize(pitches_, count)) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = events + i * kFloatEventSize;
        const uint16_t value = PitchWheelValue(F32At(e + 2));
        // The 14-bit value is split into low and high seven bits: 8192 becomes 0 and 64.
        pitches_[i] = Event{U16At(e),
                            kTypePitchWheel,
                            static_cast<uint8_t>(value & 0x7F),
                            static_cast<uint8_t>(value >> 7),
                            0,
                            0};
    }
    return true;
}

bool RolReader::Store(int track) {
    const size_t count = programs_.size() + pitches_.size() + notes_.size();
    // Room is reserved before the edit opens, so running out of memory leaves no half-written
    // track.
    if (ReserveNotes(song_, track, static_cast<int64_t>(count)) != 0) return false;
    TrackEdit edit(song_, track);
    Event* out = std::copy(programs_.begin(), programs_.end(), edit.notes());
    out = std::copy(pitches_.begin(), pitches_.end(), out);
    std::copy(notes_.begin(), notes_.end(), out);
    edit.track().noteCount = static_cast<uint32_t>(count);
    // The lists were joined end to end, so their times start over at each seam and the track needs
    // sorting.
    edit.SortOnClose();
    return true;
}

bool ReadWholeFile(std::FILE* file, std::vector<uint8_t>& bytes) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file);
    // ftell returns -1 on failure, which must be caught before the cast turns it into a huge size.
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    if (!TryResizeExact(bytes, static_cast<size_t>(size))) return false;
    return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

// Returns 0 on success and 1 after telling the user. On failure the song and the list may be
// partly filled.
int ReadRolFromMemory(Song& song, std::span<const uint8_t> file, std::string_view fileName,
                      const ProfileSection& settings, RolInstrumentList& instruments) {
    RolReader reader(song, file, settings, instruments);
    if (reader.Read(fileName)) return 0;
    song.messages.Say(kMsgRolImportFailed);
    return 1;
}

int ReadRol(Song& song, const std::string& path, const ProfileSection& settings,
            RolInstrumentList& instruments) {
    // Cleared here as well, since the early returns below never reach the reader that would do it.
    instruments.clear();
    std::error_code error;
    // On some platforms fopen opens a directory for reading, so directories are turned away first.
    // The error_code overload keeps the check from throwing; if it fails, fopen decides.
    std::FILE* file =
        std::filesystem::is_directory(path, error) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file) {
        song.messages.Say(kMsgRolCannotOpen, {path});
        return 1;
    }
    std::vector<uint8_t> bytes;
    const bool read = ReadWholeFile(file, bytes);
    std::fclose(file);
    if (!read) {
        song.messages.Say(kMsgRolImportFailed);
        return 1;
    }
    const std::string fileName = std::filesystem::path(path).filename().string();
    return ReadRolFromMemory(song, bytes, fileName, settings, instruments);
}

// Needs the list as the read left it, with only the patches changed, because events refer to it by
// position. Run it once per read: it resets the value to 0, which a second run would take for the
// first instrument.
void ApplyRolPatches(Song& song, const RolInstrumentList& instruments, ProfileSection& settings) {
    if (song.options->rolSvPat) {
        for (const RolInstrument& instrument : instruments) {
            if (instrument.name.empty()) continue;
            // No patch is -1, so an absent key always differs and gets written; a key that already
            // holds the patch is left alone.
            if (ReadProfileInt(settings, instrument.name, -1) != instrument.patch)
                WriteProfileInt(settings, instrument.name, instrument.patch);
        }
    }
    const int lastTrack = std::min(kRolVoices, song.trackCount - 1);
    for (int track = 1; track <= lastTrack; ++track) {
        Track& t = song.tracks[track];
        if (!t.notes && !t.packed) continue;
        TrackEdit edit(song, track);
        Event* events = edit.notes();
        bool changed = false;
        for (uint32_t i = 0; i < t.noteCount; ++i) {
            Event& e = events[i];
            // A value outside the list is no index into it, so that event is left as it is.
            if (e.Type() != kTypeProgram || e.value >= instruments.size()) continue;
            e.data1 = instruments[e.value].patch;
            e.value = 0;
            changed = true;
        }
        if (!changed) edit.CloseWithoutCommit();
    }
}

std::string RolListLine(const RolInstrumentList& instruments, size_t index, int patchBase) {
    if (index >= instruments.size()) return {};
    const RolInstrument& instrument = instruments[index];
    return FormatPrintf("%s\t%d\t%d", {instrument.name, int{instrument.patch} + patchBase,
                                       static_cast<int64_t>(index)});
}

// The inverse of the patch column above: with a base of 1, a shown 1 gives patch 0, and a shown
// 200 is clamped to 127.
uint8_t RolPatchFromShown(int64_t shown, int patchBase) {
    return static_cast<uint8_t>(std::clamp<int64_t>(shown - patchBase, 0, 127));
}

int ImportRol(Song& song, const std::string& path, ProfileSection& settings,
              const RolPatchChooser& choose) {
    NewSong(song);
    UndoBracket bracket(song, true);
    RolInstrumentList instruments;
    int result = 1;
    // The chooser may change the patches in the list before they are applied. An empty chooser
    // counts as a cancel, and it is not called when reading failed.
    if (ReadRol(song, path, settings, instruments) == 0 && choose && choose(instruments)) {
        ApplyRolPatches(song, instruments, settings);
        result = 0;
    }
    // Nothing of a failed or cancelled import stays behind.
    if (result != 0) NewSong(song);
    bracket.Close();
    return result;
}

}  // namespace cx
