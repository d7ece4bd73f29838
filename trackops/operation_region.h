#pragma once
// Which events of a track an operation touches, and which tracks it visits. One region value
// serves every operation dialog that has a Region field: the last choice made in any of them is
// offered by all.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "song/event.h"

namespace cx {

struct Song;

enum class OperationRegion : uint8_t { EntireTracks = 0, InsideFromTo = 1, SelectedEvents = 2 };

// The texts of the Region combo box, in its order.
inline constexpr std::array<const char*, 3> kRegionTexts = {
    "Entire Track(s)", "Inside From/To Times", "Selected Events"};

// The region's test with the song's From and To times taken once, so that a pass over a track
// reads no song-wide value per event.
class RegionTest {
  public:
    RegionTest(const Song& song, OperationRegion region);
    bool operator()(const Event& e) const {
        switch (region_) {
            case OperationRegion::EntireTracks:
                return true;
            case OperationRegion::InsideFromTo: {
                // Both ends belong to the region; times compare as signed values.
                const auto t = static_cast<int32_t>(e.time);
                return from_ <= t && t <= to_;
            }
            case OperationRegion::SelectedEvents:
                return e.Selected();
        }
        return false;
    }

  private:
    OperationRegion region_;
    int32_t from_;
    int32_t to_;
};

bool InRegion(const Song& song, OperationRegion region, const Event& e);

// The tracks an operation on `selected` visits: those of the song, in ascending order, or
// only the current track when the region is the selected events.
std::vector<int> OperationTracks(const Song& song, const std::vector<int>& selected,
                                 OperationRegion region);

// "all", "fromto" and "selected", the region's names on a command line.
std::optional<OperationRegion> RegionFromName(std::string_view name);

}  // namespace cx
