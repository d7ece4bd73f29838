#pragma once
// The 12-byte event record of an expanded track.

#include <cstdint>
#include <type_traits>

namespace cx {

inline constexpr uint32_t kOpenEnd = 2147483647;  // an open time or a note whose end was never seen
inline constexpr uint8_t kSelectedFlag = 0x80;
// A note whose end was an All Notes Off of its channel rather than a note-off of its own: the
// controller stands for its end, so none is written while the two still meet.
inline constexpr uint8_t kEndedByAllNotesOffFlag = 0x40;

// A tempo event keeps hundredths of a beat per minute; files and the engine count microseconds
// per quarter note. Either way round it is the one division; the argument must not be 0.
inline constexpr uint64_t kTempoProduct = 6000000000;  // hundredths of a bpm × µs per quarter
constexpr uint64_t MicrosecondsPerQuarter(uint64_t hundredthsBpm) {
    return kTempoProduct / hundredthsBpm;
}
constexpr uint64_t HundredthsBpm(uint64_t microsecondsPerQuarter) {
    return kTempoProduct / microsecondsPerQuarter;
}
// A tempo read from a file whose value does not give back the microseconds it had keeps their
// low 16 bits in data1 (low) and data2 (high), so that it is written back as it was; 0 there
// means the value alone. They count only while they still name a tempo of its value, so an
// edited tempo is written from its value.

// Event types: the high nibble of the status byte.
enum EventType : uint8_t {
    kTypeTempo = 0x00,
    kTypeTimeSig = 0x10,
    kTypeText = 0x20,
    kTypeMci = 0x30,
    kTypeWave = 0x40,
    kTypeKeySig = 0x50,  // data1 the sharps (positive) or flats (negative), data2 1 for minor
    kTypeNote = 0x90,
    kTypeKeyPressure = 0xA0,
    kTypeControl = 0xB0,
    kTypeProgram = 0xC0,
    kTypeChannelPressure = 0xD0,
    kTypePitchWheel = 0xE0,
    kTypeSysEx = 0xF0,
};

// ContentFlags bits of a track summary.
enum ContentFlag : uint8_t {
    kContentText = 0x01,
    kContentTempoOrTimeSig = 0x02,
    kContentSysEx = 0x04,
    kContentChannel = 0x08,
    kContentSpecific = 0x10,
    kContentWave = 0x20,
};

// A program change read with its bank selects keeps in its value how they stood, so that they
// are written back as they were read: which of the two controllers came and in what order
// (data2 holds controller 0, kNoBank when none came). A value of 0 is a program change made
// here, written with the usual pair of controllers 32 and 0 when it has a bank.
inline constexpr uint32_t kBankAsRead = 0x80000000;
inline constexpr uint32_t kBankLsbPresent = 0x100;  // low 7 bits: the value of controller 32
inline constexpr uint32_t kBankLsbFirst = 0x200;    // controller 32 came before controller 0

struct Event {
    uint32_t time;   // ticks from the start of the song
    uint8_t status;  // type in the high nibble, channel in the low nibble for channel types
    uint8_t data1;
    uint8_t data2;
    uint8_t flags;  // bit 7: selected
    // note length, tempo, LongData handle, wave number or a program change's bank bytes
    uint32_t value;

    constexpr uint8_t Type() const { return status & 0xF0; }
    constexpr uint8_t Channel() const { return status & 0x0F; }
    constexpr bool IsChannelType() const { return Type() >= 0x90 && Type() <= 0xE0; }
    constexpr bool HasLongData() const {
        return Type() == kTypeText || Type() == kTypeMci || Type() == kTypeSysEx;
    }
    constexpr bool Selected() const { return (flags & kSelectedFlag) != 0; }
};

static_assert(sizeof(Event) == 12, "events keep their 12-byte record form");
static_assert(std::is_trivially_copyable_v<Event>);

}  // namespace cx
