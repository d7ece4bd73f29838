// Opening the extra JACK clients of the JACK checks and benchmarks.
#pragma once

#include <jack/jack.h>

#include <chrono>
#include <thread>

namespace tb::testing {

// A client of the running server under exactly this name. Opening sometimes fails for a moment
// while other servers start or stop beside ours (test programs run in parallel, each with a
// server of its own), so a failure is tried again a few times before it counts. Null when there
// is no server.
inline jack_client_t* OpenJackClient(const char* name) {
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackUseExactName);
    for (int attempt = 0; attempt < 10; ++attempt) {
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open(name, options, &status)) return client;
        // A name already taken does not come free by waiting.
        if ((status & JackNameNotUnique) != 0) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

}  // namespace tb::testing
