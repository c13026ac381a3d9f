// What the program takes from its surroundings: its own folder and the player's folders.
#include "platform/environment.h"

#include "platform/win32/wide.h"
#include "platform/win32/win32access.h"

#include <cwchar>
#include <shlobj.h>
#include <stdexcept>
#include <windows.h>

namespace platform {

namespace {

std::string appPath;

// The folder of the running program, however long its path.
std::string ExecutableFolder() {
    std::wstring executable(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
        // Without it every file would be looked for elsewhere, so the program cannot go on.
        if (length == 0)
            throw std::runtime_error("the program's own folder cannot be found: error " +
                                     std::to_string(GetLastError()));
        if (length < executable.size()) {
            executable.resize(length);
            break;
        }
        executable.resize(executable.size() * 2);
    }
    const std::size_t slash = executable.rfind(L'\\');
    if (slash == std::wstring::npos)
        throw std::runtime_error("the program's own folder cannot be found: " +
                                 win32::Utf8(executable));
    // A drive's root keeps its separator: "C:" alone is the drive's current folder.
    return win32::Utf8(executable.substr(0, slash == 2 ? 3 : slash));
}

// One of the player's known folders; empty when the system names none.
std::string KnownFolder(const KNOWNFOLDERID& id) {
    wchar_t* path = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK)
        folder = win32::Utf8(path);
    CoTaskMemFree(path);
    return folder;
}

std::string Variable(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0)
        return {};
    std::wstring value(length, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), length));
    return win32::Utf8(value);
}

// The player's own folder for programs' data on this machine, %LOCALAPPDATA%.
std::string LocalAppData() {
    const std::string known = KnownFolder(FOLDERID_LocalAppData);
    return known.empty() ? Variable(L"LOCALAPPDATA") : known;
}

} // namespace

std::string AppPath() {
    if (appPath.empty())
        appPath = ExecutableFolder();
    return appPath;
}

void SetAppPath(const std::string& path) {
    appPath = path;
}

std::string HomePath() {
    const std::string known = KnownFolder(FOLDERID_Profile);
    return known.empty() ? Variable(L"USERPROFILE") : known;
}

std::string PicturesPath() {
    const std::string known = KnownFolder(FOLDERID_Pictures);
    return known.empty() ? HomePath() + "\\Pictures" : known;
}

// Where Windows programs keep what a player makes with them and keeps on this machine.
std::string AppDataPath() {
    return LocalAppData() + "\\Plaquor";
}

std::string StatePath() {
    return LocalAppData() + "\\Plaquor";
}

} // namespace platform
