#pragma once
// A bounds-checked reader over bytes held in memory: a whole song file read at once, or a
// memory image such as the clipboard's. Every read says how much it got; nothing reads past
// the end, and no count found in the data is trusted before it was checked against what is
// left.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "song/vlq.h"

namespace cx {

class ByteSource {
  public:
    ByteSource(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
    explicit ByteSource(const std::vector<uint8_t>& bytes)
        : ByteSource(bytes.data(), bytes.size()) {}

    size_t Size() const { return size_; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ >= size_; }
    // The bytes from the current position on; valid for Remaining() bytes.
    const uint8_t* Here() const { return data_ + pos_; }

    // Copies up to n bytes and returns how many there were.
    size_t Read(uint8_t* out, size_t n) {
        const size_t got = std::min(n, Remaining());
        if (got != 0) std::memcpy(out, data_ + pos_, got);
        pos_ += got;
        return got;
    }
    // All n bytes or none: on a short read nothing is consumed.
    bool ReadExact(uint8_t* out, size_t n) {
        if (n > Remaining()) return false;
        Read(out, n);
        return true;
    }
    bool ReadByte(uint8_t& b) { return ReadExact(&b, 1); }
    bool ReadBigEndian(uint32_t& value, int width) {
        uint8_t bytes[4];
        if (width < 1 || width > 4 || !ReadExact(bytes, static_cast<size_t>(width))) return false;
        value = 0;
        for (int i = 0; i < width; ++i) value = value << 8 | bytes[i];
        return true;
    }
    // A variable-length quantity, read as the track decoder reads it; none is consumed when the
    // bytes end inside it.
    bool ReadVlq(uint32_t& value) {
        const uint8_t* p = Here();
        if (!GetVlq(p, data_ + size_, value)) return false;
        pos_ = static_cast<size_t>(p - data_);
        return true;
    }
    // Skips up to n bytes; how many were skipped.
    size_t Skip(size_t n) {
        const size_t skipped = std::min(n, Remaining());
        pos_ += skipped;
        return skipped;
    }
    void Seek(size_t position) { pos_ = std::min(position, size_); }

    // Scans forward one byte at a time for the four bytes of `tag`. A byte that breaks a
    // partial match is not tried again as the start of a new one, so "MMThd" holds no "MThd".
    // On success the position is just past the tag; otherwise at the end.
    bool ScanForTag(const char tag[4]) {
        int matched = 0;
        while (pos_ < size_) {
            const uint8_t b = data_[pos_++];
            if (b == static_cast<uint8_t>(tag[matched])) {
                if (++matched == 4) return true;
            } else {
                matched = 0;
            }
        }
        return false;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Reads a whole file into `bytes`. False when it cannot be opened or read (also when memory
// runs out); `bytes` is then empty.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace cx
