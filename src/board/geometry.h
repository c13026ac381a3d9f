// The board's geometry in pixels: a square of cells, addressed by column and row from the
// top-left corner.
#pragma once

#include <cstdint>

inline constexpr std::int16_t kCellsPerSide = 3;
inline constexpr std::int16_t kCellCount = kCellsPerSide * kCellsPerSide;
inline constexpr std::int32_t kCellSize = 80;
inline constexpr std::int32_t kBoardPixels = kCellsPerSide * kCellSize;
