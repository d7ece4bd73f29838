// Recording and thru: the channel map, the thru port and its sounding notes, and the two record
// streams (-1 the input, -2 the engine's own output).
#include "engine/src/record.h"

#include "engine/src/input.h"

namespace tb {

void ChannelInput(uint32_t, Nanos) noexcept {}
void SysexInput(const uint8_t*, size_t, Nanos) noexcept {}

bool OwnStreamActive() {
    return false;
}
void RecordOwnShort(uint32_t) {}
void RecordOwnSysex(const uint8_t*, size_t) {}
void SuspendOwnStream(bool) {}

}  // namespace tb
