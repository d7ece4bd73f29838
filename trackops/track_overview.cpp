/*
 * Serves three track commands: selecting events by criteria, setting or baking in playback
 * adjustments, and describing a track in text. Selection turns the dialog's values into stored
 * ones and passes them to SelectMatching. Both adjustment commands go through AdjustTracks, which
 * runs in the RunOnTracks frame and differs only in whether the events are rewritten before the
 * record is set. The description refreshes the track's record first and then formats its fields.
 */
#include "trackops/track_overview.h"

#include "patches/patch_names.h"
#include "song/codec.h"
#include "song/message.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "trackops/track_structure.h"
#include "trackops/value_ops.h"

namespace cx {

// A row's position is the type number held in TrackSelectParams, so the order matters:
// kSelectNoteEvents (5) has to land on the Note row.
const std::array<SelectTypeInfo, 12> kSelectTypes = {{
    {"Tempo Change", kTypeTempo, "Tempo &Range:", 8, 350, nullptr, 0, false, "tempo"},
    {"Time Signature", kTypeTimeSig, nullptr, 0, 0, nullptr, 0, false, "timesig"},
    {"Text Events", kTypeText, nullptr, 0, 0, nullptr, 0, false, "text"},
    {"MCI Events", kTypeMci, nullptr, 0, 0, nullptr, 0, false, "mci"},
    {"WAVE Events", kTypeWave, nullptr, 0, 0, nullptr, 0, false, "wave"},
    {"Note Events", kTypeNote, "Note &Range:", 0, 127, "&Velocity Range:", 1, true, "note"},
    {"Key Pressure", kTypeKeyPressure, "Key &Range:", 0, 127, "&Pressure Range:", 0, false,
     "keypressure"},
    {"Controller Change", kTypeControl, "Controller &Range:", 0, 127, "&Data Range:", 0, false,
     "control"},
    {"Program Change", kTypeProgram, "Program &Range:", 0, 127, nullptr, 0, false, "program"},
    {"Channel Pressure", kTypeChannelPressure, "Pressure &Range:", 0, 127, nullptr, 0, false,
     "pressure"},
    {"Pitch Wheel", kTypePitchWheel, "Wheel &Range:", -8192, 8191, nullptr, 0, false, "wheel"},
    {"System Exclusive", kTypeSysEx, nullptr, 0, 0, nullptr, 0, false, "sysex"},
}};

// p.type indexes the table unchecked here and must already be valid. Times and channels keep their
// values. At 120 ticks per beat the longest length becomes 9999 * 120 = 1199880.
void ResetSelectRanges(TrackSelectParams& p, uint16_t ticksPerBeat) {
    const SelectTypeInfo& info = kSelectTypes[static_cast<size_t>(p.type)];
    p.low = info.firstMin;
    p.high = info.firstMax;
    p.low2 = info.secondMin;
    p.high2 = 127;
    p.lowLength = 0;
    p.highLength = uint32_t{kMaxShownBeats} * ticksPerBeat;
}

// Equal ends count as in order, so a range may hold a single value. All five pairs are tested,
// even those the chosen type has no use for.
bool SelectPairsInOrder(const TrackSelectParams& p) {
    return p.fromTime <= p.toTime && p.lowChannel <= p.highChannel && p.low <= p.high &&
           p.lowLength <= p.highLength && p.low2 <= p.high2;
}

OpReport SelectTrackEvents(Song& song, const TrackSelectParams& p) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    // Checked before anything is deselected, so a refused request keeps the old selection.
    if (p.type < 0 || p.type >= static_cast<int>(kSelectTypes.size()) || !SelectPairsInOrder(p)) {
        report.result = 1;
        return report;
    }
    if (!p.addToExisting) DeselectAll(song);
    const SelectTypeInfo& info = kSelectTypes[static_cast<size_t>(p.type)];
    // The wheel's field counts from the centre; the events hold the 14-bit value.
    const int32_t offset = info.status == kTypePitchWheel ? 8192 : 0;
    MatchRanges r;
    r.type = info.status;
    r.fromTime = p.fromTime;
    r.toTime = p.toTime;
    // Channels are shown from 1 but stored from 0, so 10 becomes 9. Clamping first keeps the
    // result within 0 to 15.
    r.lowChannel = static_cast<uint8_t>(std::clamp(p.lowChannel, 1, 16) - 1);
    r.highChannel = static_cast<uint8_t>(std::clamp(p.highChannel, 1, 16) - 1);
    // For the wheel, -8192 to 8191 becomes 0 to 16383; other types have an offset of 0.
    r.lowValue = p.low + offset;
    r.highValue = p.high + offset;
    r.lowLength = p.lowLength;
    r.highLength = p.highLength;
    r.lowValue2 = p.low2;
    r.highValue2 = p.high2;
    SelectMatching(song, r);
    return report;
}

TrackAdjustments AdjustmentsToShow(const Song& song, const std::vector<int>& tracks) {
    if (tracks.empty()) return {};
    int shown = tracks.front();
    for (const int t : tracks)
        if (t == song.currentTrack) shown = t;
    const Track& t = song.tracks[static_cast<size_t>(shown)];
    return {t.velocityAdjust, t.transpose, t.loops, t.delay};
}

namespace {

// Values are clamped before they are narrowed: a transpose of 200 is stored as 127 instead of
// wrapping to -56. The delay is passed on without a limit.
void Give(Track& t, const TrackAdjustments& a) {
    t.velocityAdjust = static_cast<int8_t>(std::clamp(a.velocityAdjust, -127, 127));
    t.transpose = static_cast<int8_t>(std::clamp(a.transpose, -127, 127));
    t.loops = static_cast<uint16_t>(std::clamp(a.loops, 1, 999));
    t.delay = a.delay;
}

// The order of steps matters. Velocity and transposition come before the loops, so that the copies
// carry them too; the delay comes last, so that originals and copies shift by the same amount. An
// adjustment at its neutral value is skipped.
void BakeIn(Song& song, int track, const TrackAdjustments& a) {
    const auto whole = OperationRegion::EntireTracks;
    if (a.velocityAdjust != 0)
        TransformTrack(song, track, whole,
                       TransformParams{TransformKind::NoteVelocity, 0, a.velocityAdjust, 1, 1});
    if (a.transpose != 0) TransposeTrack(song, track, whole, a.transpose);
    if (a.loops > 1) {
        // Playback starts each loop at the track's end time, the end of the loop before.
        const uint32_t end = song.tracks[track].endTime;
        // The track itself is the first pass, so 3 loops need 2 copies. With an end time of 1920,
        // the section from 0 to 1920 is repeated from 1920 on.
        ReplicateSection(song, track, ReplicateParams{0, end, end, a.loops - 1});
    }
    if (a.delay != 0)
        TransformTrack(song, track, whole,
                       TransformParams{TransformKind::EventStartingTime, 0, a.delay, 1, 1});
}

OpReport AdjustTracks(Song& song, const std::vector<int>& tracks, const TrackAdjustments& a,
                      bool permanent) {
    OpReport report =
        RunOnTracks(song, tracks, OperationRegion::EntireTracks, [&](Song& s, int track) {
            if (permanent) BakeIn(s, track, a);
            // Once baked into the events, the adjustments go back to their defaults; left in the
            // record, they would be applied a second time in playback.
            Give(s.tracks[track], permanent ? TrackAdjustments{} : a);
            // Setting the record alone commits no TrackEdit, so the track is marked as changed
            // here for both commands.
            MarkTrackChanged(s, track, false);
            return true;
        });
    DeselectAll(song);
    return report;
}

std::string ChannelLine(const Track& t) {
    switch (t.channelMode) {
        case kSeveralChannels:
            return "MIDI Events on Multiple Channels";
        case kOneChannel:
            return Message("Events on MIDI Channel: %d").Format({t.channel + 1});
        default:
            return "No MIDI Channel Events";
    }
}

std::string PolyphonyLine(const Track& t) {
    if (t.polyphony == 0) return "No notes in track";
    if (t.polyphony == 1) return "Monophonic track";
    return Message("Polyphonic Track, %d Simultaneous Notes").Format({t.polyphony});
}

// An entry for the track's exact bank wins wherever it stands in the list. Failing that, the first
// entry for the program with no bank of its own gives the name; with neither, the result is empty.
std::string PatchNameOf(const Track& t, const PatchNameSource& names) {
    std::string found;
    for (const PatchEntry& p : names.Patches(t.port, t.channel)) {
        if (p.program != t.program) continue;
        if (p.bank == t.bank) return p.name;
        if (found.empty() && p.bank == kNoBank) found = p.name;
    }
    return found;
}

// The two marker values are ruled out before patchBase is added, since they are not program
// numbers. With a base of 1, program 0 shows as "Patch: 1".
std::string PatchLine(const Track& t, const PatchNameSource& names, int patchBase) {
    if (t.program == kSeveralPrograms) return "Multiple Patches Selected";
    if (t.program == kNoProgram) return "No Patches Selected";
    const int shown = t.program + patchBase;
    // A bank of 128 or more is not shown as a number.
    const bool bank = t.bank < 128;
    std::string line = bank ? Message("Patch: %d, Bank: %d").Format({shown, t.bank})
                            : Message("Patch: %d").Format({shown});
    // Names are looked up by port and channel, so a track without one single channel gets the
    // numbers only.
    if (t.channelMode != kOneChannel) return line;
    const std::string name = PatchNameOf(t, names);
    return name.empty() ? line : line + ", " + name;
}

}  // namespace

OpReport SetAdjustments(Song& song, const std::vector<int>& tracks, const TrackAdjustments& a) {
    return AdjustTracks(song, tracks, a, false);
}

OpReport MakeAdjustmentsPermanent(Song& song, const std::vector<int>& tracks,
                                  const TrackAdjustments& a) {
    return AdjustTracks(song, tracks, a, true);
}

std::array<std::string, 6> TrackInformation(Song& song, int track, const PatchNameSource& names,
                                            int patchBase) {
    // Packing and recalculating come before any line is built, because the lines only read what
    // the track's record holds at that moment.
    PackTrack(song, track);
    RecalcTrack(song, track);
    const Track& t = song.tracks[track];
    std::array<std::string, 6> lines;
    lines[0] = ChannelLine(t);
    lines[1] = Message("Total Track Length is %s")
                   .Format({FormatTime(song, static_cast<int32_t>(t.endTime), true)});
    lines[2] = Message("%lu events and %u bytes in track").Format({t.eventCount, t.packedSize()});
    lines[3] = PolyphonyLine(t);
    // A track without notes has no key range, so this line stays empty; the array still has six
    // entries, and the patch line keeps its place.
    if (t.polyphony != 0)
        lines[4] = Message("Notes range from %s(%d) to %s(%d)")
                       .Format({FormatKey(song, t.lowKey), t.lowKey, FormatKey(song, t.highKey),
                                t.highKey});
    lines[5] = PatchLine(t, names, patchBase);
    return lines;
}

}  // namespace cx
