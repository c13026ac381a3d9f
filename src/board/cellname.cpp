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
