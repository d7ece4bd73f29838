/*
 * Holds an allocation gate and a switch in function-local statics, each built on first use.
 */
#include "song/memory.h"

#include <utility>

namespace cx {

namespace {
AllocationGate& Gate() {
    static AllocationGate gate;
    return gate;
}
}  // namespace

void SetAllocationGate(AllocationGate gate) {
    Gate() = std::move(gate);
}

namespace {
bool& MoveOnUnlock() {
    static bool on = false;
    return on;
}
}  // namespace

void SetMoveNotesOnUnlock(bool on) {
    MoveOnUnlock() = on;
}
bool MoveNotesOnUnlock() {
    return MoveOnUnlock();
}

bool AllocationAllowed(std::size_t bytes) {
    const AllocationGate& gate = Gate();
    // An empty std::function throws when called, so no gate means yes.
    return !gate || gate(bytes);
}

}  // namespace cx
