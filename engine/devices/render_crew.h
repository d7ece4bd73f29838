// Threads that render the parts of one audio buffer side by side: the caller hands out a job,
// the crew and the caller take the parts one by one until none is left, and the call returns
// when every part is done. A thread the system sets aside for a while holds up only the part it
// has taken; the others take the rest. Buffers follow each other closely when rendering to a
// file, so a waiting thread first spins a little before it sleeps.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tb {

class RenderCrew {
  public:
    // `job(part)` runs once for each of parts 0 to parts - 1 on every Run, on the calling thread
    // or on one of the parts - 1 threads of the crew.
    RenderCrew(size_t parts, std::function<void(size_t part)> job);
    ~RenderCrew();
    RenderCrew(const RenderCrew&) = delete;
    RenderCrew& operator=(const RenderCrew&) = delete;

    // Every part once; what the caller wrote before is seen by the jobs, and what the jobs wrote
    // is seen by the caller afterwards.
    void Run() noexcept;

  private:
    void Serve() noexcept;
    // Takes and runs parts until none is left.
    void TakeParts() noexcept;

    size_t parts_;
    std::function<void(size_t)> job_;
    std::vector<std::thread> threads_;
    std::atomic<uint64_t> round_{0};
    std::atomic<size_t> next_{0};  // the next part to take
    std::atomic<size_t> done_{0};  // parts done this round
    std::atomic<bool> stop_{false};
};

}  // namespace tb
