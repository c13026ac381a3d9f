// What the files' code of the Win32 layer shares: paths and error texts.
#pragma once

#include <string>
#include <windows.h>

namespace platform::win32 {

// The path as Windows takes it: UTF-16, with '\' between its parts, and a long one, which the
// plain form cannot name, in the form that has no length limit.
std::wstring PathW(const std::string& path);
// The system's sentence for an error code, without its trailing full stop and line break.
std::string ErrorText(DWORD error);

} // namespace platform::win32
