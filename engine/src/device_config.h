#pragma once
// The device layer's side of the engine state: the current configuration as the engine holds it,
// and the messages shown when opening fails. Client calls only, under the client lock.

#include <string>

#include "engine/devices/config_string.h"
#include "engine/devices/open_failure.h"

namespace tb {

Configuration CurrentConfiguration();
// Copies device codes, checksums, caching and the input selection into the port slots.
void ApplyConfiguration(const Configuration& config);
// No port has a device and there is no input; the text built back then keeps the input's
// checksum and port 0's only.
void ClearConfigurationDevices();

// After a failed open, and once the last client has ended: no port is configured and there is
// no input, but the ports keep their devices. The text written back at exit then names every
// port the user chose (a text is cut at the first port without a device), and the next start
// tries them all again.
void UnconfigureKeepingChoice();

// What the last failed open remembered.
OpenFailure& LastOpenFailure();
// Shows an engine message through the program's hook, else on stderr.
void ShowEngineMessage(const std::string& text);
// Shows the message for LastOpenFailure (nothing when there was none).
void ShowOpenFailure();

}  // namespace tb
