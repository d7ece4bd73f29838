#include "engine/tests/loopback_env.h"

#include <cstdlib>

namespace tbtest {

void UseLoopbackTestEnvironment() {
    setenv("CX_TONEBUS_LOOPBACK", "1", 1);
    // What the caller's environment already says about audio and JACK is kept.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("JACK_DEFAULT_SERVER", "cantabrix-no-server", 0);
    setenv("JACK_NO_START_SERVER", "1", 0);
}

}  // namespace tbtest
