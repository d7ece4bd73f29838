#pragma once
// Replacing a file so that nothing is lost: the new contents go to a temporary file beside
// the target, are synced to the disk, the old file is kept as the backup when asked, and only
// then does the temporary take the target's name. Until Commit succeeds the target is as it
// was; a writer destroyed without a commit removes its temporary file, and the temporary files
// that a killed process left beside the same target are removed by the next Create.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cx {

class SafeFileWriter {
  public:
    enum class Status { Ok, WriteFailed, BackupFailed };

    SafeFileWriter() = default;
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the temporary file. A target that exists and is not a regular file (a device, a
    // pipe) is written in place instead, without backup. False when nothing could be created.
    bool Create(const std::string& path);
    // Buffered; false once any write has failed.
    bool Write(const uint8_t* bytes, size_t count);
    // Flushes and syncs the data, makes the backup `backupPath` of the old file when it is not
    // empty and the old file exists, and renames the temporary over the target.
    Status Commit(const std::string& backupPath);

    // Why the last Create, Write or Commit failed: the system's error number (0 when nothing
    // failed), and its text ("No space left on device", "Read-only file system").
    int Error() const { return error_; }
    std::string ErrorText() const;

  private:
    bool Flush();
    void Discard();

    int fd_ = -1;
    bool inPlace_ = false;
    bool failed_ = false;
    int error_ = 0;
    std::string target_;     // the file replaced: the path with its symbolic links resolved
    std::string temporary_;  // empty when writing in place
    std::vector<uint8_t> buffer_;
};

// The hidden name beside `path` under which SafeFileWriter writes, without the part that tells
// one writer from another; it fits the folder's name length whatever the length of `path`'s.
std::string TemporaryStem(const std::string& path);

// The system's text for an error number, as the messages show it.
std::string SystemErrorText(int error);

}  // namespace cx
