// Linked into a test program, this puts the loopback environment in place before main, so the
// program runs the same from ctest and by hand.
#include "engine/tests/loopback_env.h"

namespace {
const bool loopbackOn = (tbtest::UseLoopbackTestEnvironment(), true);
}  // namespace
