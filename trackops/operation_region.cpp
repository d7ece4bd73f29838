/*
 * Decides which tracks an operation visits and which of their events it touches. Track numbers
 * outside the song are dropped, and an empty list of tracks means there is nothing to do.
 */
#include "trackops/operation_region.h"

#include <algorithm>

#include "song/song.h"

namespace cx {

RegionTest::RegionTest(const Song& song, OperationRegion region)
    : region_(region),
      from_(static_cast<int32_t>(song.fromTime)),
      to_(static_cast<int32_t>(song.toTime)) {}

// Takes From and To anew on each call; a pass over many events does better with one RegionTest.
bool InRegion(const Song& song, OperationRegion region, const Event& e) {
    return RegionTest(song, region)(e);
}

std::vector<int> OperationTracks(const Song& song, const std::vector<int>& selected,
                                 OperationRegion region) {
    std::vector<int> tracks;
    for (const int t : selected)
        if (t >= 0 && t < song.trackCount) tracks.push_back(t);
    if (tracks.empty()) return tracks;
    // Selected events belong to the current track, the one the editors show; the operation
    // then works there once, whichever tracks are selected.
    if (region == OperationRegion::SelectedEvents) {
        if (song.currentTrack < 0 || song.currentTrack >= song.trackCount) return {};
        return {song.currentTrack};
    }
    std::sort(tracks.begin(), tracks.end());
    // unique drops only equal neighbours, hence the sort before it: {5, 2, 2} becomes {2, 5}, and
    // no track is visited twice.
    tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
    return tracks;
}

std::optional<OperationRegion> RegionFromName(std::string_view name) {
    if (name == "all") return OperationRegion::EntireTracks;
    if (name == "fromto") return OperationRegion::InsideFromTo;
    if (name == "selected") return OperationRegion::SelectedEvents;
    return std::nullopt;
}

}  // namespace cx
