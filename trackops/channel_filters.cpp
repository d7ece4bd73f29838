// Change Channel, Filter Channel and Filter Events.
#include <algorithm>

#include "song/song.h"
#include "trackops/value_ops.h"

namespace cx {

// FilterTrackEvents finds the types to delete through these rows alone, so a type without a row
// cannot be filtered. The letters marked with & all differ, and a new label needs one not yet
// taken.
const std::array<FilterTypeInfo, 12> kFilterTypes = {{
    {kFilterTempo, kTypeTempo, "&Tempo Change", "tempo"},
    {kFilterTimeSig, kTypeTimeSig, "T&ime Signature", "timesig"},
    {kFilterText, kTypeText, "Te&xt Event", "text"},
    {kFilterMci, kTypeMci, "&MCI Command", "mci"},
    {kFilterWave, kTypeWave, "&WAVE Event", "wave"},
    {kFilterNote, kTypeNote, "&Note On", "note"},
    {kFilterKeyPressure, kTypeKeyPressure, "&Key Pressure", "keypressure"},
    {kFilterControl, kTypeControl, "&Control Change", "control"},
    {kFilterProgram, kTypeProgram, "&Program Change", "program"},
    {kFilterChannelPressure, kTypeChannelPressure, "Channel &After Touch", "aftertouch"},
    {kFilterPitchWheel, kTypePitchWheel, "Pitch Whee&l", "pitchwheel"},
    {kFilterSysEx, kTypeSysEx, "&System Exclusive", "sysex"},
}};

namespace {

// The channels from..through (1 to 16) as a test of an event's low nibble.
struct ChannelSpan {
    int low, high;
    // Each end is clamped by itself and then made zero-based: 0 to 20 becomes nibbles 0 to 15.
    // Ends given in reverse are not exchanged, so 10 to 5 gives low 9 and high 4, which holds no
    // event.
    ChannelSpan(int32_t from, int32_t through)
        : low(std::clamp(from, 1, 16) - 1), high(std::clamp(through, 1, 16) - 1) {}
    // Looks at the channel alone. Callers test the status range as well, since a tempo or a system
    // exclusive has a low nibble that is no channel.
    bool Holds(const Event& e) const { return e.Channel() >= low && e.Channel() <= high; }
};

}  // namespace

bool ChangeTrackChannel(Song& song, int track, OperationRegion region, const ChannelChoice& p) {
    const ChannelSpan span(p.from, p.through);
    const auto channel = static_cast<uint8_t>(std::clamp(p.newChannel, 1, 16) - 1);
    TrackEdit edit(song, track);
    VisitRegion(edit, region, [&](Event& e) {
        // The type nibble is kept and only the channel replaced: 0x90 with new channel 5 becomes
        // 0x94. Times and order are untouched, so nothing needs sorting afterwards.
        if (e.status >= 0x90 && e.status <= 0xEF && span.Holds(e))
            e.status = static_cast<uint8_t>(e.Type() | channel);
    });
    return true;
}

bool FilterTrackChannel(Song& song, int track, OperationRegion region, int32_t from,
                        int32_t through) {
    const ChannelSpan span(from, through);
    // DeleteEvents is given no region, unlike VisitRegion, so the predicate has to ask about it
    // for each event.
    const RegionTest inRegion(song, region);
    TrackEdit edit(song, track);
    DeleteEvents(edit, [&](const Event& e) {
        return e.status >= 0x80 && e.status <= 0xEF && span.Holds(e) && inRegion(e);
    });
    return true;
}

bool FilterTrackEvents(Song& song, int track, OperationRegion region, const FilterEventsParams& p) {
    // Which type nibbles go; the passes of the ticked types in turn delete exactly the union,
    // so one pass does it.
    std::array<bool, 16> goes{};
    // The high nibble of the type is the index, so a type of 0xB0 sets goes[11]. Types that shared
    // a high nibble could not be told apart here.
    for (const FilterTypeInfo& info : kFilterTypes)
        if (p.types & info.bit) goes[info.type >> 4] = true;
    // With no known type ticked the function leaves before the TrackEdit is made, so the track is
    // not opened for a change.
    if (std::none_of(goes.begin(), goes.end(), [](bool b) { return b; })) return false;
    const RegionTest inRegion(song, region);
    TrackEdit edit(song, track);
    DeleteEvents(edit, [&](const Event& e) {
        if (!goes[e.Type() >> 4] || !inRegion(e)) return false;
        // A note or controller choice narrows its own type only. With controller 7 chosen, a
        // control change whose data1 is 10 stays, while other ticked types are deleted whatever
        // their data1 holds.
        if (e.Type() == kTypeKeyPressure)
            return p.keyPressureNote == kAnyNote || p.keyPressureNote == e.data1;
        if (e.Type() == kTypeControl)
            return p.controller == kAnyController || p.controller == e.data1;
        return true;
    });
    return true;
}

OpReport ChangeChannel(Song& song, const std::vector<int>& tracks, OperationRegion region,
                       const ChannelChoice& p) {
    // The region goes to RunOnTracks and also, through the lambda, to the per-track function,
    // which picks the events by it. Both must get the same one.
    return RunOnTracks(song, tracks, region,
                       [&](Song& s, int track) { return ChangeTrackChannel(s, track, region, p); });
}

OpReport FilterChannel(Song& song, const std::vector<int>& tracks, OperationRegion region,
                       int32_t from, int32_t through) {
    return RunOnTracks(song, tracks, region, [&](Song& s, int track) {
        return FilterTrackChannel(s, track, region, from, through);
    });
}

OpReport FilterEvents(Song& song, const std::vector<int>& tracks, OperationRegion region,
                      const FilterEventsParams& p) {
    // When no type is ticked, the lambda answers false for each track it is called on.
    return RunOnTracks(song, tracks, region,
                       [&](Song& s, int track) { return FilterTrackEvents(s, track, region, p); });
}

}  // namespace cx
