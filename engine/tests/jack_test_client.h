// Opening the extra JACK clients of the JACK checks and benchmarks, and waiting for what the
// server does on their behalf to become visible.
#pragma once

#include <jack/jack.h>

#include <chrono>
#include <thread>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin(void);
extern "C" void __tsan_ignore_thread_end(void);
#endif

namespace tb::testing {

// The checks' own clients read and write JACK port buffers inside this, with ThreadSanitizer
// looking away. JACK hands a buffer from the client that writes it to the one that reads it in
// the order of its graph, kept with futexes in shared memory that the sanitizer cannot see; with
// a check's client and the engine's in one process it would take every message crossing between
// them for a race, and stall the engine's process thread to report it. The engine's own side of
// each buffer stays watched.
class UnwatchedPortBuffers {
  public:
#if defined(__SANITIZE_THREAD__)
    UnwatchedPortBuffers() {
        __tsan_ignore_thread_begin();
    }
    ~UnwatchedPortBuffers() {
        __tsan_ignore_thread_end();
    }
#else
    // Not trivial, so that a guard is not taken for an unused variable.
    UnwatchedPortBuffers() {}
    ~UnwatchedPortBuffers() {}
#endif
    UnwatchedPortBuffers(const UnwatchedPortBuffers&) = delete;
    UnwatchedPortBuffers& operator=(const UnwatchedPortBuffers&) = delete;
};

// How long a check waits for the server to do something it asked for. Generous: on a machine
// loaded by parallel builds the server's and the clients' threads may wait long for a
// processor, and nothing is measured by this wait.
inline constexpr std::chrono::seconds kJackPatience{30};

// How often a check plays its schedule again, from a new start, when the test's own clients or
// threads were late in the attempt before (which says nothing about the code under test).
inline constexpr int kHarnessAttempts = 8;

// A client of the running server under exactly this name. Opening can fail for a while when the
// server has only just started or is slow to answer, so a failure is tried again until
// kJackPatience has passed. Null when there is no server.
inline jack_client_t* OpenJackClient(const char* name) {
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackUseExactName);
    const auto end = std::chrono::steady_clock::now() + kJackPatience;
    for (;;) {
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open(name, options, &status)) return client;
        // A name already taken does not come free by waiting.
        if ((status & JackNameNotUnique) != 0) return nullptr;
        if (std::chrono::steady_clock::now() > end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Waits until `port` has at least `connections` connections in the graph the process callbacks
// run by; false when that did not happen within kJackPatience.
inline bool WaitForConnections(const jack_port_t* port, int connections = 1) {
    const auto end = std::chrono::steady_clock::now() + kJackPatience;
    while (jack_port_connected(port) < connections) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace tb::testing
