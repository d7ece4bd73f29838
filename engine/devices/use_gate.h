// Lets a client thread withdraw an object from a real-time thread without a lock: the real-time
// side brackets each pass (a JACK cycle, an audio callback) with Enter and Exit and reads the
// published pointers inside it; the client clears a pointer and then waits for the passes that
// may still hold it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tb {

class UseGate {
  public:
    // Both sides use sequentially consistent operations on purpose: the client's store of the
    // cleared pointer and its load of `entered_` must not be reordered, or a pass that starts
    // just then could read the old pointer without being waited for.
    void Enter() noexcept { entered_.fetch_add(1, std::memory_order_seq_cst); }
    void Exit() noexcept { exited_.fetch_add(1, std::memory_order_seq_cst); }

    // Client thread, after clearing the pointer with a seq_cst store. Passes run one at a time,
    // so once as many have ended as had begun, none holds the old pointer; later ones see null.
    // A real-time thread that died mid-pass (a server gone) is waited for one second at most.
    void WaitForPasses() const noexcept {
        const uint64_t begun = entered_.load(std::memory_order_seq_cst);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (exited_.load(std::memory_order_seq_cst) < begun &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

  private:
    std::atomic<uint64_t> entered_{0};
    std::atomic<uint64_t> exited_{0};
};

}  // namespace tb
