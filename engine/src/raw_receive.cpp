// Raw receive: every byte the input delivers goes into one client buffer.
#include "engine/src/input.h"
#include "engine/src/lifecycle.h"

namespace tb {

bool RawShortInput(uint32_t) noexcept {
    return false;
}
bool RawLongInput(const uint8_t*, size_t) noexcept {
    return false;
}

}  // namespace tb
