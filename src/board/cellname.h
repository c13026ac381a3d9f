// What a screen reader is told of each cell of the board. Pieces are numbered 1 to 9 by their
// home cells in reading order, row by row from the top left; the tables keep their own order.
#pragma once

#include <cstdint>
#include <string>

// "Piece N" for the piece shown at the cell, "Gap" for the gap of a game not yet won, and
// nothing while the board is empty. This and DescribeCell pass on a LookupFailure.
std::string GetCellName(const std::int16_t& column, const std::int16_t& row);
// Reading order index of the cell a screen reader's focus rests on: the one the last slide
// filled, or before any slide the first cell that is not the gap.
std::int16_t GetFocusCell();
// What a reader hears of the board beside a cell's name: where the gap is and the moves label's
// first line, "Gap at row 2 column 3. # moves: 4", after the piece that moved when the cell is
// the one the last slide filled, "Piece 5 moved. Gap at ..."; once won, the label's tip, which
// holds the winning count.
std::string DescribeCell(const std::int16_t& column, const std::int16_t& row,
                         const std::string& movesCaption, const std::string& movesTip);
