#include "platform/binaryfile.h"

#include "platform/win32/wide.h"
#include "platform/win32/winerror.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace win32 {

std::wstring PathW(const std::string& path) {
    std::wstring wide = Wide(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    // Below MAX_PATH the plain form, whose "." and ".." Windows reads as a shell does.
    if (wide.size() < MAX_PATH - 12 || wide.starts_with(L"\\\\?\\"))
        return wide;
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return wide;
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(wide.c_str(), length, full.data(), nullptr));
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string ErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring said(text, length);
    LocalFree(text);
    while (!said.empty() && (said.back() == L'\n' || said.back() == L'\r' || said.back() == L'.' ||
                             said.back() == L' '))
        said.pop_back();
    if (said.empty())
        return "error " + std::to_string(error);
    return Utf8(said);
}

} // namespace win32

namespace {

using win32::ErrorText;
using win32::PathW;

// A handle of a regular file on a disk, opened without following a reparse point (a symbolic
// link or a junction) at the path: the kind is read from the opened handle itself. Others may
// read, write and remove the file meanwhile, as on any other system.
class RegularFile {
public:
    RegularFile(const std::string& path, DWORD access, DWORD disposition) {
        // Backup semantics lets a folder open too, so that it is told apart from a file that
        // cannot be opened.
        handle_ = CreateFileW(
            PathW(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, disposition,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
            nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) {
            error_ = GetLastError();
            return;
        }
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(handle_, FileAttributeTagInfo, &tag, sizeof tag))
            error_ = kNotRegular;
        else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            error_ = kLink;
        else if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                 GetFileType(handle_) != FILE_TYPE_DISK)
            error_ = kNotRegular;
        if (error_ != 0) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile() {
        if (Open())
            CloseHandle(handle_);
    }

    bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return handle_; }
    HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    std::uint64_t Size() const {
        LARGE_INTEGER size{};
        return GetFileSizeEx(handle_, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }
    bool Exists() const { return error_ == ERROR_FILE_EXISTS || error_ == ERROR_ALREADY_EXISTS; }
    bool Missing() const {
        return error_ == ERROR_FILE_NOT_FOUND || error_ == ERROR_PATH_NOT_FOUND;
    }
    // Stands there as something other than a regular file, whatever the permissions.
    bool WrongKind() const { return error_ == kNotRegular || error_ == kLink; }
    std::string Reason() const {
        if (error_ == kNotRegular)
            return "not a regular file";
        return error_ == kLink ? "a symbolic link" : ErrorText(error_);
    }

private:
    // Beyond the system's own codes, which stay below 2^16.
    static constexpr DWORD kNotRegular = 0x20000001;
    static constexpr DWORD kLink = 0x20000002;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD error_ = 0;
};

constexpr char kPartMark[] = ".part-";
constexpr std::size_t kMade = 6;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    // "C:\" and "\" stay whole: without the separator they would name another folder.
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// A folder held open so that it shares with the others held the same way (kCopying) or with
// none of them (kCleaning): the system's share modes stand in for a reader-writer lock.
class FolderHold {
public:
    enum Kind { kCopying, kCleaning };
    FolderHold(const std::string& folder, Kind kind) {
        const DWORD share = kind == kCopying
                                ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                : FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        // A copy waits a little for a cleaning to end, as a shared lock would.
        for (int tries = kind == kCopying ? 100 : 1; tries > 0; --tries) {
            handle_ = CreateFileW(PathW(folder).c_str(), FILE_LIST_DIRECTORY, share, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
                return;
            if (tries > 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;
    ~FolderHold() {
        if (Held())
            CloseHandle(handle_);
    }
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return handle_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Six letters or digits, as a temporary name's end.
std::string MadeEnd() {
    static constexpr char kLetters[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static std::mt19937 engine(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string end;
    for (std::size_t n = 0; n < kMade; ++n)
        end += kLetters[pick(engine)];
    return end;
}

bool Made(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// A file made anew at path, never through a link and never over what stands there.
HANDLE CreateNew(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Removes the file behind the handle, whatever its name now is, and closes the handle.
void RemoveAndClose(HANDLE handle) {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(handle);
}

} // namespace

struct BinaryFile::Impl {
    [[noreturn]] void Fail(DWORD error = GetLastError()) const {
        throw FileError(path + ": " + ErrorText(error));
    }
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

BinaryFile::BinaryFile() : impl_(std::make_unique<Impl>()) {}

BinaryFile::~BinaryFile() {
    if (impl_->handle != INVALID_HANDLE_VALUE)
        CloseHandle(impl_->handle);
}

void BinaryFile::Open(const std::string& path, Access access) {
    Close();
    impl_->path = path;
    // OPEN_ALWAYS makes a missing file and keeps an existing one whole; CREATE_NEW takes a link
    // at the path as a file that exists.
    const DWORD rights = access == Access::ReadWrite   ? GENERIC_READ | GENERIC_WRITE
                         : access == Access::CreateNew ? GENERIC_WRITE
                                                       : GENERIC_READ;
    const DWORD disposition = access == Access::ReadWrite   ? OPEN_ALWAYS
                              : access == Access::CreateNew ? CREATE_NEW
                                                            : OPEN_EXISTING;
    RegularFile opened(path, rights, disposition);
    if (!opened.Open() && opened.Exists() && access == Access::CreateNew)
        throw FileExists(path + ": " + opened.Reason());
    if (!opened.Open())
        throw FileError(path + ": " + opened.Reason());
    impl_->handle = opened.Release();
}

std::size_t BinaryFile::Read(std::span<std::uint8_t> bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        DWORD got = 0;
        const DWORD asked =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - total, 1u << 30));
        if (!ReadFile(impl_->handle, bytes.data() + total, asked, &got, nullptr))
            impl_->Fail();
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

void BinaryFile::Write(std::span<const std::uint8_t> bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        DWORD put = 0;
        const DWORD asked =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - total, 1u << 30));
        if (!WriteFile(impl_->handle, bytes.data() + total, asked, &put, nullptr))
            impl_->Fail();
        if (put == 0)
            impl_->Fail(ERROR_HANDLE_DISK_FULL);
        total += put;
    }
}

std::uint64_t BinaryFile::Size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(impl_->handle, &size))
        impl_->Fail();
    return static_cast<std::uint64_t>(size.QuadPart);
}

void BinaryFile::Close() {
    if (impl_->handle != INVALID_HANDLE_VALUE &&
        !CloseHandle(std::exchange(impl_->handle, INVALID_HANDLE_VALUE)))
        impl_->Fail();
}

FileProbe ProbeFile(const std::string& path) {
    const RegularFile both(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (both.Open())
        return {FileProbe::ReadWrite, {}};
    if (both.Missing())
        return {FileProbe::Missing, {}};
    if (both.WrongKind())
        return {FileProbe::Unusable, both.Reason()};
    const RegularFile reading(path, GENERIC_READ, OPEN_EXISTING);
    if (reading.Open())
        return {FileProbe::ReadOnly, {}};
    return {FileProbe::Unusable, reading.Reason()};
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(PathW(path).c_str());
}

std::size_t LongestNameIn(const std::string& folder) {
    // The system counts UTF-16 units, never fewer than the UTF-8 bytes of the same name.
    DWORD longest = 0;
    const HANDLE opened = CreateFileW(PathW(folder).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened != INVALID_HANDLE_VALUE) {
        if (!GetVolumeInformationByHandleW(opened, nullptr, 0, nullptr, &longest, nullptr, nullptr,
                                           0))
            longest = 0;
        CloseHandle(opened);
    }
    return longest > 0 ? longest : 255;
}

bool CanCreateIn(const std::string& folder) {
    // Tried, since only the system knows all that decides it: the folder's rights, the
    // player's groups and privileges, a read-only medium.
    for (int tries = 0; tries < 10; ++tries) {
        const std::wstring trial = PathW(folder + "\\.plaquor-" + MadeEnd() + ".tmp");
        const HANDLE made =
            CreateFileW(trial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY |
                            FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                        nullptr);
        if (made != INVALID_HANDLE_VALUE) {
            CloseHandle(made);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

void MakePrivateFolder(const std::string& path) {
    // Made with the rights that the folder above hands down: under the player's profile, where
    // the program's state is kept, only the player (and the system's own accounts) may enter.
    const std::wstring whole = PathW(path);
    const std::wstring::size_type rootEnd = whole.starts_with(L"\\\\?\\") ? whole.find(L'\\', 4) + 1
                                            : whole.starts_with(L"\\\\")
                                                ? whole.find(L'\\', whole.find(L'\\', 2) + 1) + 1
                                            : whole.size() > 1 && whole[1] == L':' ? 3
                                                                                   : 1;
    for (std::size_t end = whole.find(L'\\', rootEnd);; end = whole.find(L'\\', end + 1)) {
        const std::wstring folder = whole.substr(0, end);
        if (!folder.empty() && !CreateDirectoryW(folder.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            throw FileError(win32::Utf8(folder) + ": " + ErrorText(GetLastError()));
        if (end == std::wstring::npos)
            return;
    }
}

void CopyToNewFile(const std::string& from, const std::string& to, std::uint64_t limit) {
    const RegularFile source(from, GENERIC_READ, OPEN_EXISTING);
    if (!source.Open())
        throw FileError(from + ": " + source.Reason());
    // Keeps RemoveCutShortCopies from taking the temporary file while it is being written. A
    // folder that cannot be held is not cleaned either, so the copy goes on without.
    const FolderHold copying(FolderOf(to), FolderHold::kCopying);
    // Written in full under another name first, so that the file never stands there half made.
    HANDLE target = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 100 && target == INVALID_HANDLE_VALUE; ++tries) {
        target = CreateNew(PathW(to + kPartMark + MadeEnd()), GENERIC_WRITE | DELETE);
        if (target == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (target == INVALID_HANDLE_VALUE)
        throw FileError(to + ": " + ErrorText(GetLastError()));
    DWORD error = 0;
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (std::uint64_t left = std::min(source.Size(), limit); left > 0 && !error;) {
        DWORD got = 0;
        DWORD put = 0;
        if (!ReadFile(source.handle(), chunk.data(),
                      static_cast<DWORD>(std::min<std::uint64_t>(left, chunk.size())), &got,
                      nullptr))
            error = GetLastError();
        else if (got == 0)
            break;
        else if (!WriteFile(target, chunk.data(), got, &put, nullptr) || put != got)
            error = put != got && GetLastError() == 0 ? ERROR_HANDLE_DISK_FULL : GetLastError();
        left -= std::min<std::uint64_t>(left, got);
    }
    if (!error) {
        // Renamed through its own handle, and never over what stands at to meanwhile.
        const std::wstring name = PathW(to);
        std::vector<std::uint8_t> rename(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
        auto* info = reinterpret_cast<FILE_RENAME_INFO*>(rename.data());
        info->ReplaceIfExists = FALSE;
        info->RootDirectory = nullptr;
        info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
        std::copy(name.begin(), name.end(), info->FileName);
        if (SetFileInformationByHandle(target, FileRenameInfo, info,
                                       static_cast<DWORD>(rename.size()))) {
            if (!CloseHandle(target))
                throw FileError(to + ": " + ErrorText(GetLastError()));
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
            error = GetLastError();
    }
    RemoveAndClose(target);
    if (error)
        throw FileError(to + ": " + ErrorText(error));
}

void RemoveCutShortCopies(const std::string& to) {
    const std::string folder = FolderOf(to);
    const std::size_t slash = to.find_last_of("/\\");
    const std::wstring prefix =
        win32::Wide(to.substr(slash == std::string::npos ? 0 : slash + 1) + kPartMark);
    const FolderHold cleaning(folder, FolderHold::kCleaning);
    if (!cleaning.Held())
        return;
    const std::wstring folderW = PathW(folder);
    const std::wstring under = folderW.ends_with(L'\\') ? folderW : folderW + L'\\';
    // Listed through the held handle itself: a listing of its own would have to share with it.
    std::vector<std::uint64_t> listed(64 * 1024 / sizeof(std::uint64_t));
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
         GetFileInformationByHandleEx(cleaning.handle(), kind, listed.data(),
                                      static_cast<DWORD>(listed.size() * sizeof listed[0]));
         kind = FileIdBothDirectoryInfo) {
        const auto* entry = reinterpret_cast<const std::uint8_t*>(listed.data());
        for (;;) {
            const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entry);
            // Exactly the names CopyToNewFile gives, so nothing else in the folder is taken.
            const std::wstring_view name(found->FileName, found->FileNameLength / sizeof(wchar_t));
            if (name.size() == prefix.size() + kMade && name.starts_with(prefix) &&
                std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                            Made) &&
                !(found->FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((under + std::wstring(name)).c_str());
            if (found->NextEntryOffset == 0)
                break;
            entry += found->NextEntryOffset;
        }
    }
}

namespace {

// The lock stands far past any byte the file holds: Windows' locks are binding on every
// read and write of the bytes they cover, so a lock of the best's own bytes would keep this
// very program from reading it.
constexpr DWORD kLockOffsetHigh = 0x40000000;

} // namespace

FileLock::FileLock(const std::string& path, int timeoutMs) {
    RegularFile file(path, GENERIC_READ, OPEN_ALWAYS);
    if (!file.Open()) {
        reason_ = file.Reason();
        return;
    }
    constexpr int kStepMs = 10;
    for (int waited = 0;; waited += kStepMs) {
        OVERLAPPED at{};
        at.OffsetHigh = kLockOffsetHigh;
        if (LockFileEx(file.handle(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &at)) {
            // Closing the descriptor closes the handle, which lets the lock go.
            fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file.handle()), _O_RDONLY);
            if (fd_ >= 0)
                file.Release();
            else
                reason_ = "no descriptor is left for the lock";
            return;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
            reason_ = ErrorText(GetLastError());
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
        _close(fd_);
}

} // namespace platform
