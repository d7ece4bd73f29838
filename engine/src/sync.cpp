// Synchronisation to received MIDI clock, song position and MIDI time code.
#include "engine/src/input.h"

namespace tb {

void SyncInput(uint32_t, Nanos) noexcept {}
bool InputWantsTick() noexcept {
    return false;
}

}  // namespace tb
