// Encoding a NoteArray into a PackedStream: whole tracks for files and playback, From-To
// sections and selections for the clipboard.
#include <algorithm>
#include <new>
#include <vector>

#include "song/codec.h"
#include "song/codec_internal.h"
#include "song/memory.h"
#include "song/song.h"

namespace cx {

namespace {

using namespace codec;

// Writes the events of one track as an encoded stream into a byte vector, starting at a given
// offset. ToMidi sets up an OutputState, writes a preamble that depends on the stream form, lets
// Encoder merge the array's events with the note ends that fall due, and closes with an
// end-of-track event. Encoder relies on the array being in time order, because each event first
// releases the queued ends up to its own time. Once st.outOfMemory is set the loops stop and
// ToMidi returns 0.
void PutLE(uint8_t* p, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void WriteSpecific(OutputState& st, uint8_t subtype, const uint8_t* payload, uint32_t length) {
    // The payload may hold at most 12 bytes, which the three 4-byte song settings fill exactly.
    uint8_t bytes[kSpecificHeader + 12] = {0x00, 0x00, 0x5B, subtype};
    std::copy(payload, payload + length, bytes + kSpecificHeader);
    WriteMetaNow(st, kMetaSpecific, bytes, kSpecificHeader + length);
}

void WriteText(OutputState& st, uint8_t type, const std::string& text) {
    WriteMetaNow(st, type, reinterpret_cast<const uint8_t*>(text.data()),
                 static_cast<uint32_t>(text.size()));
}

void WritePort(OutputState& st, const Track& t) {
    WriteMetaNow(st, kMetaPort, &t.port, 1);
}

void WriteAdjustments(OutputState& st, const Track& t) {
    uint8_t payload[8];
    payload[0] = static_cast<uint8_t>(t.transpose);
    payload[1] = static_cast<uint8_t>(t.velocityAdjust);
    PutLE(payload + 2, t.loops, 2);
    PutLE(payload + 4, static_cast<uint32_t>(t.delay), 4);
    WriteSpecific(st, kSpecificAdjustments, payload, sizeof payload);
}

// Whether the events begin with a text that a reader would take for the track's name (types 1
// and 3) or instrument (type 4).
bool FirstTextAtZero(const Event* notes, uint32_t count, bool name) {
    for (uint32_t i = 0; i < count && notes[i].time == 0; ++i) {
        if (notes[i].Type() != kTypeText) continue;
        const uint8_t type = notes[i].data1;
        if (name ? (type == kMetaText || type == kMetaTrackName) : type == kMetaInstrument)
            return true;
    }
    return false;
}

// The name as the stream had it while it still gives the name shown; otherwise the name shown,
// and an empty one too when a text at time 0 would otherwise be read back as the name.
enum class NameForm { None, AsRead, Shown };

NameForm HowNameIsWritten(const StreamText& read, const std::string& shown, bool textFollows) {
    if (read.type != 0 && NameFromText(reinterpret_cast<const uint8_t*>(read.bytes.data()),
                                       static_cast<uint32_t>(read.bytes.size())) == shown)
        return NameForm::AsRead;
    return !shown.empty() || textFollows ? NameForm::Shown : NameForm::None;
}

void WriteName(OutputState& st, const StreamText& read, const std::string& shown, uint8_t type,
               bool textFollows) {
    switch (HowNameIsWritten(read, shown, textFollows)) {
        case NameForm::AsRead:
            WriteMetaNow(st, read.type, reinterpret_cast<const uint8_t*>(read.bytes.data()),
                         static_cast<uint32_t>(read.bytes.size()));
            break;
        case NameForm::Shown:
            WriteText(st, type, shown);
            break;
        case NameForm::None:
            break;
    }
}

void FilePreamble(OutputState& st, const Song& song, const Track& t, bool trackZero,
                  const Event* notes, uint32_t count) {
    if (trackZero && song.gmMarker != 0 && song.gmMarker != kGmMarkerUndetermined) {
        const uint8_t marker[] = {0x00, 0x00, 0x41};
        WriteMetaNow(st, kMetaSpecific, marker, sizeof marker);
    }
    if (trackZero && !song.waves.empty()) {
        uint8_t settings[12];
        PutLE(settings, song.wavePrepTime, 4);
        PutLE(settings + 4, song.fromTime, 4);
        PutLE(settings + 8, song.toTime, 4);
        WriteSpecific(st, kSpecificSongSettings, settings, sizeof settings);
    }
    WriteName(st, t.nameText, t.name, kMetaTrackName, FirstTextAtZero(notes, count, true));
    WriteName(st, t.instrumentText, t.instrument, kMetaInstrument,
              FirstTextAtZero(notes, count, false));
    if (trackZero && song.songKeySet) {
        const uint8_t key[] = {static_cast<uint8_t>(song.songKey - 7), song.minorKey};
        WriteMetaNow(st, kMetaKeySig, key, sizeof key);
    }
    if (trackZero && song.smpteSet) {
        const uint8_t smpte[] = {song.smpteStart[0], song.smpteStart[1], song.smpteStart[2],
                                 song.smpteStart[3], song.smpteSubFrames};
        WriteMetaNow(st, kMetaSmpte, smpte, sizeof smpte);
    }
    WritePort(st, t);
    if (t.transpose != 0 || t.velocityAdjust != 0 || t.delay != 0 || t.loops != 1)
        WriteAdjustments(st, t);
}

void PiecePreamble(OutputState& st, const Track& t) {
    WritePort(st, t);
    // A delay alone does not bring out the block here, but a block written for another reason
    // still carries it.
    if (t.transpose != 0 || t.velocityAdjust != 0 || t.loops != 1) WriteAdjustments(st, t);
}

// The notes whose ends are still to be written, as keys (end time << 32 | array index) in a
// binary min-heap: the earliest end first, and on equal ends the note earlier in the array.
// Hand-written rather than std::push_heap/pop_heap so that the descent picks the smaller child
// without a branch; with thousands of notes sounding a mispredicted branch per level is most
// of the cost.
class EndQueue {
  public:
    bool Empty() const { return keys_.empty(); }
    uint64_t Top() const { return keys_.front(); }

    // Larger parents move down into the hole and the key is stored once at its final place.
    void Push(uint64_t key) {
        keys_.push_back(key);
        size_t hole = keys_.size() - 1;
        while (hole > 0) {
            const size_t parent = (hole - 1) / 2;
            if (keys_[parent] <= key) break;
            keys_[hole] = keys_[parent];
            hole = parent;
        }
        keys_[hole] = key;
    }

    // The queue must not be empty. For keys 2, 5, 3, 9 the last key is 9: 3 moves up to the root,
    // the hole becomes index 2, and 9 stays there because its parent 3 is smaller, leaving 3, 5,
    // 9.
    void Pop() {
        const uint64_t last = keys_.back();
        keys_.pop_back();
        const size_t n = keys_.size();
        if (n == 0) return;
        uint64_t* k = keys_.data();
        // Move the hole at the root down to a leaf along the smaller children, then let the
        // last key rise from there: it usually belongs near the bottom.
        size_t hole = 0;
        for (size_t child = 1; child < n; child = 2 * hole + 1) {
            // The bound test covers a parent with a single child, where there is no right sibling
            // to compare.
            if (child + 1 < n) child += k[child + 1] < k[child] ? 1 : 0;
            k[hole] = k[child];
            hole = child;
        }
        while (hole > 0) {
            const size_t parent = (hole - 1) / 2;
            if (k[parent] <= last) break;
            k[hole] = k[parent];
            hole = parent;
        }
        k[hole] = last;
    }

  private:
    std::vector<uint64_t> keys_;
};

// The encoder proper: the events in array order, with the note ends (and in files the WAVE
// preparations) merged in by time.
class Encoder {
  public:
    Encoder(Song& song, Event* notes, uint32_t count, OutputState& st, StreamForm form)
        : notes_(notes),
          count_(count),
          st_(st),
          form_(form),
          from_(song.fromTime),
          to_(song.toTime),
          prepTime_(song.wavePrepTime),
          useBank_(song.options->useBank != 0) {
        if (form_ == StreamForm::File) nextWave_ = NextWave(0);
        for (uint32_t i = 0; i < count_; ++i) {
            const Event& e = notes_[i];
            if (e.Type() == kTypeControl && e.data1 == kControlAllNotesOff && Passes(e))
                allNotesOff_.push_back(AllNotesOffKey(e.time, e.Channel()));
        }
        std::sort(allNotesOff_.begin(), allNotesOff_.end());
    }

    void Run() {
        for (uint32_t i = 0; i < count_ && !st_.outOfMemory; ++i) {
            Event& e = notes_[i];
            // Ends due at this very time go out before the event, so a key struck again is
            // released first. This runs for events that are not included too, since earlier notes
            // may end here.
            EndNotesUpTo(e.time);
            Prepare(e.time);
            const bool included = Passes(e);
            if (included) Write(e);
            if (e.Type() == kTypeNote) {
                // The caller's array is changed, for notes outside the section or selection as
                // well. A length of at least 1 puts the end after the start.
                if (e.value == 0) e.value = 1;
                if (included) PushEnd(e, i);
            }
        }
        // This limit lies above any queued end, so notes still sounding are ended at their own
        // times, even past the end of the section.
        EndNotesUpTo(UINT64_MAX);
    }

  private:
    bool Passes(const Event& e) const {
        switch (form_) {
            case StreamForm::File:
                return true;
            case StreamForm::Section:
                // The section is half open: an event exactly at To is left out.
                return e.time >= from_ && e.time < to_;
            case StreamForm::Selection:
                return e.Selected();
        }
        return false;
    }

    void PushEnd(const Event& e, uint32_t index) {
        // Added in 64 bits and capped, because a 32-bit sum would wrap: time 100 with length
        // UINT32_MAX would end at 99, before its start.
        const uint64_t end = std::min<uint64_t>(uint64_t{e.time} + e.value, UINT32_MAX);
        ends_.Push(end << 32 | index);
    }

    void EndNotesUpTo(uint64_t time) {
        while (!ends_.Empty() && (ends_.Top() >> 32) <= time && !st_.outOfMemory) {
            const uint32_t end = static_cast<uint32_t>(ends_.Top() >> 32);
            const Event& note = notes_[static_cast<uint32_t>(ends_.Top())];
            ends_.Pop();
            Prepare(end);
            if (!EndedByAllNotesOff(note, end)) OutEvent(st_, {end, note.status, note.data1, 0, 0});
        }
    }

    static uint64_t AllNotesOffKey(uint32_t time, uint8_t channel) {
        return uint64_t{time} << 4 | channel;
    }

    // A note that an All Notes Off ended as it was read needs no end of its own while the
    // controller is still written at that time.
    bool EndedByAllNotesOff(const Event& note, uint32_t end) const {
        return (note.flags & kEndedByAllNotesOffFlag) != 0 &&
               std::binary_search(allNotesOff_.begin(), allNotesOff_.end(),
                                  AllNotesOffKey(end, note.Channel()));
    }

    uint32_t NextWave(uint32_t from) const {
        while (from < count_ && notes_[from].Type() != kTypeWave) ++from;
        return from;
    }

    void Prepare(uint32_t time) {
        while (nextWave_ < count_ && !st_.outOfMemory) {
            const Event& wave = notes_[nextWave_];
            // Held at 0 for waves near the start: with a preparation time of 500, a wave at 800 is
            // prepared at 300 and one at 300 is prepared at 0.
            const uint32_t at = wave.time > prepTime_ ? wave.time - prepTime_ : 0;
            // Waves are taken in array order, so the first one not yet due ends the search.
            if (at > time) break;
            OutEvent(st_, {at, kTypeWave, kSpecificWavePrep, 0, wave.value});
            nextWave_ = NextWave(nextWave_ + 1);
        }
    }

    void Write(const Event& e) {
        switch (e.Type()) {
            case kTypeTempo:
                OutEvent(st_, {e.time, e.status, e.data1, e.data2, e.value});
                return;
            case kTypeWave:
                OutEvent(st_, {e.time, kTypeWave, kSpecificWave, 0, e.value});
                return;
            case kTypeProgram:
                if (useBank_) WriteBank(e);
                OutEvent(st_, {e.time, e.status, e.data1, 0, 0});
                return;
            default:
                // A status byte above F0 in an array would pass for an end of track or worse.
                if (e.status > 0xF0) {
                    RejectStatus(st_, e.status);
                    return;
                }
                OutEvent(st_, {e.time, e.status, e.data1, e.data2, e.value});
                return;
        }
    }

    void WriteBank(const Event& e) {
        const uint8_t control = static_cast<uint8_t>(kTypeControl | e.Channel());
        const bool msb = e.data2 != kNoBank;
        if ((e.value & kBankAsRead) == 0) {
            if (!msb) return;
            OutEvent(st_, {e.time, control, kControlBankSelectLsb, 0, 0});
            OutEvent(st_, {e.time, control, kControlBankSelect, e.data2, 0});
            return;
        }
        const bool lsb = (e.value & kBankLsbPresent) != 0;
        const uint8_t lsbValue = static_cast<uint8_t>(e.value & 0x7F);
        const bool lsbFirst = (e.value & kBankLsbFirst) != 0;
        if (lsb && lsbFirst) OutEvent(st_, {e.time, control, kControlBankSelectLsb, lsbValue, 0});
        if (msb) OutEvent(st_, {e.time, control, kControlBankSelect, e.data2, 0});
        if (lsb && !lsbFirst) OutEvent(st_, {e.time, control, kControlBankSelectLsb, lsbValue, 0});
    }

    Event* notes_;
    uint32_t count_;
    OutputState& st_;
    StreamForm form_;
    uint32_t from_;
    uint32_t to_;
    uint32_t prepTime_;
    bool useBank_;
    uint32_t nextWave_ = UINT32_MAX;
    EndQueue ends_;
    std::vector<uint64_t> allNotesOff_;  // time and channel of every All Notes Off written
};

// A section starts at From even when its first event comes later, while a selection starts at its
// first selected event, or at 0 if nothing is selected.
uint32_t StartTime(const Song& song, const Event* notes, uint32_t count, StreamForm form) {
    switch (form) {
        case StreamForm::File:
            return 0;
        case StreamForm::Section:
            return song.fromTime;
        case StreamForm::Selection:
            for (uint32_t i = 0; i < count; ++i)
                if (notes[i].Selected()) return notes[i].time;
            return 0;
    }
    return 0;
}

}  // namespace

int PreambleTexts(const Track& t) {
    const Event* notes = t.noteData();
    const uint32_t count = notes ? t.noteCount : 0;
    int texts = 0;
    if (HowNameIsWritten(t.nameText, t.name, FirstTextAtZero(notes, count, true)) != NameForm::None)
        ++texts;
    if (HowNameIsWritten(t.instrumentText, t.instrument, FirstTextAtZero(notes, count, false)) !=
        NameForm::None)
        ++texts;
    return texts;
}

int BankSelectsWritten(const Event& e, bool useBank) {
    if (!useBank || e.Type() != kTypeProgram) return 0;
    const int msb = e.data2 != kNoBank ? 1 : 0;
    if ((e.value & kBankAsRead) == 0) return 2 * msb;
    return msb + ((e.value & kBankLsbPresent) != 0 ? 1 : 0);
}

uint32_t ToMidi(Song& song, Event* notes, uint32_t count, std::vector<uint8_t>& out,
                uint32_t offset, int track, StreamForm form) {
    if (out.size() < offset && !TryResize(out, offset)) return 0;
    if (notes == nullptr) count = 0;
    OutputState st;
    st.song = &song;
    st.track = track;
    st.out = &out;
    st.position = offset;
    st.lastTime = StartTime(song, notes, count, form);

    const Track& t = song.tracks[track];
    try {
        if (form == StreamForm::File)
            FilePreamble(st, song, t, track == 0, notes, count);
        else
            PiecePreamble(st, t);
        Encoder encoder(song, notes, count, st, form);
        encoder.Run();
    } catch (const std::bad_alloc&) {
        st.outOfMemory = true;
    }
    // A file keeps the track's length; a piece of a track ends with its last event.
    const uint32_t end =
        form == StreamForm::File ? std::max(st.lastTime, t.endOfTrack) : st.lastTime;
    OutEvent(st, {end, 0xFF, kMetaEndOfTrack, 0, 0});

    if (st.outOfMemory || st.position > UINT32_MAX) return 0;
    out.resize(st.position);
    return static_cast<uint32_t>(st.position);
}

}  // namespace cx
