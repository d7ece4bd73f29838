#pragma once
// The environment every program that plays through the loopback pair runs under: the pair is
// listed, and no sound server or JACK server of the user's is reached. It must be in place before
// the engine first builds its device lists, which read it once.

namespace tbtest {

void UseLoopbackTestEnvironment();

}  // namespace tbtest
