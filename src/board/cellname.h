// What a screen reader is told of each cell of the board. Pieces are numbered 1 to 9 by their
// home cells in reading order, row by row from the top left; the tables keep their own order.
#pragma once

#include <cstdint>
#include <string>

// "Piece N" for the piece shown at the cell, "Gap" for the gap of a game not yet won, and
// nothing while the board is empty.
std::string GetCellName(const std::int16_t& column, const std::int16_t& row);
