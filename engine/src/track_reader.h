#pragma once
// Reading the events of a lent track body (a Standard MIDI File track chunk without its header):
// shared by the tick, the preparation scan and chasing. Every read is bounds-checked against the
// end of the block; running out of data ends the track.

#include <cstdint>

namespace tb {

struct TrackCursor {
    const uint8_t* begin =
        nullptr;  // start of the data being played (the replacement's, once taken over)
    const uint8_t* pos = nullptr;  // next byte to read
    const uint8_t* end = nullptr;
    uint8_t runningStatus = 0;
    // The last event read, counted as the sequencer counts events; 32 bits, since a track may
    // hold more events than a 16-bit count reaches.
    int32_t eventIndex = -1;
};

enum class EventKind : uint8_t {
    Channel,
    Tempo,
    TimeSignature,
    Text,
    Port,
    EndOfTrack,
    Mci,
    Marker,
    Sysex,
    OtherMeta,
    Illegal,    // a data byte with no running status, or a status F1..FE
    OutOfData,  // the block ended inside the event
};

struct TrackEvent {
    EventKind kind = EventKind::OutOfData;
    uint32_t message = 0;            // channel message: status, data 1, data 2 from the low byte up
    uint32_t notification = 0;       // what MsgPlayEvent would carry; 0 = none
    const uint8_t* start = nullptr;  // the event's first byte (after its delta time)
    const uint8_t* data = nullptr;   // meta or system-exclusive payload
    uint32_t length = 0;
    bool beganWithF0 = false;
    uint32_t tempo = 0;  // microseconds per quarter note (tempo events)
    uint8_t numerator = 0;
    uint8_t denominatorPower = 0;
    uint8_t portValue = 0;
};

// How a track's channel messages are changed on the way out.
struct TrackStyle {
    int16_t trackId = 0;
    int8_t transpose = 0;
    uint8_t channel = 255;  // 0..15 replaces every channel message's channel; 255 keeps it
    int8_t velocityOffset = 0;
};

// Back before the first event of the data being played.
inline void Rewind(TrackCursor& cursor) noexcept {
    cursor.pos = cursor.begin;
    cursor.runningStatus = 0;
    cursor.eventIndex = -1;
}

// false at the end of the data (the track ends), which includes a last event cut short.
bool ReadDelta(TrackCursor& cursor, int64_t& delta) noexcept;

// Reads the event at the cursor and moves past it. An end-of-track event moves the cursor to the
// end; Illegal and OutOfData leave it where the bad data begins.
TrackEvent ReadEvent(TrackCursor& cursor, const TrackStyle& style) noexcept;

// A channel-message type bit of an EventFilter: 0 note-off (and note-on of velocity 0), 1 note-on,
// ... 6 pitch bend.
bool FilterBlocks(uint32_t filter, uint32_t message) noexcept;
constexpr uint32_t kPassAll = 0x7F000000;
constexpr uint32_t kSysexBit = 0x80;

// The channel-message byte count for a status (1 for program change and channel pressure).
inline int DataBytes(uint8_t status) {
    const uint8_t type = status & 0xF0;
    return type == 0xC0 || type == 0xD0 ? 1 : 2;
}

}  // namespace tb
