#pragma once
// Pieces the codec's readers and writers share. Not for use outside the codec: the rules here
// must stay identical between the summary (which sizes the NoteArray) and the decoder (which
// fills it), or the decoder could run out of room.

#include <algorithm>
#include <cstdint>
#include <string>

#include "song/event.h"
#include "song/stream_reader.h"
#include "song/track.h"

namespace cx {

struct Song;
struct OutputState;

namespace codec {

inline constexpr uint8_t kMetaText = 0x01;
inline constexpr uint8_t kMetaCopyright = 0x02;
inline constexpr uint8_t kMetaTrackName = 0x03;
inline constexpr uint8_t kMetaInstrument = 0x04;
inline constexpr uint8_t kMetaCuePoint = 0x07;
inline constexpr uint8_t kMetaPort = 0x21;
inline constexpr uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr uint8_t kMetaTempo = 0x51;
inline constexpr uint8_t kMetaSmpte = 0x54;
inline constexpr uint8_t kMetaTimeSig = 0x58;
inline constexpr uint8_t kMetaKeySig = 0x59;
inline constexpr uint8_t kMetaSpecific = 0x7F;

// Subtypes of the program's own sequencer-specific events (FF 7F len 00 00 5B subtype ...).
inline constexpr uint8_t kSpecificLastMci = 0x0F;
inline constexpr uint8_t kSpecificWave = 0x10;
inline constexpr uint8_t kSpecificWavePrep = 0x11;
inline constexpr uint8_t kSpecificAdjustments = 0x20;
inline constexpr uint8_t kSpecificSongSettings = 0x21;
inline constexpr uint32_t kSpecificHeader = 4;  // 00 00 5B and the subtype byte

inline constexpr uint8_t kControlBankSelect = 0;
inline constexpr uint8_t kControlBankSelectLsb = 32;
inline constexpr uint8_t kControlAllNotesOff = 123;

inline constexpr uint32_t kDefaultTempo = 12000;  // 120.00 beats per minute

inline bool IsText(uint8_t metaType) {
    return metaType >= kMetaText && metaType <= kMetaCuePoint;
}

// The subtype of one of the program's own events, or -1 for any other meta event.
inline int SpecificSubtype(const StreamItem& item) {
    if (item.metaType != kMetaSpecific || item.length < kSpecificHeader) return -1;
    if (item.data[0] != 0x00 || item.data[1] != 0x00 || item.data[2] != 0x5B) return -1;
    return item.data[3];
}

// Subtypes that become events of a NoteArray: MCI commands and WAVE events.
inline bool IsStoredSpecific(int subtype) {
    return subtype >= 0 && subtype <= kSpecificWave;
}

// A little-endian number of `width` bytes at `offset` of a payload; bytes the payload does not
// have read as 0.
inline uint32_t PayloadLE(const StreamItem& item, uint32_t offset, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t at = offset + i;
        if (at < item.length) value |= uint32_t{item.data[at]} << (8 * i);
    }
    return value;
}

inline uint8_t PayloadByte(const StreamItem& item, uint32_t offset) {
    return offset < item.length ? item.data[offset] : uint8_t{0};
}

// A tempo meta event's microseconds per quarter note as hundredths of a beat per minute. A zero
// tempo cannot be divided by; it reads as the default tempo. Only a tempo of 1 microsecond
// lies beyond 32 bits; the largest value stands for it and writes back as 1.
inline uint32_t TempoFromMicroseconds(uint32_t microseconds) {
    if (microseconds == 0) return kDefaultTempo;
    return static_cast<uint32_t>(std::min<uint64_t>(HundredthsBpm(microseconds), UINT32_MAX));
}

// The inverse, before it is cut to the 24 bits of the meta event. A tempo value of 0 (an
// event whose tempo was wrapped to 0 or never set) is written as the default tempo.
inline uint32_t MicrosecondsFromTempo(uint32_t value) {
    if (value == 0) value = kDefaultTempo;
    return static_cast<uint32_t>(MicrosecondsPerQuarter(value));
}

// What a tempo read as `microseconds` keeps beside its value: nothing (0) when the value alone
// gives them back, else their low 16 bits. Fewer than 65536 microseconds give the same value at
// any tempo a file can hold, so those bits tell which one it was.
inline uint16_t TempoKeep(uint32_t microseconds, uint32_t value) {
    if (MicrosecondsFromTempo(value) == microseconds) return 0;
    return static_cast<uint16_t>(microseconds);
}

// The microseconds a tempo event is written with: the ones it was read with while its value
// still comes from them, else the ones of its value.
inline uint32_t TempoMicroseconds(uint32_t value, uint16_t keep) {
    const uint32_t high = MicrosecondsFromTempo(value);
    if (value == 0 || keep == 0) return high;
    // Every tempo from `low` to `high` reads as this value.
    const uint64_t low = kTempoProduct / (uint64_t{value} + 1) + 1;
    uint32_t read = (high & ~uint32_t{0xFFFF}) | keep;
    if (read > high) read -= 0x10000;
    return read >= low && read <= high ? read : high;
}

// A track or instrument name from a text's bytes: up to a zero byte, and at most
// kMaxTrackName characters of the text's encoding.
std::string NameFromText(const uint8_t* data, uint32_t length);

// A note end in a stream: a note-off or a note-on of velocity 0.
inline bool IsNoteEnd(const StreamItem& item) {
    const uint8_t type = item.status & 0xF0;
    return type == 0x80 || (type == 0x90 && (item.data2 & 0x7F) == 0);
}

// Which texts at time 0 are the track's name and instrument: the first text of type 1 or 3,
// and the first of type 4.
class NameRule {
  public:
    enum Role { kNone, kName, kInstrument };

    Role Take(const StreamItem& item) {
        if (item.time != 0) return kNone;
        if ((item.metaType == kMetaText || item.metaType == kMetaTrackName) && !nameTaken_) {
            nameTaken_ = true;
            return kName;
        }
        if (item.metaType == kMetaInstrument && !instrumentTaken_) {
            instrumentTaken_ = true;
            return kInstrument;
        }
        return kNone;
    }

  private:
    bool nameTaken_ = false;
    bool instrumentTaken_ = false;
};

// The channel mode of a track from the channels of its channel messages.
class ChannelTracker {
  public:
    void Feed(uint8_t channel) {
        if (!seen_) {
            seen_ = true;
            first_ = channel;
        } else if (channel != first_) {
            several_ = true;
        }
    }

    // A channel the user gave a track without channel events survives as long as it still has
    // none.
    void Apply(Track& track) const {
        if (!seen_) {
            if (track.channelMode != kUserChannel) {
                track.channelMode = kNoChannelEvents;
                track.channel = 0;
            }
            return;
        }
        track.channelMode = several_ ? kSeveralChannels : kOneChannel;
        track.channel = first_;
    }

  private:
    bool seen_ = false;
    bool several_ = false;
    uint8_t first_ = 0;
};

// Where ToNote puts LongData. Decoding into an existing track goes through AllocLong, so undo
// keeps the pool; ExpandTrack fills a pool it has just created, which undo has never seen and
// must not be told about.
enum class LongTarget { ThroughUndo, FreshPool };

// Writes a meta event at the last output time (the preambles of ToMidi) and clears the running
// status.
void WriteMetaNow(OutputState& state, uint8_t type, const uint8_t* payload, uint32_t length);
// Reports a status no stream can carry and stops the writer.
void RejectStatus(OutputState& state, uint8_t status);

int32_t ToNoteInto(Song& song, Event* notes, uint32_t capacity, const uint8_t* begin,
                   const uint8_t* end, bool names, int track, LongTarget target);

}  // namespace codec
}  // namespace cx
