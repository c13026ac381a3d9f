// What the Win32 layer's parts share of the form's window.
#pragma once

#include <windows.h>

namespace platform::win32 {

// The window that a dialog opened now belongs to, and is modal to: the start-up form's while
// it is shown, none otherwise.
HWND DialogOwner();

} // namespace platform::win32
