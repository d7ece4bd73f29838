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
// No port has a device and there is no input; the checksums stay, so the text written back at
// exit still names what the user chose.
void ClearConfigurationDevices();

// What the last failed open remembered.
OpenFailure& LastOpenFailure();
// Shows an engine message through the program's hook, else on stderr.
void ShowEngineMessage(const std::string& text);
// Shows the message for LastOpenFailure (nothing when there was none).
void ShowOpenFailure();

}  // namespace tb
