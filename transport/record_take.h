#pragma once
// A record take while it is collected: the two record buffers the engine fills in turn, and the
// bytes of the filled ones appended in order. The engine writes a Standard MIDI File track body
// with an end-of-track event, so the finished take is directly a PackedStream.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/include/tonebus.h"

namespace cx {

inline constexpr uint32_t kRecordBufferSize = 8192;

class RecordTake {
  public:
    // Empties the take (before each recording and after the results are taken).
    void Clear() { stream_.reset(); }
    // Two zero-filled buffers, the engine filling the first; false (and none) when memory ran out.
    bool AllocateBuffers();
    void FreeBuffers();
    bool HasBuffers() const { return !buffers_[0].empty(); }

    TbBlock Buffer(int index);
    int CurrentIndex() const { return current_; }
    void FlipCurrent() { current_ ^= 1; }
    // Which buffer a block the engine hands back is: 0, 1 or -1 for neither.
    int BufferIndexOf(const void* data) const;

    // Appends the first `count` bytes of buffer `index` to the take; false when memory ran out
    // (the take is then as it was). The first append makes the take's block even for 0 bytes.
    bool AppendTakeBytes(int index, uint32_t count);

    bool HasStream() const { return stream_.has_value(); }
    uint32_t Size() const { return stream_ ? static_cast<uint32_t>(stream_->size()) : 0; }
    const std::optional<std::vector<uint8_t>>& Stream() const { return stream_; }
    // Hands the take over and leaves it empty.
    std::optional<std::vector<uint8_t>> Release();

  private:
    std::array<std::vector<uint8_t>, 2> buffers_;
    int current_ = 0;
    std::optional<std::vector<uint8_t>> stream_;
};

}  // namespace cx
