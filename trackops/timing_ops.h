#pragma once
// Quantize, Swing and Humanize: the operations that change when events happen. Each takes the
// song, the tracks selected, the region and its parameters, runs in the frame of
// trackops/track_operation.h (one undo bracket) and reports the tracks it changed.

#include <cstdint>
#include <vector>

#include "trackops/op_report.h"
#include "trackops/operation_region.h"
#include "trackops/track_operation.h"

namespace cx {

struct Song;

// The note values the Quantize and Swing dialogs offer: choosing one gives
// (4 x timebase) / divisor ticks.
struct NoteValue {
    const char* text;
    int divisor;
};
inline constexpr NoteValue kNoteValues[] = {{"Whole Note", 1},        {"Half Note", 2},
                                            {"Quarter Note", 4},      {"Eighth Note", 8},
                                            {"Sixteenth Note", 16},   {"Thirty-second Note", 32},
                                            {"Sixty-fourth Note", 64}};
int32_t NoteValueTicks(uint16_t timebase, int divisor);
// The index of the note value of exactly `ticks`, or -1.
int NoteValueIndex(uint16_t timebase, int32_t ticks);

enum class LengthRule : uint8_t { Unaffected = 0, Aligned = 1, Equal = 2 };

struct QuantizeParams {
    int32_t interval = 60;   // ticks
    int32_t accuracy = 100;  // percent
    LengthRule lengths = LengthRule::Unaffected;
};
QuantizeParams QuantizeDefaults(uint16_t timebase);
IntRange QuantizeIntervalRange(uint16_t timebase);
inline constexpr IntRange kQuantizeAccuracyRange{1, 100};

struct SwingParams {
    int32_t percentage = 67;
    int32_t interval = 120;  // ticks: the Based-on field
    bool durations = true;
};
SwingParams SwingDefaults(uint16_t timebase);
inline constexpr IntRange kSwingPercentageRange{25, 75};
IntRange SwingIntervalRange(uint16_t timebase);

struct HumanizeParams {
    int32_t startTime = 0;  // ticks
    int32_t velocity = 0;
    int32_t length = 0;  // ticks
};
IntRange HumanizeTicksRange(uint16_t timebase);
inline constexpr IntRange kHumanizeVelocityRange{0, 127};

// The program's pseudo-random generator: a 32-bit state, 1 at program start, never reseeded
// by the program itself; each draw gives 0..32767.
class HumanizeRandom {
  public:
    explicit HumanizeRandom(uint32_t seed = 1) : state_(seed) {}
    int Draw() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

  private:
    uint32_t state_;
};

// The per-track routines, for the frame and for other operations that call them directly. Each
// opens the track for change and commits it; true when it did.
bool QuantizeTrack(Song& song, int track, OperationRegion region, const QuantizeParams& p);
bool SwingTrack(Song& song, int track, OperationRegion region, const SwingParams& p);
enum class HumanizeField : uint8_t { StartTime, Velocity, Length };
bool HumanizeTrack(Song& song, int track, OperationRegion region, HumanizeField field,
                   int32_t amount, HumanizeRandom& random);

OpReport Quantize(Song& song, const std::vector<int>& tracks, OperationRegion region,
                  const QuantizeParams& p);
OpReport Swing(Song& song, const std::vector<int>& tracks, OperationRegion region,
               const SwingParams& p);
OpReport Humanize(Song& song, const std::vector<int>& tracks, OperationRegion region,
                  const HumanizeParams& p, HumanizeRandom& random);

}  // namespace cx
