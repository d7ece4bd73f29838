#pragma once
// The engine's test exports (engine/include/tonebus_test.h), bound from the library an
// EngineBinding loaded, so that a test drives the very engine the program under test uses.

#include <cstddef>
#include <cstdint>

#include "engine/include/tonebus_test.h"
#include "transport/engine_binding.h"

namespace cx {

#define CX_ENGINE_TEST_EXPORTS(X) \
    X(UseVirtualClock)            \
    X(UseRealClock)               \
    X(Advance)                    \
    X(Now)                        \
    X(InTick)                     \
    X(LoopbackRead)               \
    X(LoopbackLongData)           \
    X(LoopbackClear)              \
    X(LoopbackRefuse)             \
    X(LoopbackLead)               \
    X(LoopbackHoldLong)           \
    X(LoopbackReleaseLong)        \
    X(LoopbackUncachable)         \
    X(LoopbackFeed)               \
    X(LoopbackFeedLong)           \
    X(LoopbackLose)               \
    X(UseFakeAudio)               \
    X(UseServerThread)

// Each TbTestNAME as NAME.
struct EngineTestExports {
#define CX_ENGINE_TEST_FIELD(name) decltype(&::TbTest##name) name = nullptr;
    CX_ENGINE_TEST_EXPORTS(CX_ENGINE_TEST_FIELD)
#undef CX_ENGINE_TEST_FIELD

    // False when the library lacks any of them.
    bool Bind(const EngineBinding& engine) {
        bool complete = true;
#define CX_ENGINE_TEST_BIND(name)                                           \
    name = reinterpret_cast<decltype(name)>(engine.Symbol("TbTest" #name)); \
    complete = complete && name != nullptr;
        CX_ENGINE_TEST_EXPORTS(CX_ENGINE_TEST_BIND)
#undef CX_ENGINE_TEST_BIND
        return complete;
    }
};

// The table of a binding the program under test uses, for a test to put its own functions in
// front of the engine's.
inline EngineApi& ReplaceableApi(EngineBinding& binding) {
    return binding.api_;
}

}  // namespace cx
