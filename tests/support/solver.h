// A solver of the board by slides alone, from the geometry: 3 x 3 cells of 80 pixels, cell
// index 3 * column + row. A breadth-first search from the home layout over every board that
// slides can reach, once for each entry that can be the gap.
#pragma once

#include "board/tiles.h"

#include <optional>
#include <vector>

// Slides needed to bring the board home, or -1 when no sequence of slides does.
int SlidesFromHome(const std::vector<TileRec>& tiles);

// A board with the given gap entry that takes the most slides of all to bring home.
std::vector<TileRec> FarthestBoard(int gap);

// The cells (3 * column + row) to press in turn to bring the board home by the fewest slides;
// empty for a board at home, none when no sequence of slides brings it home.
std::optional<std::vector<int>> SolvingPresses(const std::vector<TileRec>& tiles);
