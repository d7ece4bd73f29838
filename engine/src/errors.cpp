#include "engine/src/errors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "engine/src/engine_state.h"
#include "tonebus.h"

namespace tb {

namespace {

// Written by failing exports on client threads and by the tick; read and cleared by X13.
std::atomic<uint16_t> lastError{0};
std::string mciErrorText;  // under the client lock

// Clients compare the codes and show these texts, so both stay as they are, even where a text
// speaks of another system's parts: 20 is a device or the timer refusing a request, 26 a
// notification that could not be queued.
constexpr std::array<const char*, 32> kTexts = {
    "No Error",
    "MIDI Library has already been configured",
    "MIDI Library has not been configured",
    "Another program is using the MIDI devices",
    "MIDI Devices have not been opened",
    "This program does not have the MIDI device",
    "UART mode is incompatible with playback",
    "Not Used",
    "Cannot stop when library is not running",
    "Not Used",
    "Invalid request to MIDI device",
    "MIDI Device is already playing or recording",
    "Already set up for recording",
    "Memory error occured",
    "Maximum number of tracks reached",
    "Not Used",
    "Too many timers running",
    "Too much MIDI data to be sent at the same time",
    "Track played contains illegal MIDI data",
    "Built-in synthesizer error - choose another output in MIDI Configure",
    "MME Error - Retry the operation",
    "The operation requires an input device.  Reconfigure.",
    "System Exclusive message is too long for buffers",
    "Not Used",
    "Requested service not available for this device",
    "Only some of the requested patches were loaded",
    "PostMessage Failed - information has been lost",
    "Cannot send message - no window is available",
    "Lost SMPTE lock - signal has disappeared",
    "Waiting to gain SMPTE lock",
    "An MCI Error has occurred",
    "One of the required files is missing.  Please reinstall.",
};

constexpr size_t kMciTextLimit = 256;

}  // namespace

void SetLastError(uint16_t code) noexcept {
    lastError.store(code, std::memory_order_relaxed);
}

uint16_t PeekLastError() noexcept {
    return lastError.load(std::memory_order_relaxed);
}

// Gives an empty text rather than null for an unknown code, since X13 builds a std::string from
// the result.
const char* ErrorText(uint16_t code) {
    return code < kTexts.size() ? kTexts[code] : "";
}

void SetMciError(const std::string& text) {
    mciErrorText = text.substr(0, kMciTextLimit - 1);
    SetLastError(kErrMci);
}

}  // namespace tb

extern "C" TB_EXPORT int16_t X13(char* buffer, uint16_t size) {
    return tb::Guarded<int16_t>(0, [&] {
        // Reads and clears in one step, so a code the tick stores at that moment is either
        // returned now or left for the next call. It is cleared even when there is no buffer.
        const uint16_t code = tb::lastError.exchange(0, std::memory_order_relaxed);
        if (buffer && size > 0) {
            const std::string text = code == tb::kErrMci ? tb::mciErrorText : tb::ErrorText(code);
            const size_t n = std::min<size_t>(text.size(), size - 1u);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
        }
        return static_cast<int16_t>(code);
    });
}
