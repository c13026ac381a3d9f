/*
 * Makes, reads, lists and removes files for the tests through direct Win32 calls. Paths come in as
 * UTF-8 and are widened for the system, and names found on disk go back to UTF-8. A TempFolder
 * creates its folder when built and empties and removes it when destroyed, so files written inside
 * it last as long as the object. The last function clears program state that would otherwise carry
 * over from one test to the next.
 */
#include "wintest.h"

#include "platform/environment.h"
#include "platform/qt/qtaccess.h"

#include <algorithm>
#include <random>

using platform::win32::Utf8;
using platform::win32::Wide;

namespace wintest {

namespace {

// Works from the inside out, since Windows removes a folder only when it is empty. A path that
// does not exist is no error.
void RemoveAll(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // A link or a junction goes by itself; what it points to stays.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found{};
        const HANDLE entries = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (entries != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // Following "." or ".." would go round in circles or climb out of the folder being
                // removed.
                if (name != L"." && name != L"..")
                    RemoveAll(path + L"\\" + name);
            } while (FindNextFileW(entries, &found));
            // Closed before the folder is removed, because an open search keeps it in use.
            FindClose(entries);
        }
    }
    // A read-only file or folder cannot be deleted until that attribute is cleared.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(path.c_str());
    else
        DeleteFileW(path.c_str());
}

} // namespace

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    std::wstring folder(base, length);
    if (!folder.ends_with(L'\\'))
        folder += L'\\';
    std::random_device seed;
    folder +=
        L"plaquor-test-" + std::to_wstring(seed()) + L"-" + std::to_wstring(GetCurrentProcessId());
    // This also fails when the name is taken, so the destructor, which removes everything inside,
    // does not get a folder that was there before.
    if (!CreateDirectoryW(folder.c_str(), nullptr))
        throw std::runtime_error("cannot make " + Utf8(folder));
    path_ = Utf8(folder);
}

TempFolder::~TempFolder() {
    RemoveAll(Wide(path_));
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT_NE leaves this function only; the calling test runs on. The checks below are EXPECTs
    // so that the handle is still closed.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &put, nullptr));
    EXPECT_EQ(put, bytes.size());
    CloseHandle(file);
}

std::optional<Bytes> FileBytes(const std::string& path) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    // One read of at most 1 << 20 = 1048576 bytes. An empty file gives an empty vector, not
    // nullopt.
    Bytes bytes(1 << 20);
    DWORD got = 0;
    const bool read = ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    if (!read)
        return std::nullopt;
    bytes.resize(got);
    return bytes;
}

// True for folders too.
bool Exists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Bytes Bmp(std::int32_t width, std::int32_t height, int bits, std::uint8_t fill) {
    // Rounds a row up to four bytes: 3 pixels at 24 bits are 9 bytes, stored as 12.
    const std::uint32_t rowBytes = (std::uint32_t(width) * std::uint32_t(bits) / 8 + 3) & ~3u;
    const std::uint32_t rows = std::uint32_t(height < 0 ? -height : height);
    Bytes bmp(54 + std::size_t{rowBytes} * rows, fill);
    std::fill(bmp.begin(), bmp.begin() + 54, 0);
    const auto put = [&bmp](std::size_t at, std::uint32_t value, int bytes) {
        for (int n = 0; n < bytes; ++n)
            bmp[at + n] = std::uint8_t(value >> (8 * n));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, std::uint32_t(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, std::uint32_t(width), 4);
    // A height of -50 is stored as 0xFFFFFFCE, which reads back as -50 when signed.
    put(22, std::uint32_t(height), 4);
    put(26, 1, 2);
    put(28, std::uint32_t(bits), 2);
    return bmp;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE entries = FindFirstFileW((Wide(folder) + L"\\*").c_str(), &found);
    if (entries == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Utf8(name));
    } while (FindNextFileW(entries, &found));
    FindClose(entries);
    // Sorted by byte value, so "holiday-2.bmp" comes before "holiday.bmp".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace wintest

void platform::ResetProgramState() {
    SetAppPath({});
    ResetRandomNumbers();
}
