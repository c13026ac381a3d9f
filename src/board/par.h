// The fewest slides that win a board.
#pragma once

#include "board/tiles.h"

#include <cstdint>
#include <optional>
#include <vector>

// The fewest slides that bring every entry of tiles, the gap included, to its home cell, by a
// depth-first search deepened bound by bound (IDA*) that holds no memory beyond its stack;
// nothing when no slides do.
std::optional<std::int32_t> CountFewestSlides(const std::vector<TileRec>& tiles);
