#pragma once
// The values of the region dialogs kept from one use to the next while the program runs (none
// is saved): each dialog opens on what was chosen last, or on its first-use defaults. The
// region and the controller number are shared: the last choice made in any dialog that has
// the field is offered by all of them.

#include <cstdint>
#include <optional>

#include "trackops/operation_region.h"
#include "trackops/timing_ops.h"
#include "trackops/value_ops.h"

namespace cx {

struct Song;

class KeptParameters {
  public:
    OperationRegion region = OperationRegion::EntireTracks;
    // Transform, Filter Events and Controller Fill; Filter Events keeps "any" as 255.
    int32_t controller = 0;

    // What each dialog opens on for `song`. The timebase can have changed since the last use,
    // so the timing values are brought under its limits here.
    QuantizeParams QuantizeOnOpen(const Song& song) const;
    SwingParams SwingOnOpen(const Song& song) const;
    HumanizeParams HumanizeOnOpen(const Song& song) const;
    // The key is the song's own each time.
    TransposeParams TransposeOnOpen(const Song& song) const;
    TransformParams TransformOnOpen() const;
    ChannelChoice ChangeChannelOnOpen() const { return changeChannel_; }
    ChannelChoice FilterChannelOnOpen() const { return filterChannel_; }
    FilterEventsParams FilterEventsOnOpen() const;

    // What OK stores.
    void Keep(const QuantizeParams& p) { quantize_ = p; }
    void Keep(const SwingParams& p) { swing_ = p; }
    void Keep(const HumanizeParams& p) { humanize_ = p; }
    void Keep(const TransposeParams& p) { transpose_ = p; }
    void Keep(const TransformParams& p);
    void KeepChangeChannel(const ChannelChoice& p) { changeChannel_ = p; }
    void KeepFilterChannel(const ChannelChoice& p) { filterChannel_ = p; }
    void Keep(const FilterEventsParams& p);

  private:
    // The first-use defaults of these two depend on the timebase of the song at that use.
    std::optional<QuantizeParams> quantize_;
    std::optional<SwingParams> swing_;
    HumanizeParams humanize_;
    TransposeParams transpose_;
    TransformParams transform_;
    ChannelChoice changeChannel_;
    ChannelChoice filterChannel_;
    FilterEventsParams filterEvents_;
};

}  // namespace cx
