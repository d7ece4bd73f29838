// The reading loop of the Standard MIDI File reader and the three ways into it: opening a song,
// merging a file, and reading the clipboard's song image.
#include "files/smf_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "files/smf_chunks.h"
#include "options/settings.h"
#include "song/codec.h"
#include "song/helpers.h"
#include "song/host.h"
#include "song/undo.h"

namespace cx {

namespace {

// Removes every event of one type, keeping the order of the others. The types removed here
// carry no LongData. True when something was removed.
bool DropEvents(Track& t, uint8_t type) {
    Event* events = t.noteData();
    if (events == nullptr) return false;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < t.noteCount; ++i)
        if (events[i].Type() != type) events[kept++] = events[i];
    if (kept == t.noteCount) return false;
    std::fill(events + kept, events + t.noteCount, Event{});
    t.noteCount = kept;
    return true;
}

uint64_t Rescaled(uint32_t value, uint32_t target, uint32_t division) {
    return division == 0 ? UINT64_MAX : uint64_t{value} * target / division;
}

// Times and note lengths from the file's timebase into the song's. The events come in time
// order and rescaling keeps it; a time the track cannot hold stays out of reach of the track,
// so the summary ends the track there, as it does for such a time in a file that is opened.
void Rescale(Song& song, int slot, uint32_t target, uint32_t division) {
    Track& t = song.tracks[slot];
    Event* events = t.noteData();
    if (events == nullptr) return;
    for (uint32_t i = 0; i < t.noteCount; ++i) {
        const uint64_t time = Rescaled(events[i].time, target, division);
        events[i].time = TimeFitsTrack(time) ? static_cast<uint32_t>(time) : UINT32_MAX;
        if (events[i].Type() != kTypeNote) continue;
        const uint64_t length = Rescaled(events[i].value, target, division);
        events[i].value = (length == 0 || length > kOpenEnd) ? 1 : static_cast<uint32_t>(length);
    }
    const uint64_t end = Rescaled(t.endOfTrack, target, division);
    t.endOfTrack = TimeFitsTrack(end) ? static_cast<uint32_t>(end) : 0;
}

// A track read from a file may hold times no track can keep (the decoder stops them at the
// last tick); the summary drops them.
bool PastTheLastTime(const Track& t) {
    return t.noteCount != 0 && !TimeFitsTrack(t.noteData()[t.noteCount - 1].time);
}

// The summary scanned from the file no longer matches events that were removed or rescaled;
// it is computed again from the NoteArray, in the song's timebase.
void RefreshSummary(Song& song, int slot) {
    song.tracks[slot].changed = 1;
    RecalcTrack(song, slot);
}

void WarnConformance(const Song& song, int slot) {
    const Track& t = song.tracks[slot];
    const Settings& options = *song.options;
    if (options.warnFile && slot != 0 && (t.contentFlags & kContentTempoOrTimeSig))
        song.messages.Say(kMsgTempoOutsideTrackZero, {slot});
    // A track 0 with WAVE events announces a wave track, which is not a track of the song.
    const int tracks = song.trackCount - ((t.contentFlags & kContentWave) ? 1 : 0);
    if (options.warnFile && slot == 0 && (t.contentFlags & (kContentChannel | kContentSysEx)) &&
        tracks > 1)
        song.messages.Say(kMsgMidiInTrackZero);
    if (options.warnSysEx && (t.contentFlags & kContentSysEx))
        song.messages.Say(kMsgTrackHasSysEx, {slot});
}

struct LoadContext {
    bool clipboard = false;
    uint16_t target = 0;    // the song's timebase
    uint16_t division = 0;  // the file's, as a timebase
    bool smpte = false;
    bool waveEvents = false;  // a track read so far holds WAVE events
    // Rescaled tracks whose summary and warnings wait for the song's timebase: while chunks
    // are read, the song keeps the file's, in which their streams are scanned.
    std::array<bool, kMaxTracks> rescaled{};
};

// Everything after a chunk's body became the slot's PackedStream.
void LoadTrack(Song& song, int slot, LoadContext& load) {
    if (ExpandTrack(song, slot) != 0) {
        ClearTrackSlot(song, slot, true);
        ExpandTrack(song, slot);
        song.messages.Say(kMsgTrackTooBig, {slot});
    }
    if (song.songKey == kSongKeyUnknown) {
        song.songKey = 7;
        song.minorKey = 0;
    }
    ChooseNoteNames(song);
    if (song.gmMarker == kGmMarkerUndetermined) song.gmMarker = 0;

    Track& t = song.tracks[slot];
    bool altered = false;
    if (load.clipboard) altered |= DropEvents(t, kTypeWave);
    // In a file timed in frames the tempo events time nothing; the song's own tempo keeps the
    // file's speed instead.
    if (load.smpte) altered |= DropEvents(t, kTypeTempo);
    if (load.division != load.target) {
        Rescale(song, slot, load.target, load.division);
        load.rescaled[static_cast<size_t>(slot)] = true;
    } else {
        altered |= PastTheLastTime(t);
        if (altered) RefreshSummary(song, slot);
    }
    if (!load.clipboard && (t.contentFlags & kContentWave)) load.waveEvents = true;

    MarkTrackChanged(song, slot, false);
    if (slot == 0) SetCurrentTrack(song, 0);
    if (!load.clipboard && !load.rescaled[static_cast<size_t>(slot)]) WarnConformance(song, slot);
}

// The song has its own timebase again: the rescaled tracks get their summaries and warnings.
void FinishRescaledTracks(Song& song, const LoadContext& load) {
    for (int slot = 0; slot < song.trackCount; ++slot) {
        if (!load.rescaled[static_cast<size_t>(slot)]) continue;
        RefreshSummary(song, slot);
        if (!load.clipboard) WarnConformance(song, slot);
    }
}

// The tempo that gives a file timed in frames its speed, at the start of track 0.
void InsertSmpteTempo(Song& song, uint32_t tempo) {
    Track& t = song.tracks[0];
    if (!t.notes || ReserveNotes(song, 0, int64_t{t.noteCount} + 1) != 0) return;
    Event* events = t.noteData();
    std::move_backward(events, events + t.noteCount, events + t.noteCount + 1);
    events[0] = Event{0, kTypeTempo, 0, 0, 0, tempo};
    ++t.noteCount;
    RefreshSummary(song, 0);
}

// With more tracks than the table holds, the wave track still is the file's last chunk.
void ReadWaveTrackPastLimit(Song& song, ByteSource& source, const smf::Header& header,
                            SmfFileInfo& info) {
    for (int skip = header.chunkEnd - kMaxTracks - 1; skip > 0; --skip)
        if (!smf::SkipTrackChunk(source)) return;
    if (smf::AtWaveTrack(source)) info.waveTrack = smf::ReadWaveTrack(song, source);
}

// A merged file numbers its waves from 0, and they were added after the song's own: its WAVE
// events move past those, so that each still plays the sound its file named.
void MoveMergedWaveNumbers(Song& song, int firstSlot, size_t songWaves) {
    if (songWaves == 0) return;
    for (int slot = firstSlot; slot < song.trackCount; ++slot) {
        Track& t = song.tracks[slot];
        if (!(t.contentFlags & kContentWave) || !t.notes) continue;
        Event* events = t.noteData();
        for (uint32_t i = 0; i < t.noteCount; ++i)
            if (events[i].Type() == kTypeWave) events[i].value += static_cast<uint32_t>(songWaves);
        MarkTrackChanged(song, slot, false);
    }
}

}  // namespace

void ChooseNoteNames(Song& song) {
    const auto pref = song.options->noteNamePref;
    const bool flats = (pref == Settings::NoteNamePref::FollowKey && song.songKey < 7) ||
                       pref == Settings::NoteNamePref::Flats;
    song.noteNames = flats ? NoteNames::Flats : NoteNames::Sharps;
}

int ReadTracks(Song& song, ByteSource& source, int firstSlot, bool clipboard, SmfFileInfo* info) {
    const uint16_t songTimebase = song.ticksPerBeat;
    smf::Header header;
    if (!smf::ReadHeader(song, source, firstSlot, header)) {
        song.ticksPerBeat = songTimebase;
        if (info) *info = header.info;
        return 1;
    }
    LoadContext load;
    load.clipboard = clipboard;
    load.target = songTimebase;
    load.division = header.timebase.ticksPerBeat;
    load.smpte = header.timebase.smpteTempo != 0;
    // Pasted tracks join the song as it is: only a file read from slot 0 starts a new song.
    const bool newSong = firstSlot == 0 && !clipboard;
    if (newSong) {
        song.songKey = kSongKeyUnknown;
        // Only a key signature at the start of track 0 gives the song a key of its own.
        song.songKeySet = false;
        song.smpteSet = false;
        song.smpteSubFrames = 0;
        song.gmMarker = kGmMarkerUndetermined;
        load.target = load.division;
        song.fromTime = 0;
        song.toTime = kOpenEnd;
        song.wavePrepTime = uint32_t{load.target} * song.options->wavePrep;
    }
    song.loading = true;

    const int announcedEnd = song.trackCount;
    bool finished = true;  // every announced chunk up to the limit was read
    for (int slot = firstSlot; slot < song.trackCount; ++slot) {
        ShowOperationProgress(static_cast<uint16_t>(slot - firstSlot),
                              static_cast<uint16_t>(announcedEnd - firstSlot), 0);
        if (load.waveEvents && slot == header.chunkEnd - 1 && smf::AtWaveTrack(source)) {
            header.info.waveTrack = smf::ReadWaveTrack(song, source);
            --song.trackCount;
            break;
        }
        const smf::Chunk chunk = smf::ReadTrackChunk(song, source, slot);
        if (chunk == smf::Chunk::None) {
            song.trackCount = slot;
            finished = false;
            break;
        }
        LoadTrack(song, slot, load);
        if (chunk == smf::Chunk::Partial) {
            song.trackCount = slot + 1;
            finished = false;
            break;
        }
    }
    if (finished && load.waveEvents && header.chunkEnd > kMaxTracks &&
        song.trackCount == kMaxTracks)
        ReadWaveTrackPastLimit(song, source, header, header.info);
    if (newSong && load.smpte && song.trackCount > 0)
        InsertSmpteTempo(song, header.timebase.smpteTempo);

    if (newSong) song.songChanged = false;
    song.ticksPerBeat = load.target;
    FinishRescaledTracks(song, load);
    song.loading = false;
    ShowOperationProgress(0, 0, 0);
    if (info) *info = header.info;
    return 0;
}

int OpenSong(Song& song, const std::string& path, SmfFileInfo* info) {
    UndoBracket bracket(song, true);
    NewSong(song);
    song.fileName = path;
    int result = 1;
    {
        WaitCursor wait;
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(path, bytes)) {
            song.messages.Say(kMsgOpenFileError, {path});
        } else {
            ByteSource source(bytes);
            result = ReadTracks(song, source, 0, false, info);
        }
    }
    bracket.Close();
    // No half-read song remains.
    if (result != 0) NewSong(song);
    return result;
}

int MergeSong(Song& song, const std::string& path, SmfFileInfo* info) {
    const int firstSlot = song.trackCount;
    const size_t songWaves = song.waves.size();
    int result = 1;
    {
        WaitCursor wait;
        UndoBracket bracket(song, true);
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(path, bytes)) {
            song.messages.Say(kMsgOpenFileError, {path});
        } else {
            ByteSource source(bytes);
            result = ReadTracks(song, source, firstSlot, false, info);
        }
    }
    if (result != 0) {
        for (int slot = firstSlot; slot < kMaxTracks; ++slot) ClearTrackSlot(song, slot, true);
        song.trackCount = firstSlot;
    } else {
        MoveMergedWaveNumbers(song, firstSlot, songWaves);
        song.songChanged = true;
    }
    return result;
}

int ReadSongImage(Song& song, const uint8_t* data, size_t size, int firstSlot) {
    if (data == nullptr) {
        song.messages.Say(kMsgOpenClipboardFile);
        return 1;
    }
    ByteSource source(data, size);
    return ReadTracks(song, source, firstSlot, true);
}

bool FindSongFile(std::string& name, std::string_view pattern) {
    namespace fs = std::filesystem;
    auto isFile = [](const std::string& path) {
        std::error_code ec;
        return fs::exists(path, ec) && !fs::is_directory(path, ec);
    };
    std::string found;
    if (isFile(name)) {
        found = name;
    } else {
        const size_t dot = pattern.rfind('.');
        if (dot == std::string_view::npos) return false;
        const std::string extension(pattern.substr(dot));
        std::string lower = extension;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Names on this system tell case apart; song files are mostly written in lower case.
        for (const std::string& candidate : {name + extension, name + lower}) {
            if (isFile(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    if (found.empty()) return false;
    std::error_code ec;
    const fs::path full = fs::absolute(found, ec);
    name = ec ? found : full.lexically_normal().string();
    return true;
}

}  // namespace cx
