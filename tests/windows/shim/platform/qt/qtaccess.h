// The Linux suites that need no Qt name the Qt layer's access header for the program's state
// alone; built for Windows, this stands in for it with the Win32 layer's.
#pragma once

#include "platform/win32/win32access.h"

namespace platform {

// The program's state as a fresh start has it.
void ResetProgramState();

} // namespace platform
