// What the suites run under Wine share: a folder of their own, and files made and read
// there through the system's own calls, not the code under test.
#pragma once

#include "platform/win32/wide.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace wintest {

using Bytes = std::vector<std::uint8_t>;

// A new, empty folder under the system's temporary one, removed with all it holds.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    // UTF-8, with '\' between its parts.
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

void WriteFileBytes(const std::string& path, const Bytes& bytes);
// The bytes of the file at path, a link followed as the system does; nothing when it cannot be
// read.
std::optional<Bytes> FileBytes(const std::string& path);
bool Exists(const std::string& path);
// A bottom-up BMP with a 40-byte information header and no palette, every pixel byte fill; a
// negative height is a top-down one.
Bytes Bmp(std::int32_t width, std::int32_t height, int bits = 24, std::uint8_t fill = 0x7F);
// The names in the folder, "." and ".." left out, sorted.
std::vector<std::string> Names(const std::string& folder);

} // namespace wintest
