#include "platform/binaryfile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// A descriptor of a regular file, opened without following a link at the path. O_NONBLOCK
// keeps the open from waiting for the other end of a FIFO; it changes nothing for a regular
// file. The path goes to the system byte for byte: a name that is not valid UTF-8 would not
// survive a round trip through QString.
class RegularFile {
public:
    RegularFile(const std::string& path, int flags)
        : fd_(open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666)),
          error_(fd_ < 0 ? errno : 0) {
        if (fd_ >= 0 && (fstat(fd_, &info_) != 0 || !S_ISREG(info_.st_mode))) {
            close(fd_);
            fd_ = -1;
            error_ = kNotRegular;
        }
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile() {
        if (fd_ >= 0)
            close(fd_);
    }

    int fd() const { return fd_; }
    off_t Size() const { return info_.st_size; }
    int Release() { return std::exchange(fd_, -1); }
    bool Missing() const { return error_ == ENOENT; }
    bool Exists() const { return error_ == EEXIST; }
    // Stands there as something other than a regular file, whatever the permissions.
    bool WrongKind() const { return error_ == kNotRegular || error_ == EISDIR || error_ == ELOOP; }
    std::string Reason() const {
        if (error_ == kNotRegular || error_ == EISDIR)
            return "not a regular file";
        return error_ == ELOOP ? "a symbolic link" : std::strerror(error_);
    }

private:
    static constexpr int kNotRegular = -1;
    int fd_;
    int error_;
    struct stat info_ {};
};

// What follows a file's name in the temporary name of a copy to it.
constexpr char kPartMark[] = ".part-";

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A flock of a folder, held until the object goes; not held when the folder cannot be opened
// or locked.
class FolderLock {
public:
    FolderLock(const std::string& folder, int operation)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0 && flock(fd_, operation) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        if (fd_ >= 0)
            close(fd_);
    }

    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

struct BinaryFile::Impl {
    [[noreturn]] void Fail() const {
        throw FileError(path + ": " + file.errorString().toStdString());
    }
    std::string path;
    QFile file;
};

BinaryFile::BinaryFile() : impl_(std::make_unique<Impl>()) {}

BinaryFile::~BinaryFile() = default;

void BinaryFile::Open(const std::string& path, Access access) {
    impl_->path = path;
    // ReadWrite creates a missing file and, without O_TRUNC, keeps an existing one whole.
    // O_EXCL makes a new file only, and takes a link at the path as a file that exists.
    const int flags = access == Access::ReadWrite   ? O_RDWR | O_CREAT
                      : access == Access::CreateNew ? O_WRONLY | O_CREAT | O_EXCL
                                                    : O_RDONLY;
    RegularFile opened(path, flags);
    if (opened.fd() < 0 && opened.Exists() && access == Access::CreateNew)
        throw FileExists(path + ": " + opened.Reason());
    if (opened.fd() < 0)
        throw FileError(path + ": " + opened.Reason());
    const QIODevice::OpenMode mode = access == Access::ReadWrite   ? QIODevice::ReadWrite
                                     : access == Access::CreateNew ? QIODevice::WriteOnly
                                                                   : QIODevice::ReadOnly;
    if (!impl_->file.open(opened.fd(), mode, QFileDevice::AutoCloseHandle))
        impl_->Fail();
    opened.Release();
}

std::size_t BinaryFile::Read(std::span<std::uint8_t> bytes) {
    const qint64 read =
        impl_->file.read(reinterpret_cast<char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (read < 0)
        impl_->Fail();
    return static_cast<std::size_t>(read);
}

void BinaryFile::Write(std::span<const std::uint8_t> bytes) {
    const qint64 written = impl_->file.write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size()) || !impl_->file.flush())
        impl_->Fail();
}

std::uint64_t BinaryFile::Size() const {
    return static_cast<std::uint64_t>(impl_->file.size());
}

void BinaryFile::Close() {
    if (!impl_->file.isOpen())
        return;
    const bool flushed = impl_->file.flush() || !impl_->file.isWritable();
    impl_->file.close();
    if (!flushed)
        impl_->Fail();
}

FileProbe ProbeFile(const std::string& path) {
    const RegularFile both(path, O_RDWR);
    if (both.fd() >= 0)
        return {FileProbe::ReadWrite, {}};
    if (both.Missing())
        return {FileProbe::Missing, {}};
    if (both.WrongKind())
        return {FileProbe::Unusable, both.Reason()};
    const RegularFile reading(path, O_RDONLY);
    if (reading.fd() >= 0)
        return {FileProbe::ReadOnly, {}};
    return {FileProbe::Unusable, reading.Reason()};
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::size_t LongestNameIn(const std::string& folder) {
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? std::size_t(longest) : NAME_MAX;
}

bool CanCreateIn(const std::string& folder) {
    // Asked as the effective user, who is the one that opens the file.
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

void MakePrivateFolder(const std::string& path) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw FileError(folder + ": " + std::strerror(errno));
        if (end == std::string::npos)
            return;
    }
}

void CopyToNewFile(const std::string& from, const std::string& to, std::uint64_t limit) {
    const RegularFile source(from, O_RDONLY);
    if (source.fd() < 0)
        throw FileError(from + ": " + source.Reason());
    // Keeps RemoveCutShortCopies from taking the temporary file while it is being written. A
    // folder that cannot be locked is not cleaned either, so the copy goes on without.
    const FolderLock copying(FolderOf(to), LOCK_SH);
    // Written in full under another name first, so that the file never stands there half made.
    std::string written = to + kPartMark + "XXXXXX";
    const int target = mkostemp(written.data(), O_CLOEXEC);
    if (target < 0)
        throw FileError(to + ": " + std::strerror(errno));
    int error = 0;
    for (auto left = static_cast<off_t>(std::min(static_cast<std::uint64_t>(source.Size()), limit));
         left > 0;) {
        const ssize_t sent = sendfile(target, source.fd(), nullptr, static_cast<std::size_t>(left));
        if (sent <= 0) {
            error = sent < 0 ? errno : 0;
            break;
        }
        left -= sent;
    }
    if (close(target) != 0 && !error)
        error = errno;
    // link, unlike rename, never replaces what stands at to.
    if (!error && link(written.c_str(), to.c_str()) != 0 && errno != EEXIST)
        error = errno;
    unlink(written.c_str());
    if (error)
        throw FileError(to + ": " + std::strerror(error));
}

void RemoveCutShortCopies(const std::string& to) {
    const std::string folder = FolderOf(to);
    const std::string prefix = to.substr(to.rfind('/') + 1) + kPartMark;
    const FolderLock cleaning(folder, LOCK_EX | LOCK_NB);
    if (cleaning.fd() < 0)
        return;
    const int listed = fcntl(cleaning.fd(), F_DUPFD_CLOEXEC, 0);
    DIR* const entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0)
            close(listed);
        return;
    }
    // Exactly the names mkostemp gives, so nothing else in the folder is taken.
    constexpr std::size_t kMade = 6;
    const auto made = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + kMade && name.starts_with(prefix) &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        made))
            unlinkat(dirfd(entries), name.c_str(), 0);
    }
    closedir(entries);
}

FileLock::FileLock(const std::string& path, int timeoutMs) {
    RegularFile file(path, O_RDONLY | O_CREAT);
    if (file.fd() < 0) {
        reason_ = file.Reason();
        return;
    }
    constexpr int kStepMs = 10;
    for (int waited = 0;; waited += kStepMs) {
        if (flock(file.fd(), LOCK_EX | LOCK_NB) == 0) {
            fd_ = file.Release();
            return;
        }
        if (errno != EWOULDBLOCK) {
            reason_ = std::strerror(errno);
            return;
        }
        if (waited >= timeoutMs) {
            reason_ = "still locked after " + std::to_string(timeoutMs) + " ms";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        close(fd_);
}

} // namespace platform
