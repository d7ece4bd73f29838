/*
 * Reads and writes RIFF chunks through small source and sink interfaces, with all integers
 * little-endian. FindChunk walks the headers in a range and returns a Chunk whose limit is the end
 * of that range; passing a form chunk's dataPos and DataEnd back as the next range goes one level
 * down. ReadChunkData then copies the data out only when it is all present. When writing, sizes
 * must be known beforehand, because headers go first and a sink can only append.
 */
#include "files/riff.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "song/memory.h"

namespace cx::riff {

namespace {

uint32_t LittleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLittleEndian32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsForm(FourCC id) {
    return id == kRiff || id == kList;
}

}  // namespace

bool MemorySource::Read(uint64_t pos, void* out, size_t n) {
    // The subtraction cannot wrap once pos is known to be inside, whereas pos + n could overflow
    // and pass the test.
    if (pos > bytes_.size() || n > bytes_.size() - pos) return false;
    if (n != 0) std::memcpy(out, bytes_.data() + pos, n);
    return true;
}

bool FileSource::Open(const std::string& path) {
    Close();
    // A directory opens and claims an endless size; it is no file to read.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return false;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        Close();
        return false;
    }
    const long end = std::ftell(file_);
    if (end < 0) {
        Close();
        return false;
    }
    size_ = static_cast<uint64_t>(end);
    return true;
}

void FileSource::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
}

bool FileSource::Read(uint64_t pos, void* out, size_t n) {
    if (!file_ || pos > size_ || n > size_ - pos) return false;
    // fseek takes a long, which has 32 bits on some platforms, so a larger position is refused
    // rather than cut short.
    if (pos > static_cast<uint64_t>(std::numeric_limits<long>::max())) return false;
    if (std::fseek(file_, static_cast<long>(pos), SEEK_SET) != 0) return false;
    return std::fread(out, 1, n, file_) == n;
}

uint64_t Chunk::Available() const {
    // Tested first, because the unsigned subtraction below would wrap to a huge size.
    if (dataPos >= limit) return 0;
    return std::min<uint64_t>(size, limit - dataPos);
}

uint64_t Chunk::DataEnd() const {
    return dataPos + Available();
}

uint64_t Chunk::Next() const {
    // Uses the declared size, so the result may lie past limit, which ends the walk in FindChunk.
    // An odd size skips its pad byte: data at 20 with size 5 gives 26.
    return dataPos + size + (size & 1);
}

std::optional<Chunk> FindChunk(ByteSource& source, uint64_t from, uint64_t end, FourCC id,
                               FourCC formType) {
    end = std::min(end, source.Size());
    uint64_t pos = from;
    // Every step moves on by at least a header, so a file of lies still ends the walk.
    while (pos <= end && end - pos >= kChunkHeaderSize) {
        uint8_t header[12];
        if (!source.Read(pos, header, kChunkHeaderSize)) return std::nullopt;
        Chunk chunk;
        chunk.id = LittleEndian32(header);
        chunk.size = LittleEndian32(header + 4);
        chunk.dataPos = pos + kChunkHeaderSize;
        chunk.limit = end;
        const uint64_t next = chunk.Next();
        if (IsForm(chunk.id) && chunk.size >= 4 && end - chunk.dataPos >= 4 &&
            source.Read(chunk.dataPos, header + 8, 4)) {
            chunk.formType = LittleEndian32(header + 8);
            // Moving four bytes from size to dataPos keeps the end of the data and the parity of
            // size, so Next still gives the same offset.
            chunk.dataPos += 4;
            chunk.size -= 4;
        }
        // A form chunk too short to hold a form type keeps formType 0, so it matches only a caller
        // that accepts every form.
        const bool formMatches = !IsForm(id) || formType == 0 || chunk.formType == formType;
        if (chunk.id == id && formMatches) return chunk;
        pos = next;
    }
    return std::nullopt;
}

std::optional<Chunk> FindRiff(ByteSource& source, FourCC formType) {
    return FindChunk(source, 0, source.Size(), kRiff, formType);
}

bool ReadChunkData(ByteSource& source, const Chunk& chunk, std::vector<uint8_t>& out,
                   bool* memoryShort) {
    if (memoryShort) *memoryShort = false;
    out.clear();
    // The size is checked against the bytes that are there before anything is allocated, so a
    // header that claims gigabytes costs nothing.
    if (chunk.Available() < chunk.size) return false;
    std::vector<uint8_t> data;
    if (!TryResizeExact(data, chunk.size)) {
        if (memoryShort) *memoryShort = true;
        return false;
    }
    if (!source.Read(chunk.dataPos, data.data(), data.size())) return false;
    out = std::move(data);
    return true;
}

bool MemorySink::Begin(std::vector<uint8_t>& out) {
    out_ = &out;
    used_ = 0;
    out.clear();
    return TryResize(out, kGrowth);
}

bool MemorySink::Write(const void* bytes, size_t n) {
    // Begin must come first. From then until Finish the vector is longer than what was written,
    // and only its first used_ bytes count.
    if (!out_) return false;
    if (n > std::numeric_limits<size_t>::max() - used_) return false;
    const size_t needed = used_ + n;
    if (needed > out_->size()) {
        // Rounds up to whole steps: 1025 needed bytes give 2048.
        const size_t grown = (needed + kGrowth - 1) / kGrowth * kGrowth;
        if (!TryResize(*out_, grown)) return false;
    }
    if (n != 0) std::memcpy(out_->data() + used_, bytes, n);
    used_ = needed;
    return true;
}

void MemorySink::Finish() {
    if (out_) out_->resize(used_);
}

bool WriteChunkHeader(ByteSink& sink, FourCC id, uint32_t size) {
    uint8_t header[kChunkHeaderSize];
    PutLittleEndian32(header, id);
    PutLittleEndian32(header + 4, size);
    return sink.Write(header, sizeof header);
}

bool WriteChunk(ByteSink& sink, FourCC id, std::span<const uint8_t> data) {
    if (data.size() > std::numeric_limits<uint32_t>::max()) return false;
    if (!WriteChunkHeader(sink, id, static_cast<uint32_t>(data.size()))) return false;
    if (!sink.Write(data.data(), data.size())) return false;
    const uint8_t pad = 0;
    // The pad byte is not counted in the header's size, so the parent's content size must allow
    // for it, as ChunkSpan does.
    return (data.size() & 1) == 0 || sink.Write(&pad, 1);
}

bool WriteRiffHeader(ByteSink& sink, FourCC formType, uint64_t contentSize) {
    // The declared size includes the four bytes of the form type, so contentSize may be at most
    // 4294967291.
    if (contentSize > std::numeric_limits<uint32_t>::max() - 4u) return false;
    if (!WriteChunkHeader(sink, kRiff, static_cast<uint32_t>(contentSize + 4))) return false;
    uint8_t form[4];
    PutLittleEndian32(form, formType);
    return sink.Write(form, sizeof form);
}

}  // namespace cx::riff
