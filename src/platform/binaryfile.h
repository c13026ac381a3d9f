// Byte-level access to a small file at offset 0.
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

class BinaryFile {
public:
    enum class Access {
        ReadWrite, // creates the file empty when missing; never truncates
        ReadOnly,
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
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
