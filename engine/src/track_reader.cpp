/*
 * Decodes a track body one event at a time through a TrackCursor. ReadDelta goes first: it takes
 * the delta time and checks that the event after it is whole, leaving the cursor on that event's
 * first byte. ReadEvent then picks a reader by that byte, which fills a TrackEvent, applies the
 * TrackStyle to channel messages and moves the cursor on. Running status and the event count live
 * in the cursor, so calls on one cursor depend on their order. FilterBlocks works apart from it,
 * on a packed message.
 */
#include "engine/src/track_reader.h"

#include <algorithm>

#include "engine/src/tempo.h"

namespace tb {

namespace {

constexpr uint8_t kMciPrefix[4] = {0x00, 0x00, 0x5B, 0x00};

// Gathers seven bits per byte until one has its top bit clear: 81 48 gives (1 << 7) | 0x48 = 200.
// Five bytes hold up to 35 bits, hence the 64-bit value; a fifth byte with its top bit still set
// fails. `pos` may have moved even on failure, so callers pass a copy of the cursor's position.
bool ReadQuantity(const uint8_t*& pos, const uint8_t* end, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 5; ++i) {
        if (pos >= end) return false;
        const uint8_t byte = *pos++;
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

// The track id's low byte goes on top; the uint8_t cast stops a negative id from spreading its
// sign bits, so -1 gives 0xFF there.
uint32_t Notification(const TrackStyle& style, uint8_t status, uint32_t low16) {
    return static_cast<uint32_t>(static_cast<uint8_t>(style.trackId)) << 24 |
           static_cast<uint32_t>(status) << 16 | (low16 & 0xFFFF);
}

// The cursor moves once the payload is known to fit; until then the early returns hand back the
// default kind, OutOfData.
TrackEvent ReadMeta(TrackCursor& cursor, const TrackStyle& style, TrackEvent event) {
    const uint8_t* pos = cursor.pos + 1;
    if (pos >= cursor.end) return event;
    const uint8_t type = *pos++;
    uint64_t length = 0;
    if (!ReadQuantity(pos, cursor.end, length) ||
        length > static_cast<uint64_t>(cursor.end - pos)) {
        return event;
    }
    event.data = pos;
    event.length = static_cast<uint32_t>(length);
    cursor.pos = pos + length;
    event.kind = EventKind::OtherMeta;
    if (type >= 0x01 && type <= 0x07) {
        event.kind = EventKind::Text;
        ++cursor.eventIndex;
    } else if (type == 0x21 && length >= 1) {
        event.kind = EventKind::Port;
        event.portValue = pos[0];
    } else if (type == 0x2F) {
        event.kind = EventKind::EndOfTrack;
        cursor.pos = cursor.end;
    } else if (type == 0x51 && length >= 3) {
        event.kind = EventKind::Tempo;
        // Big-endian: 07 A1 20 gives 0x07A120 = 500000.
        event.tempo = static_cast<uint32_t>(pos[0]) << 16 | pos[1] << 8 | pos[2];
        ++cursor.eventIndex;
        // A tempo of 0 is reported as 0 beats rather than handed to BeatsPerMinute.
        const uint32_t bpm = event.tempo ? static_cast<uint32_t>(BeatsPerMinute(event.tempo)) : 0;
        event.notification = Notification(style, 0x51, bpm);
    } else if (type == 0x58 && length >= 2) {
        event.kind = EventKind::TimeSignature;
        event.numerator = pos[0];
        event.denominatorPower = pos[1];
        ++cursor.eventIndex;
        event.notification = Notification(style, 0x58, pos[0] << 8 | pos[1]);
    } else if (type == 0x7F) {
        if (length >= 4 && std::equal(kMciPrefix, kMciPrefix + 4, pos)) {
            event.kind = EventKind::Mci;
            ++cursor.eventIndex;
        } else {
            event.kind = EventKind::Marker;
        }
    }
    return event;
}

TrackEvent ReadSysex(TrackCursor& cursor, TrackEvent event) {
    const uint8_t* pos = cursor.pos + 1;
    uint64_t length = 0;
    if (!ReadQuantity(pos, cursor.end, length) ||
        length > static_cast<uint64_t>(cursor.end - pos)) {
        return event;
    }
    event.kind = EventKind::Sysex;
    event.beganWithF0 = *cursor.pos == 0xF0;
    event.data = pos;
    event.length = static_cast<uint32_t>(length);
    cursor.pos = pos + length;
    ++cursor.eventIndex;
    return event;
}

uint8_t Clamp(int value, int low, int high) {
    return static_cast<uint8_t>(std::clamp(value, low, high));
}

TrackEvent ReadChannel(TrackCursor& cursor, const TrackStyle& style, TrackEvent event) {
    const uint8_t* pos = cursor.pos;
    uint8_t status = cursor.runningStatus;
    if (*pos & 0x80) {
        status = *pos++;
        if (status >= 0xF0) {
            event.kind = EventKind::Illegal;
            return event;
        }
        // The replaced channel is also what becomes running status below, so later messages
        // without a status byte keep it.
        if (style.channel <= 15) status = static_cast<uint8_t>((status & 0xF0) | style.channel);
    } else if (status < 0x80) {
        event.kind = EventKind::Illegal;
        return event;
    }
    const int count = DataBytes(status);
    if (cursor.end - pos < count) return event;
    // A byte with its top bit set inside a message is corrupt data; masking it keeps a status
    // byte from ever reaching the device in a data position.
    uint8_t data1 = pos[0] & 0x7F;
    uint8_t data2 = count == 2 ? pos[1] & 0x7F : 0;
    cursor.pos = pos + count;
    cursor.runningStatus = status;
    const uint8_t type = status & 0xF0;
    // 0x80, 0x90 and 0xA0 carry a key in data 1. Keys stop at the ends of the range: 120 with
    // transpose 12 gives 127.
    if (type <= 0xA0) data1 = Clamp(data1 + style.transpose, 0, 127);
    // The floor of 1 keeps a quiet note-on from reaching velocity 0, which would make it a
    // note-off.
    if (type == 0x90 && data2 > 0) data2 = Clamp(data2 + style.velocityOffset, 1, 127);
    if (type != 0x80 && !(type == 0x90 && data2 == 0)) ++cursor.eventIndex;
    event.kind = EventKind::Channel;
    event.message = status | data1 << 8 | static_cast<uint32_t>(data2) << 16;
    event.notification = Notification(style, status, data1 << 8 | data2);
    return event;
}

// Whether the whole event at `pos` lies before `end`. Data that is plainly illegal counts as
// whole: reading it reports it.
bool EventIsWhole(const uint8_t* pos, const uint8_t* end, uint8_t runningStatus) {
    // Works on copies, so the caller's cursor stays put whatever the answer.
    if (pos >= end) return false;
    const uint8_t first = *pos++;
    uint64_t length = 0;
    if (first == 0xFF) {
        if (pos >= end) return false;
        ++pos;
        return ReadQuantity(pos, end, length) && length <= static_cast<uint64_t>(end - pos);
    }
    if (first == 0xF0 || first == 0xF7) {
        return ReadQuantity(pos, end, length) && length <= static_cast<uint64_t>(end - pos);
    }
    uint8_t status = runningStatus;
    if (first & 0x80) {
        if (first >= 0xF0) return true;
        status = first;
    } else {
        if (status < 0x80) return true;
        // The byte was data 1, not a status, so it counts toward the data bytes.
        --pos;
    }
    return end - pos >= DataBytes(status);
}

}  // namespace

bool ReadDelta(TrackCursor& cursor, int64_t& delta) noexcept {
    uint64_t value = 0;
    const uint8_t* pos = cursor.pos;
    // An event cut short by the end of the block ends the track at the event before it, not at
    // its own time: its bytes are no event, and its delta time belongs to nothing.
    if (!ReadQuantity(pos, cursor.end, value) ||
        !EventIsWhole(pos, cursor.end, cursor.runningStatus)) {
        cursor.pos = cursor.end;
        return false;
    }
    cursor.pos = pos;
    delta = static_cast<int64_t>(value);
    return true;
}

TrackEvent ReadEvent(TrackCursor& cursor, const TrackStyle& style) noexcept {
    TrackEvent event;
    event.start = cursor.pos;
    if (cursor.pos >= cursor.end) return event;
    const uint8_t first = *cursor.pos;
    if (first == 0xFF) return ReadMeta(cursor, style, event);
    if (first == 0xF0 || first == 0xF7) return ReadSysex(cursor, event);
    return ReadChannel(cursor, style, event);
}

bool FilterBlocks(uint32_t filter, uint32_t message) noexcept {
    const uint8_t status = message & 0xFF;
    if (status < 0x80 || status >= 0xF0) return false;
    const uint8_t data1 = (message >> 8) & 0x7F;
    const uint8_t data2 = (message >> 16) & 0x7F;
    // Status 0x90 gives 9 - 8 = bit 1, and a velocity of 0 turns that into bit 0.
    int bit = (status >> 4) - 8;
    if (bit == 1 && data2 == 0) bit = 0;
    if (filter >> bit & 1) return true;
    if (bit == 3) {
        // Controllers outside low..high are blocked. kPassAll has low 0 and high 0x7F, which lets
        // every controller number through.
        const uint32_t low = (filter >> 16) & 0xFF;
        const uint32_t high = filter >> 24;
        if (data1 < low || data1 > high) return true;
    }
    return false;
}

}  // namespace tb
