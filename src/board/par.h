// The fewest slides that win a board.
#pragma once

#include "board/tiles.h"

#include <cstdint>
#include <optional>
#include <vector>

// The fewest slides that bring every entry of tiles, the gap included, to its home cell, by a
// breadth-first search over the boards that slides reach from it; nothing when none of them is
// home.
std::optional<std::int32_t> CountFewestSlides(const std::vector<TileRec>& tiles);
