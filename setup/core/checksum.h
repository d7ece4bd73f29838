#pragma once
// The SHA-256 digest of a file, which the record of an install keeps for every file it wrote,
// so that an uninstall removes a file only while it is still the one that was installed.

#include <cstdint>
#include <optional>
#include <string>

namespace cxsetup {

struct FileDigest {
    uint64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits

    bool operator==(const FileDigest&) const = default;
};

// The digest of a regular file, opened without following a final symbolic link; nothing when
// it is not a regular file or cannot be read.
std::optional<FileDigest> DigestFile(const std::string& path);

// The digest of bytes in memory, for the tests.
std::string Sha256Hex(const void* data, size_t size);

}  // namespace cxsetup
