// The window probe's file manager: drops on the probe's window as Explorer makes them, one
// while a dialog holds the window disabled, then one of a name beyond ASCII.
#include <cstring>
#include <shlobj.h>
#include <string>
#include <windows.h>

namespace {

// A drop of one file, as WM_DROPFILES carries it; the window it is sent to releases it.
HGLOBAL DropOf(const std::wstring& path) {
    const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL drop = GlobalAlloc(GHND, bytes);
    auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path.c_str(),
                path.size() * sizeof(wchar_t));
    GlobalUnlock(drop);
    return drop;
}

} // namespace

void DropFiles() {
    HWND form = FindWindowW(L"PlaquorForm", L"Plaquor");
    EnableWindow(form, FALSE);
    SendMessageW(form, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(L"Z:\\while-a-dialog.bmp")),
                 0);
    EnableWindow(form, TRUE);
    PostMessageW(form, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(DropOf(L"C:\\Bilder\\Sommer \u00e9t\u00e9 \u6c34.bmp")),
                 0);
}
