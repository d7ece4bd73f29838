/*
 * Keeps two fixed-size record buffers and gathers their bytes into one growing take. The take is
 * separate from the buffers, so freeing them leaves it intact until it is released to the caller.
 */
#include "transport/record_take.h"

#include <algorithm>
#include <cstring>

#include "song/memory.h"

namespace cx {

bool RecordTake::AllocateBuffers() {
    FreeBuffers();
    for (auto& buffer : buffers_) {
        if (!TryResizeExact(buffer, kRecordBufferSize)) {
            FreeBuffers();
            return false;
        }
    }
    current_ = 0;
    return true;
}

void RecordTake::FreeBuffers() {
    // Swapping with an empty vector gives the memory back, which clear() would not.
    for (auto& buffer : buffers_) std::vector<uint8_t>().swap(buffer);
    current_ = 0;
}

TbBlock RecordTake::Buffer(int index) {
    std::vector<uint8_t>& buffer = buffers_[static_cast<size_t>(index & 1)];
    return TbBlock{buffer.data(), static_cast<uint32_t>(buffer.size())};
}

int RecordTake::BufferIndexOf(const void* data) const {
    for (int i = 0; i < 2; ++i) {
        const auto& buffer = buffers_[static_cast<size_t>(i)];
        // An empty buffer may have a null data pointer, so without this check null could match.
        if (!buffer.empty() && buffer.data() == data) return i;
    }
    return -1;
}

bool RecordTake::AppendTakeBytes(int index, uint32_t count) {
    const std::vector<uint8_t>& buffer = buffers_[static_cast<size_t>(index & 1)];
    count = std::min<uint32_t>(count, static_cast<uint32_t>(buffer.size()));
    const bool hadBlock = stream_.has_value();
    // Even a count of 0 starts a take, so an empty take differs from none; a failed first append
    // undoes this.
    if (!hadBlock) stream_.emplace();
    const size_t old = stream_->size();
    if (!TryResize(*stream_, old + count)) {
        if (!hadBlock) stream_.reset();
        return false;
    }
    if (count > 0) std::memcpy(stream_->data() + old, buffer.data(), count);
    return true;
}

std::optional<std::vector<uint8_t>> RecordTake::Release() {
    std::optional<std::vector<uint8_t>> out = std::move(stream_);
    // A moved-from optional still holds a value, so the reset is needed to leave no take.
    stream_.reset();
    return out;
}

}  // namespace cx
