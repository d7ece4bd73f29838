#pragma once
// The engine's server thread: it opens and closes the devices, so that the device handles belong
// to the engine rather than to whichever client thread happened to ask.

namespace tb {

// Both may be called again; a stopped server is started anew by the next open or MIDIVERSION.
void StartServerThread();
void StopServerThread();

// Test support: false makes every open and close run in the calling client thread, as when no
// server could be started.
void UseServerThread(bool on);

}  // namespace tb
