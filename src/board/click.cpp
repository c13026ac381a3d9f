/*
 * Turns a press or an arrow direction into the slide of one piece into the gap. A press goes from
 * twips to pixels, then to the home cell under it and the piece now lying there; an arrow starts
 * from the gap and picks a neighbour. Both end in SlideTile, which alone checks the move and makes
 * it. Cells are numbered down each column, 3 * column + row.
 */
#include "board/click.h"

#include "board/geometry.h"
#include "board/tiles.h"
#include "platform/form.h"

namespace {

bool IsOffBoard(float x, float y) {
    constexpr auto size = static_cast<float>(kBoardPixels);
    return x < 0 || x > size || y < 0 || y > size;
}

// Probes the cells beside one at their centres: a probe one cell width from a point on the
// cell's edge would fall back into the cell itself.
platform::Flag HasGapBeside(const TileRec& cell) {
    const float centreX = cell.X + cell.Width / 2.0f;
    const float centreY = cell.Y + cell.Height / 2.0f;
    const float left = centreX - cell.Width;
    const float right = centreX + cell.Width;
    const float up = centreY - cell.Height;
    const float down = centreY + cell.Height;
    // Near the board's edge a probe lands outside and gives -1, which matches no gap: from the top
    // left cell, centre (40, 40), the left probe is at x = -40.
    const std::int16_t neighbours[] = {GetTile(left, centreY), GetTile(right, centreY),
                                       GetTile(centreX, up), GetTile(centreX, down)};
    for (const std::int16_t& neighbour : neighbours) {
        if (IsBlank(neighbour))
            return platform::kTrue;
    }
    return platform::kFalse;
}

} // namespace

std::int16_t GetTile(const float& x, const float& y) {
    if (IsOffBoard(x, y))
        return -1;
    std::int16_t n = 0;
    for (std::int16_t c = 0; c <= kCellsPerSide - 1; ++c) {
        for (std::int16_t r = 0; r <= kCellsPerSide - 1; ++r) {
            const TileRec& home = HomeTiles[n];
            // Both edges count as inside, so a point on a shared edge goes to the cell scanned
            // first: x = 160, y = 40 gives column 1, cell 3, not column 2.
            if (x >= static_cast<float>(home.X) && x <= static_cast<float>((c + 1) * home.Width) &&
                y >= static_cast<float>(home.Y) && y <= static_cast<float>((r + 1) * home.Height))
                return GetArrayIndex(n);
            ++n;
        }
    }
    throw LookupFailure("Error while searching for array index! ( GetTile() )");
}

std::int16_t GetArrayIndex(const std::int16_t& n) {
    for (std::int16_t i = 0; i <= kCellCount - 1; ++i) {
        if (SameCell(Tiles[i], HomeTiles[n]))
            return i;
    }
    throw LookupFailure("Error while searching for array index! ( GetArrayIndex() )");
}

platform::Flag IsBlank(const std::int16_t& i) {
    return i == FindBlank() ? platform::kTrue : platform::kFalse;
}

std::optional<BoardCell> LastFilled;

platform::Flag SlideTile(const std::int16_t& column, const std::int16_t& row) {
    if (Solved != platform::kFalse)
        return platform::kFalse;
    // Needed before the cell number is worked out: column 0, row 3 would give 3, which is column
    // 1, row 0.
    if (column < 0 || column >= kCellsPerSide || row < 0 || row >= kCellsPerSide)
        return platform::kFalse;
    // The gap's own cell has no gap beside it, so it never slides.
    const std::int16_t piece =
        GetArrayIndex(static_cast<std::int16_t>(kCellsPerSide * column + row));
    if (HasGapBeside(Tiles[piece]) == platform::kFalse)
        return platform::kFalse;
    const TileRec& gap = Tiles[FindBlank()];
    // Taken before MoveTile, since gap refers into Tiles and the slide changes where the gap lies.
    LastFilled = BoardCell{ColumnOf(gap), RowOf(gap)};
    MoveTile(piece);
    return platform::kTrue;
}

BoardCell GetCellToSlide(const SlideDirection& direction) {
    const TileRec& gap = Tiles[FindBlank()];
    const std::int16_t column = ColumnOf(gap);
    const std::int16_t row = RowOf(gap);
    switch (direction) {
    case SlideDirection::kLeft:
        // The direction is the piece's, so left takes the piece to the right of the gap. With the
        // gap in column 2 this gives column 3, which SlideTile turns down.
        return {static_cast<std::int16_t>(column + 1), row};
    case SlideDirection::kRight:
        return {static_cast<std::int16_t>(column - 1), row};
    case SlideDirection::kUp:
        return {column, static_cast<std::int16_t>(row + 1)};
    case SlideDirection::kDown:
        return {column, static_cast<std::int16_t>(row - 1)};
    }
    return {column, row};
}

platform::Flag ResolveClick(const float& X, const float& Y) {
    if (Solved != platform::kFalse)
        return platform::kFalse;
    const float x = X / platform::kTwipsPerPixel;
    const float y = Y / platform::kTwipsPerPixel;
    // Off the board GetTile would return -1, no index into Tiles.
    if (IsOffBoard(x, y))
        return platform::kFalse;
    const TileRec& pressed = Tiles[GetTile(x, y)];
    return SlideTile(ColumnOf(pressed), RowOf(pressed));
}
