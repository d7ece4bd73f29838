// Placeholder until the musical-time code lands.
#include "song/musical_time.h"

#include "song/song.h"

namespace cx {

uint32_t EntryTicksPerBeat(const Song& song, const TimeSigEntry&) { return song.ticksPerBeat; }
uint32_t EntryTicksPerMeasure(const Song& song, const TimeSigEntry&) { return song.ticksPerBeat * 4u; }
void ResetTimeSigMap(Song& song) { song.timeSigMap.entries.assign(1, TimeSigEntry{}); }
void TrackTimeSigMap(Song&) {}
void UpdateTimeSigMap(Song&) {}
void FinishTimeSigMap(Song&, std::vector<TimeSigEntry>) {}
MBT TicksToMBT(const Song&, uint32_t ticks) { return MBT{ticks, 0, 0, 0, 0, 0}; }
uint32_t MBTToTicks(const Song&, int32_t, int32_t, int32_t) { return 0; }
uint32_t MBTToTicks(const Song&, MBT&) { return 0; }
std::string FormatTime(const Song&, int32_t, bool) { return {}; }
uint32_t ParseTime(const Song&, std::string_view, bool) { return 0; }
void ShowTime(const Song&, TextField&, int32_t, bool) {}
std::string FormatKey(const Song&, int) { return {}; }
void ShowKey(const Song&, TextField&, int) {}
uint32_t SongLength(const Song&) { return 0; }

}  // namespace cx
