#pragma once
// The program the ui benchmarks share: started once on the offscreen platform, with a song of
// 64 tracks and 1,000,000 events written to a file of its own and opened through File Open.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ui/frame/mdi_child.h"
#include "ui/tests/ui_test_support.h"

namespace cx::ui::bench {

inline constexpr int kTracks = 64;
inline constexpr uint32_t kEvents = 1000000;

struct LargeSongProgram {
    LargeSongProgram();
    testing::TestProgram harness;
    std::string path;
    CXMdiChild* list = nullptr;
    bool ready = false;
};

// Made in main, after the application object, and gone before it.
extern std::unique_ptr<LargeSongProgram> shared;

// The program, or nothing (the benchmark is then skipped with the reason).
LargeSongProgram* Ready(benchmark::State& state);
// The program with the large song open.
LargeSongProgram* OpenedLarge(benchmark::State& state);

}  // namespace cx::ui::bench
