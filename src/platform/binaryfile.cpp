#include "platform/binaryfile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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
    // The path goes to the system byte for byte: a name that is not valid UTF-8 would not
    // survive a round trip through QString. ReadWrite creates a missing file and, without
    // O_TRUNC, keeps an existing one whole. O_NONBLOCK keeps the open from waiting for the
    // other end of a FIFO; it changes nothing for a regular file.
    const int flags = (access == Access::ReadWrite ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC |
                      O_NOCTTY | O_NONBLOCK;
    const int fd = open(path.c_str(), flags, 0666);
    if (fd < 0)
        throw FileError(path + ": " + std::strerror(errno));
    // Only a regular file is used: reading a FIFO or a device in its place would block.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        throw FileError(path + ": not a regular file");
    }
    const QIODevice::OpenMode mode =
        access == Access::ReadWrite ? QIODevice::ReadWrite : QIODevice::ReadOnly;
    if (!impl_->file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        close(fd);
        impl_->Fail();
    }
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

void BinaryFile::Close() {
    if (!impl_->file.isOpen())
        return;
    const bool flushed = impl_->file.flush() || !impl_->file.isWritable();
    impl_->file.close();
    if (!flushed)
        impl_->Fail();
}

} // namespace platform
