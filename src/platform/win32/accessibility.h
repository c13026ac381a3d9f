// What a screen reader is told of the board through Microsoft Active Accessibility: the board's
// own child window is a table (ROLE_SYSTEM_TABLE) named as the form's AccessibleTable says, whose
// children are its cells (ROLE_SYSTEM_CELL) in reading order, each named afresh when asked.
#pragma once

#include "platform/form.h"

#include <windows.h>

namespace platform::win32 {

// Answers WM_GETOBJECT on the board's window; 0 for any object but the client area, which
// then goes to DefWindowProc.
LRESULT AnswerGetObject(HWND board, const AccessibleTable& table, WPARAM wParam, LPARAM lParam);
// After the picture changed: readers are told of every cell whose name changed since.
void AccessibleTableChanged(HWND board, const AccessibleTable& table);
// When the board's window takes the focus, and when the focus cell moves while it has it.
void AccessibleTableFocused(HWND board, const AccessibleTable& table);
// Before the board's window goes: objects that readers still hold answer with an error.
void AccessibleBoardGone(HWND board);

} // namespace platform::win32
