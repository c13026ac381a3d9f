// Stand-ins for the parts of the Win32 layer still being written, so that the whole program
// links meanwhile; each part removes its own section when it lands.
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"
#include "platform/win32/window.h"

#include <cstdlib>

#define PENDING std::abort()
