#pragma once
// RIFF chunk navigation and writing over byte sources and sinks (files and memory blocks).
// The reader never trusts a declared size: every chunk is measured against the bytes that are
// really there, and a caller asks how much of a chunk is present before it reads it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cx::riff {

using FourCC = uint32_t;

// The code as it is stored: the four characters in file order, read little-endian.
constexpr FourCC MakeFourCC(const char (&code)[5]) {
    return static_cast<FourCC>(static_cast<uint8_t>(code[0])) |
           static_cast<FourCC>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<FourCC>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<FourCC>(static_cast<uint8_t>(code[3])) << 24;
}

inline constexpr FourCC kRiff = MakeFourCC("RIFF");
inline constexpr FourCC kList = MakeFourCC("LIST");
inline constexpr uint32_t kChunkHeaderSize = 8;

// Bytes a chunk of this data size takes in a file: header, data and the pad byte that keeps
// the next chunk on an even offset.
constexpr uint64_t ChunkSpan(uint64_t dataSize) {
    return kChunkHeaderSize + dataSize + (dataSize & 1);
}

// Random access to the bytes of a file or a memory block.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies n bytes from pos; false when they are not all there or could not be read.
    virtual bool Read(uint64_t pos, void* out, size_t n) = 0;
};

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t pos, void* out, size_t n) override;

  private:
    std::span<const uint8_t> bytes_;
};

class FileSource final : public ByteSource {
  public:
    FileSource() = default;
    ~FileSource() override { Close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // False when the file cannot be opened for reading or its size cannot be had.
    bool Open(const std::string& path);
    void Close();
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t pos, void* out, size_t n) override;

  private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
};

struct Chunk {
    FourCC id = 0;
    uint32_t size = 0;     // the data size the header declares
    uint64_t dataPos = 0;  // offset of the first data byte (after the form type for RIFF and LIST)
    uint64_t limit = 0;    // where the enclosing range ends; no byte of this chunk lies beyond
    FourCC formType = 0;   // RIFF and LIST only

    // Data bytes that really lie inside the enclosing range (at most size).
    uint64_t Available() const;
    // Where the data ends, as declared, but never beyond the enclosing range.
    uint64_t DataEnd() const;
    // Where the next chunk's header starts.
    uint64_t Next() const;
};

// The first chunk `id` whose header starts in [from, end); chunks of other ids are passed over.
// For RIFF and LIST, `formType` (when not 0) must match as well. Nothing when there is none,
// or when a header runs past `end`.
std::optional<Chunk> FindChunk(ByteSource& source, uint64_t from, uint64_t end, FourCC id,
                               FourCC formType = 0);
// The top-level RIFF chunk of this form type.
std::optional<Chunk> FindRiff(ByteSource& source, FourCC formType);

// Reads the chunk's data into `out`; false when the declared size is not all there or memory
// runs out (`memoryShort` tells which). `out` is left empty on failure.
bool ReadChunkData(ByteSource& source, const Chunk& chunk, std::vector<uint8_t>& out,
                   bool* memoryShort = nullptr);

// Where written bytes go.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool Write(const void* bytes, size_t n) = 0;
};

// Appends to a vector that grows in whole steps of 1024 bytes through TryResize; Finish trims
// it to the bytes written.
class MemorySink final : public ByteSink {
  public:
    static constexpr size_t kGrowth = 1024;
    // False when the first block cannot be had.
    bool Begin(std::vector<uint8_t>& out);
    bool Write(const void* bytes, size_t n) override;
    void Finish();

  private:
    std::vector<uint8_t>* out_ = nullptr;
    size_t used_ = 0;
};

// A chunk header with its declared data size.
bool WriteChunkHeader(ByteSink& sink, FourCC id, uint32_t size);
// Header, data and pad byte.
bool WriteChunk(ByteSink& sink, FourCC id, std::span<const uint8_t> data);
// The RIFF header for `contentSize` bytes of chunks after the form type; false when the form
// does not fit a 32-bit size.
bool WriteRiffHeader(ByteSink& sink, FourCC formType, uint64_t contentSize);

}  // namespace cx::riff
