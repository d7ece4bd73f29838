#pragma once
// When each posted marker is due. TbMsgMarker goes out when its event is handed over, up to the
// lookahead early, and carries no time; a WAVE sound that is to start on its sample needs one.
// The tick notes the due time of every marker it posts here, and the client looks it up.

#include <cstdint>

#include "engine/devices/device.h"

namespace tb {

// Timer side, before the marker's notification is posted.
void NoteMarkerFromTick(const void* block, intptr_t offset, Nanos due) noexcept;

// Client side: the due time of the latest marker noted for (block, offset) that was not looked
// up before; -1 when none is known (never noted, or overwritten by the many noted since).
Nanos MarkerDue(const void* block, intptr_t offset) noexcept;

}  // namespace tb
