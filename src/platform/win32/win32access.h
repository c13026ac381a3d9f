// What the Windows suites reach of the Win32 layer beyond the platform's headers.
#pragma once

namespace platform {

// The random numbers as a fresh start of the program has them: the generator's starting state,
// no source supplied.
void ResetRandomNumbers();

} // namespace platform
