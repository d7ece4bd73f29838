/*
 * Holds the column table and turns a track's summary fields into cell texts, without walking the
 * track's events. CellText picks the field by column and leaves lengths to TrackLengthInUnits and
 * patches to PatchText.
 */
#include "ui/tracklist/track_columns.h"

#include "options/settings.h"
#include "patches/patch_names.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "ui/app/program_options.h"

namespace cx::ui {

// Indexed by TrackColumn, so the entries must stay in the order of that enumeration.
const std::array<ColumnSpec, kColumnCount>& Columns() {
    static const std::array<ColumnSpec, kColumnCount> columns = {{
        {"#", 3, false, true, 0},
        {"Name", 20, true, false, 32},
        {"Instrument", 20, true, false, 32},
        {"Chan", 6, true, true, 2},
        {"Port", 5, true, true, 2},
        {"Patch", 20, false, false, 0},
        {kCheckMarkText, 2, false, false, 0},
        {"Time", 6, false, true, 0},
        {"Events", 7, false, true, 0},
    }};
    return columns;
}

uint32_t TrackLengthInUnits(const Song& song, uint32_t ticks) {
    if (ProgramOptions().timeFmt != 0) {
        const MBT at = TicksToMBT(song, ticks);
        const TimeSigMap& map = song.timeSigMap;
        // A position exactly on a bar line adds nothing. With both bases at 1, measure 5 beat 1
        // tick 0 is 4 measures, and one tick later it is 5.
        const bool partial = at.beat != map.beatBase || at.tick != 0;
        return static_cast<uint32_t>(at.measure - map.measureBase) + (partial ? 1u : 0u);
    }
    const uint32_t perBeat = song.ticksPerBeat > 0 ? song.ticksPerBeat : 1;
    // At 120 ticks per beat, 240 ticks give 2 and 241 give 3. The 64-bit sum keeps the rounding
    // from overflowing near the top of the range.
    return static_cast<uint32_t>((uint64_t{ticks} + perBeat - 1) / perBeat);
}

namespace {

// The track's patch field says 255 for no program change and 254 for several different ones.
std::string PatchText(const Track& t, const PatchNameSource& patches, int patchBase) {
    // The track's state is tested before its program, so an empty track reads "none" whatever
    // program it stores.
    if (t.eventCount == 0 || t.channelMode == kNoChannelEvents || t.channelMode == kUserChannel)
        return "none";
    if (t.channelMode == kSeveralChannels || t.program == kSeveralPrograms) return "Mult";
    if (t.program == kNoProgram) return "none";
    return patches.Name(t.port, t.channel, t.program, t.bank, patchBase);
}

}  // namespace

std::string CellText(const Song& song, int track, int column, const PatchNameSource& patches) {
    // There is no range check here: the caller must pass a valid index into song.tracks.
    const Track& t = song.tracks[static_cast<size_t>(track)];
    switch (column) {
        case kColIndex:
            return std::to_string(track);
        case kColName:
            return t.name;
        case kColInstrument:
            return t.instrument;
        case kColChannel:
            if (t.channelMode == kNoChannelEvents) return "none";
            if (t.channelMode == kSeveralChannels) return "Mult";
            return std::to_string(t.channel + 1);
        case kColPort:
            return std::to_string(t.port + 1);
        case kColPatch:
            return PatchText(t, patches, song.options->patchBse);
        case kColMark:
            // Muting hides the punch mark when a track has both.
            if (t.muted) return "m";
            if (t.punch) return "p";
            return kCheckMarkText;
        case kColTime:
            return std::to_string(TrackLengthInUnits(song, t.endTime));
        case kColEvents:
            return std::to_string(t.eventCount);
        default:
            return {};
    }
}

}  // namespace cx::ui
