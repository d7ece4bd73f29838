#pragma once
// The librarian's buffer of system-exclusive data and what the user does with it outside a
// transfer: load and save .syx files, keep only the system-exclusive messages, and copy or
// paste it as hexadecimal text. Every failure leaves the buffer as it was and says why.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cx {

inline constexpr size_t kMaxSysexBufferKilobytes = 1024;

class SysexBuffer {
  public:
    // A zero-filled buffer of `kilobytes` (1 to 1024) kilobytes.
    explicit SysexBuffer(size_t kilobytes);

    uint8_t* Data() { return bytes_.data(); }
    const uint8_t* Data() const { return bytes_.data(); }
    size_t Capacity() const { return bytes_.size(); }
    size_t Length() const { return length_; }
    // A transfer filled the buffer this far (clamped to the capacity).
    void SetLength(size_t length) { length_ = length < bytes_.size() ? length : bytes_.size(); }

    // Empty on success, else the message to show. The whole file is loaded, whatever it holds
    // around its messages: Filter is what keeps only the system exclusive.
    std::string Load(const std::string& path);
    // Written through a temporary file beside it, so a failed save leaves the old file.
    std::string Save(const std::string& path) const;
    // Keeps only system-exclusive messages, in place.
    void Filter();
    // Sixteen values a line, each line ending in "\r\n"; empty for an empty buffer.
    std::string CopyText() const;
    // Empty on success, else the message; text that is not hexadecimal changes nothing.
    std::string Paste(std::string_view text);

  private:
    std::vector<uint8_t> bytes_;
    size_t length_ = 0;
};

// The messages of the data in send order: each runs to and including the next F7, the bytes
// after the last F7 make one more. Offsets and lengths into `data`.
struct SysexPiece {
    size_t offset, length;
};
std::vector<SysexPiece> SplitSysexMessages(const uint8_t* data, size_t length);

}  // namespace cx
