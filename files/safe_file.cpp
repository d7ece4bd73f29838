#include "files/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace cx {

namespace {

constexpr size_t kBufferSize = size_t{1} << 16;
constexpr std::string_view kTemporaryEnd = ".tmp";
// What follows the stem: ".<process>-<counter>-<attempt>.tmp", the first two of up to ten
// digits, the attempt below 100.
constexpr size_t kTagRoom = 1 + 10 + 1 + 10 + 1 + 2 + kTemporaryEnd.size();
constexpr size_t kHashMark = 1 + 16;  // "~" and 16 hexadecimal digits

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

size_t LongestName(const std::string& directory) {
    const long longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
}

// FNV-1a: the same name gives the same mark in every run, so that a later run finds the
// temporary files of an earlier one.
uint64_t NameHash(std::string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// A name beside `path` that no file has yet: hidden, and marked as temporary.
std::string TemporaryName(const std::string& path, unsigned attempt) {
    static unsigned counter = 0;
    return DirectoryOf(path) + "/" + TemporaryStem(path) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(++counter) + "-" + std::to_string(attempt) + std::string(kTemporaryEnd);
}

// The process that wrote a temporary file, from the part of its name after the stem
// ("<process>-<counter>-<attempt>"); 0 when the part is not of that form.
pid_t WriterOf(std::string_view tag) {
    pid_t pid = 0;
    unsigned number = 0;
    const char* p = tag.data();
    const char* end = tag.data() + tag.size();
    for (int field = 0; field < 3; ++field) {
        const auto [next, ec] =
            field == 0 ? std::from_chars(p, end, pid) : std::from_chars(p, end, number);
        if (ec != std::errc() || next == p) return 0;
        p = next;
        if (field < 2) {
            if (p == end || *p != '-') return 0;
            ++p;
        }
    }
    return p == end && pid > 0 ? pid : 0;
}

bool Running(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A writer that was killed before it could remove its temporary file left it beside `path`:
// the files of the same stem whose process is gone are removed. Those of a process still
// running, this one included, may still be written.
void RemoveStaleTemporaries(const std::string& path) {
    const std::string directory = DirectoryOf(path);
    const std::string prefix = TemporaryStem(path) + ".";
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= prefix.size() + kTemporaryEnd.size() || !name.starts_with(prefix) ||
            !name.ends_with(kTemporaryEnd))
            continue;
        const pid_t pid = WriterOf(
            name.substr(prefix.size(), name.size() - prefix.size() - kTemporaryEnd.size()));
        if (pid != 0 && pid != ::getpid() && !Running(pid))
            stale.push_back(directory + "/" + std::string(name));
    }
    ::closedir(folder);
    for (const std::string& file : stale) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
    }
}

// Creates a new file beside `path`; -1 (with errno) when none can be made.
int CreateBeside(const std::string& path, std::string& name) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(path, attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    name.clear();
    errno = error;
    return -1;
}

// 0, or the error number of the write that failed.
int WriteAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        // A regular file that takes nothing more has no room left.
        if (written == 0) return ENOSPC;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return 0;
}

void SyncDirectory(const std::string& path) {
    const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A copy of the file's contents in a new file beside `path`, synced; 0 or the error number.
int CopyBeside(const std::string& from, const std::string& path, std::string& name) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = CreateBeside(path, name);
    int error = out >= 0 ? 0 : errno;
    std::vector<uint8_t> chunk(kBufferSize);
    while (error == 0) {
        const ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        error = WriteAll(out, chunk.data(), static_cast<size_t>(got));
    }
    ::close(in);
    if (out >= 0) {
        if (error == 0 && ::fsync(out) != 0) error = errno;
        if (::close(out) != 0 && error == 0) error = errno;
        if (error != 0) ::unlink(name.c_str());
    }
    return error;
}

// Keeps the current contents of `target` under `backup`, replacing an older backup; 0 or the
// error number. The target itself is not touched, so that it exists at every moment of the
// save.
int MakeBackup(const std::string& target, const std::string& backup) {
    struct stat old {
    }, existing{};
    // Saving the backup file itself: it is its own backup.
    if (::stat(target.c_str(), &old) == 0 && ::stat(backup.c_str(), &existing) == 0 &&
        old.st_dev == existing.st_dev && old.st_ino == existing.st_ino)
        return 0;
    RemoveStaleTemporaries(backup);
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
    if (!linked) {
        if (const int error = CopyBeside(target, backup, staged); error != 0) return error;
    }
    if (::rename(staged.c_str(), backup.c_str()) != 0) {
        const int error = errno;
        ::unlink(staged.c_str());
        return error;
    }
    return 0;
}

}  // namespace

std::string TemporaryStem(const std::string& path) {
    const std::string base = BaseNameOf(path);
    const size_t longest = LongestName(DirectoryOf(path));
    const size_t room = longest > kTagRoom + 1 + kHashMark ? longest - kTagRoom : 1 + kHashMark;
    if (1 + base.size() <= room) return "." + base;
    // A name too long to take the tag is cut, between characters, and marked with a hash of
    // the whole name, so that long names that begin alike keep their own temporary files.
    size_t keep = room - 1 - kHashMark;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    char mark[kHashMark + 1];
    std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(NameHash(base)));
    return "." + base.substr(0, keep) + mark;
}

std::string SystemErrorText(int error) {
    return std::strerror(error);
}

SafeFileWriter::~SafeFileWriter() {
    Discard();
}

std::string SafeFileWriter::ErrorText() const {
    return error_ == 0 ? std::string() : SystemErrorText(error_);
}

void SafeFileWriter::Discard() {
    const int error = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
    errno = error;
}

bool SafeFileWriter::Create(const std::string& path) {
    Discard();
    failed_ = false;
    inPlace_ = false;
    error_ = 0;
    target_ = path;
    if (path.empty()) {
        error_ = ENOENT;
        return false;
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error_ = EISDIR;
        return false;
    }
    // A file the user may not write is not replaced behind his back.
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        error_ = errno;
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        inPlace_ = true;
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) error_ = errno;
        return fd_ >= 0;
    }
    if (exists) {
        // Through a symbolic link the file it names is replaced, and the link stays.
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real) != nullptr) target_ = real;
    }
    RemoveStaleTemporaries(target_);
    fd_ = CreateBeside(target_, temporary_);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    if (exists) ::fchmod(fd_, st.st_mode & 07777);
    buffer_.reserve(kBufferSize);
    return true;
}

bool SafeFileWriter::Flush() {
    if (failed_ || fd_ < 0) return false;
    if (!buffer_.empty()) {
        if (const int error = WriteAll(fd_, buffer_.data(), buffer_.size()); error != 0) {
            error_ = error;
            failed_ = true;
        }
    }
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
    if (const int error = WriteAll(fd_, bytes, count); error != 0) {
        error_ = error;
        failed_ = true;
    }
    return !failed_;
}

SafeFileWriter::Status SafeFileWriter::Commit(const std::string& backupPath) {
    if (!Flush()) {
        if (error_ == 0) error_ = EBADF;  // Create failed or was never called
        Discard();
        return Status::WriteFailed;
    }
    if (inPlace_) {
        const bool closed = ::close(fd_) == 0;
        if (!closed) error_ = errno;
        fd_ = -1;
        return closed ? Status::Ok : Status::WriteFailed;
    }
    // Data that did not fit the disk may be refused only here.
    if (::fsync(fd_) != 0) error_ = errno;
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (error_ != 0) {
        Discard();
        return Status::WriteFailed;
    }
    struct stat st {};
    if (!backupPath.empty() && ::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (const int error = MakeBackup(target_, backupPath); error != 0) {
            error_ = error;
            Discard();
            return Status::BackupFailed;
        }
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        Discard();
        return Status::WriteFailed;
    }
    temporary_.clear();
    SyncDirectory(target_);
    return Status::Ok;
}

}  // namespace cx
