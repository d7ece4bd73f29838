#pragma once
// One slot of the track table.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "song/event.h"
#include "song/sub_heap.h"

namespace cx {

inline constexpr int kMaxTracks = 64;
inline constexpr size_t kMaxTrackName = 32;  // characters of a track or instrument name

enum ChannelMode : uint8_t {
    kNoChannelEvents = 0,
    kSeveralChannels = 1,
    kOneChannel = 2,
    kUserChannel = 3,  // channel assigned by the user to a track without channel events
};

inline constexpr uint8_t kNoProgram = 255;
inline constexpr uint8_t kSeveralPrograms = 254;
inline constexpr uint8_t kNoBank = 255;

// A name or instrument text as the track's stream held it: written back byte for byte as long
// as the name shown is still the one taken from it.
struct StreamText {
    uint8_t type = 0;  // the meta type; 0 when the stream had no such text
    std::string bytes;
};

struct Track {
    // The Standard MIDI File track-chunk body; nullopt when the track has none.
    std::optional<std::vector<uint8_t>> packed;
    // The NoteArray; its size is the capacity (zero-filled beyond noteCount). nullopt when the
    // track has not been expanded.
    std::optional<std::vector<Event>> notes;
    // One byte per measure, non-zero where the measure holds an event; empty when none.
    std::vector<uint8_t> measureMap;
    std::unique_ptr<SubHeap> subHeap;

    uint32_t eventCount = 0;
    uint32_t endTime = 0;
    // The end of track of the stream as it was read or last written: a track ends there, or
    // after its last event when that lies later.
    uint32_t endOfTrack = 0;
    uint32_t noteCount = 0;
    uint16_t changed = 0;
    uint16_t muted = 0;
    uint16_t punch = 0;
    uint16_t selected = 0;
    uint8_t contentFlags = 0;
    uint16_t loops = 1;
    int32_t delay = 0;
    uint8_t channelMode = kNoChannelEvents;
    uint8_t channel = 0;
    int8_t transpose = 0;
    int8_t velocityAdjust = 0;
    uint8_t program = 0;
    uint8_t bank = kNoBank;
    uint8_t lowKey = 0;
    uint8_t highKey = 0;
    uint8_t polyphony = 0;
    uint8_t port = 0;
    std::string name;        // at most kMaxTrackName characters
    std::string instrument;  // at most kMaxTrackName characters
    StreamText nameText;
    StreamText instrumentText;

    uint32_t packedSize() const { return packed ? static_cast<uint32_t>(packed->size()) : 0; }
    uint32_t noteCapacity() const { return notes ? static_cast<uint32_t>(notes->size()) : 0; }
    Event* noteData() { return notes ? notes->data() : nullptr; }
    const Event* noteData() const { return notes ? notes->data() : nullptr; }
};

}  // namespace cx
