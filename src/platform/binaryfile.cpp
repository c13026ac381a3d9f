#include "platform/binaryfile.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

struct BinaryFile::Impl {
    [[noreturn]] void Fail() const {
        throw FileError(QFile::encodeName(file.fileName()).toStdString() + ": " +
                        file.errorString().toStdString());
    }
    QFile file;
};

BinaryFile::BinaryFile() : impl_(std::make_unique<Impl>()) {}

BinaryFile::~BinaryFile() = default;

void BinaryFile::Open(const std::string& path, Access access) {
    impl_->file.setFileName(QFile::decodeName(path.c_str()));
    // Only a regular file is opened: reading a FIFO or a device in its place would block.
    const QFileInfo info(impl_->file);
    if (info.exists() && !info.isFile())
        throw FileError(path + ": not a regular file");
    // ReadWrite creates a missing file and, without Truncate, keeps an existing one whole.
    const QIODevice::OpenMode mode =
        access == Access::ReadWrite ? QIODevice::ReadWrite : QIODevice::ReadOnly;
    if (!impl_->file.open(mode))
        impl_->Fail();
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
