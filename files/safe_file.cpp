#include "files/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace cx {

namespace {

constexpr size_t kBufferSize = size_t{1} << 16;

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name beside `path` that no file has yet: hidden, and marked as temporary.
std::string TemporaryName(const std::string& path, unsigned attempt) {
    static unsigned counter = 0;
    return DirectoryOf(path) + "/." + BaseNameOf(path) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(++counter) + "-" + std::to_string(attempt) + ".tmp";
}

// Creates a new file beside `path`; -1 when none can be made.
int CreateBeside(const std::string& path, std::string& name) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(path, attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

void SyncDirectory(const std::string& path) {
    const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A copy of the file's contents in a new file beside `path`, synced; false on any failure.
bool CopyBeside(const std::string& from, const std::string& path, std::string& name) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = CreateBeside(path, name);
    bool ok = out >= 0;
    std::vector<uint8_t> chunk(kBufferSize);
    while (ok) {
        const ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = WriteAll(out, chunk.data(), static_cast<size_t>(got));
    }
    ::close(in);
    if (out >= 0) {
        ok = ok && ::fsync(out) == 0;
        ok = ::close(out) == 0 && ok;
        if (!ok) ::unlink(name.c_str());
    }
    return ok;
}

// Keeps the current contents of `target` under `backup`, replacing an older backup. The
// target itself is not touched, so that it exists at every moment of the save.
bool MakeBackup(const std::string& target, const std::string& backup) {
    struct stat old {
    }, existing{};
    // Saving the backup file itself: it is its own backup.
    if (::stat(target.c_str(), &old) == 0 && ::stat(backup.c_str(), &existing) == 0 &&
        old.st_dev == existing.st_dev && old.st_ino == existing.st_ino)
        return true;
    std::string staged;
    bool linked = false;
    for (unsigned attempt = 0; attempt < 100 && !linked; ++attempt) {
        staged = TemporaryName(backup, attempt);
        if (::link(target.c_str(), staged.c_str()) == 0) {
            linked = true;
        } else if (errno != EEXIST) {
            break;
        }
    }
    // Some file systems have no hard links; a copy does the same.
    if (!linked && !CopyBeside(target, backup, staged)) return false;
    if (::rename(staged.c_str(), backup.c_str()) != 0) {
        ::unlink(staged.c_str());
        return false;
    }
    return true;
}

}  // namespace

SafeFileWriter::~SafeFileWriter() {
    Discard();
}

void SafeFileWriter::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
}

bool SafeFileWriter::Create(const std::string& path) {
    Discard();
    failed_ = false;
    inPlace_ = false;
    target_ = path;
    if (path.empty()) return false;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return false;
    // A file the user may not write is not replaced behind his back.
    if (exists && ::access(path.c_str(), W_OK) != 0) return false;
    if (exists && !S_ISREG(st.st_mode)) {
        inPlace_ = true;
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return fd_ >= 0;
    }
    if (exists) {
        // Through a symbolic link the file it names is replaced, and the link stays.
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real) != nullptr) target_ = real;
    }
    fd_ = CreateBeside(target_, temporary_);
    if (fd_ < 0) return false;
    if (exists) ::fchmod(fd_, st.st_mode & 07777);
    buffer_.reserve(kBufferSize);
    return true;
}

bool SafeFileWriter::Flush() {
    if (failed_ || fd_ < 0) return false;
    if (!buffer_.empty() && !WriteAll(fd_, buffer_.data(), buffer_.size())) failed_ = true;
    buffer_.clear();
    return !failed_;
}

bool SafeFileWriter::Write(const uint8_t* bytes, size_t count) {
    if (failed_ || fd_ < 0) return false;
    if (buffer_.size() + count <= kBufferSize) {
        buffer_.insert(buffer_.end(), bytes, bytes + count);
        return true;
    }
    if (!Flush()) return false;
    if (count < kBufferSize) {
        buffer_.insert(buffer_.end(), bytes, bytes + count);
        return true;
    }
    if (!WriteAll(fd_, bytes, count)) failed_ = true;
    return !failed_;
}

SafeFileWriter::Status SafeFileWriter::Commit(const std::string& backupPath) {
    if (!Flush()) {
        Discard();
        return Status::WriteFailed;
    }
    if (inPlace_) {
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return closed ? Status::Ok : Status::WriteFailed;
    }
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed) {
        Discard();
        return Status::WriteFailed;
    }
    struct stat st {};
    if (!backupPath.empty() && ::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        !MakeBackup(target_, backupPath)) {
        Discard();
        return Status::BackupFailed;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Discard();
        return Status::WriteFailed;
    }
    temporary_.clear();
    SyncDirectory(target_);
    return Status::Ok;
}

}  // namespace cx
