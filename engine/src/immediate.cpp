// Immediate short messages (X28, X52); what X28 sends is recorded into stream -2.
#include "engine/src/engine_state.h"
#include "engine/src/lifecycle.h"
#include "engine/src/options.h"
#include "engine/src/out_queue.h"
#include "engine/src/record.h"
#include "tonebus.h"

namespace tb {

namespace {

// Packs the three bytes with the status lowest: 0x90, 60, 100 becomes 0x643C90. On failure
// `message` is left untouched and the code is 10.
bool ShortMessage(int16_t status, int16_t data1, int16_t data2, uint32_t& message) {
    // Both data bytes must be in 0..127 even for a status that uses fewer.
    if (status < 0x80 || status > 0xFF || data1 < 0 || data1 > 127 || data2 < 0 || data2 > 127) {
        SetLastError(kErrInvalid);
        return false;
    }
    message = static_cast<uint32_t>(status) | static_cast<uint32_t>(data1) << 8 |
              static_cast<uint32_t>(data2) << 16;
    return true;
}

// false, with code 17, when the message was dropped.
bool SendAndWait(int port, uint32_t message) {
    if (!QueueFromClient(port, message)) return false;
    WaitOutputDrained();
    return true;
}

}  // namespace

}  // namespace tb

extern "C" {

TB_EXPORT int16_t X28(int16_t status, int16_t data1, int16_t data2) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        uint32_t message = 0;
        // The first check that fails decides the code: 4 or 5, then 6, then 10.
        if (!tb::CheckOwner() || !tb::CheckNotRaw() ||
            !tb::ShortMessage(status, data1, data2, message)) {
            return 0;
        }
        if (!tb::SendAndWait(tb::Opt().immediatePort.load(), message)) return 0;
        // Reached only once the message was queued, so a dropped one is not recorded.
        tb::RecordOwnShort(message);
        return 1;
    });
}

// Unlike X28, needs no ownership, works during raw receive and records nothing.
TB_EXPORT int16_t X52(int16_t port, int16_t status, int16_t data1, int16_t data2) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        // Tested first, since with no ports the range check below would report 10 instead of 2.
        if (tb::ConfiguredPortCount() == 0) {
            tb::SetLastError(tb::kErrNotConfigured);
            return 0;
        }
        uint32_t message = 0;
        if (port < 0 || port >= tb::ConfiguredPortCount()) {
            tb::SetLastError(tb::kErrInvalid);
            return 0;
        }
        if (!tb::ShortMessage(status, data1, data2, message)) return 0;
        return tb::SendAndWait(port, message) ? 1 : 0;
    });
}

}  // extern "C"
