// Byte-level access to a small file at offset 0. A link is never followed and nothing but a
// regular file is read or written: the kind is checked on the opened descriptor, so nothing
// can be swapped in between the check and the use.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace platform {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by BinaryFile::Open with Access::CreateNew: a file, folder or link has the name.
class FileExists : public FileError {
public:
    using FileError::FileError;
};

class BinaryFile {
public:
    enum class Access {
        ReadWrite, // creates the file empty when missing; never truncates
        ReadOnly,
        CreateNew, // writes a new file; throws FileExists when anything stands at the path
    };

    BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    ~BinaryFile();

    // Each throws FileError on failure.
    void Open(const std::string& path, Access access);
    // Reads up to bytes.size() bytes from the current position; fewer at the end of the file.
    std::size_t Read(std::span<std::uint8_t> bytes);
    void Write(std::span<const std::uint8_t> bytes);
    // The file's length in bytes.
    std::uint64_t Size() const;
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What stands at a path, found by opening it as BinaryFile would.
struct FileProbe {
    enum Kind {
        Missing,
        ReadWrite, // a regular file that opens for reading and writing
        ReadOnly,  // a regular file that opens for reading only
        Unusable,  // a link, FIFO, device or folder, or a file that opens for neither
    } kind;
    std::string reason; // why it is unusable
};
FileProbe ProbeFile(const std::string& path);

// Removes the file at path: a link itself, never what it points to. False when nothing was
// removed.
bool RemoveFile(const std::string& path);

// The longest file name, in bytes, that the folder's file system takes.
std::size_t LongestNameIn(const std::string& folder);

// Whether this process may make a file in the folder.
bool CanCreateIn(const std::string& folder);

// Makes the folder, and any missing folder above it, private to the user. Throws FileError.
void MakePrivateFolder(const std::string& path);

// Copies the first limit bytes of the regular file from (all of a shorter one), byte for byte,
// to a file to that does not exist yet; a file that appears at to meanwhile is kept. Throws
// FileError, leaving nothing at to. The copy is made under a temporary name beside to, to's
// name followed by ".part-" and six letters or digits, while the folder is share-locked.
void CopyToNewFile(const std::string& from, const std::string& to, std::uint64_t limit);

// Removes the temporary files that copies to to left behind when they were cut short, unless a
// copy into the folder is under way.
void RemoveCutShortCopies(const std::string& to);

// An advisory lock (flock) of the whole regular file at path, which is made, empty, when
// missing; a link is never followed. Held until the object goes.
class FileLock {
public:
    // Waits at most timeoutMs for the lock.
    FileLock(const std::string& path, int timeoutMs);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool Held() const { return fd_ >= 0; }
    // Why the lock is not held.
    const std::string& Reason() const { return reason_; }

private:
    int fd_ = -1;
    std::string reason_;
};

} // namespace platform
