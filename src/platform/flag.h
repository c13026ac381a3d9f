// The truth values the game keeps in its own state and hands to the toolkit.
#pragma once

#include <cstdint>

namespace platform {

// The game's Booleans are 16 bits wide with true = -1.
using Flag = std::int16_t;
inline constexpr Flag kTrue = -1;
inline constexpr Flag kFalse = 0;

} // namespace platform
