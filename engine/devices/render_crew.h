// Threads that render the parts of one audio buffer side by side: the caller hands out a job, the
// crew and the caller each run it for their own part, and the call returns when every part is
// done. Buffers follow each other closely when rendering to a file, so a waiting thread first
// spins a little before it sleeps.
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
    // `job(part)` runs for parts 0 to parts - 1 on every Run, part 0 on the calling thread.
    RenderCrew(size_t parts, std::function<void(size_t part)> job);
    ~RenderCrew();
    RenderCrew(const RenderCrew&) = delete;
    RenderCrew& operator=(const RenderCrew&) = delete;

    size_t Parts() const { return threads_.size() + 1; }
    // Every part once; what the caller wrote before is seen by the crew, and what the crew wrote
    // is seen by the caller afterwards.
    void Run() noexcept;

  private:
    void Serve(size_t part) noexcept;

    std::function<void(size_t)> job_;
    std::vector<std::thread> threads_;
    std::atomic<uint64_t> round_{0};
    std::atomic<size_t> busy_{0};
    std::atomic<bool> stop_{false};
};

}  // namespace tb
