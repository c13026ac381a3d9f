#include "board/cellname.h"

#include "board/click.h"
#include "board/geometry.h"
#include "board/tiles.h"

std::string GetCellName(const std::int16_t& column, const std::int16_t& row) {
    if (Tiles.size() != static_cast<std::size_t>(kCellCount))
        return {};
    const auto cell = static_cast<std::int16_t>(kCellsPerSide * column + row);
    const std::int16_t entry = GetArrayIndex(cell);
    // A won board shows the whole picture, the gap's piece too.
    if (Tiles[entry].Number == 0 && Solved == platform::kFalse)
        return "Gap";
    const TileRec& home = HomeTiles[entry];
    return "Piece " + std::to_string(kCellsPerSide * RowOf(home) + ColumnOf(home) + 1);
}

std::int16_t GetFocusCell() {
    if (Tiles.size() != static_cast<std::size_t>(kCellCount))
        return 0;
    if (LastFilled)
        return static_cast<std::int16_t>(kCellsPerSide * LastFilled->row + LastFilled->column);
    // Not the gap's own cell, which the first slide fills: a reader tells a focus again only
    // when it moves to another cell.
    const TileRec& gap = Tiles[FindBlank()];
    return RowOf(gap) == 0 && ColumnOf(gap) == 0 ? 1 : 0;
}

std::string DescribeCell(const std::int16_t& column, const std::int16_t& row,
                         const std::string& movesCaption, const std::string& movesTip) {
    const std::string moves = movesCaption.substr(0, movesCaption.find('\r'));
    if (Tiles.size() != static_cast<std::size_t>(kCellCount))
        return moves;
    if (Solved != platform::kFalse)
        return movesTip.empty() ? moves : movesTip;
    const bool filled = LastFilled && LastFilled->column == column && LastFilled->row == row;
    const TileRec& gap = Tiles[FindBlank()];
    return (filled ? GetCellName(column, row) + " moved. " : std::string()) + "Gap at row " +
           std::to_string(RowOf(gap) + 1) + " column " + std::to_string(ColumnOf(gap) + 1) + ". " +
           moves;
}
