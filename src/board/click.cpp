#include "board/click.h"

#include "board/tiles.h"

namespace {

constexpr float kBoardSize = 240.0f;

bool IsOffBoard(float x, float y) {
    return x < 0 || x > kBoardSize || y < 0 || y > kBoardSize;
}

// Probes the cells beside the pressed one at their centres: a probe one cell width from the
// pressed point itself would fall back into the pressed cell from a point on its edge.
platform::Flag HasGapBeside(const TileRec& cell) {
    const float centreX = cell.X + cell.Width / 2.0f;
    const float centreY = cell.Y + cell.Height / 2.0f;
    const float left = centreX - cell.Width;
    const float right = centreX + cell.Width;
    const float up = centreY - cell.Height;
    const float down = centreY + cell.Height;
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
    for (std::int16_t c = 0; c <= 2; ++c) {
        for (std::int16_t r = 0; r <= 2; ++r) {
            const TileRec& home = HomeTiles[n];
            if (x >= static_cast<float>(home.X) && x <= static_cast<float>((c + 1) * home.Width) &&
                y >= static_cast<float>(home.Y) && y <= static_cast<float>((r + 1) * home.Height))
                return GetArrayIndex(n);
            ++n;
        }
    }
    platform::FatalErrorReport("Error while searching for array index! ( GetTile() )");
}

std::int16_t GetArrayIndex(const std::int16_t& n) {
    const TileRec& home = HomeTiles[n];
    for (std::int16_t i = 0; i <= 8; ++i) {
        const TileRec& tile = Tiles[i];
        if (tile.X == home.X && tile.Width == home.Width && tile.Y == home.Y &&
            tile.Height == home.Height)
            return i;
    }
    platform::FatalErrorReport("Error while searching for array index! ( GetArrayIndex() )");
}

platform::Flag IsBlank(const std::int16_t& i) {
    return i == FindBlank() ? platform::kTrue : platform::kFalse;
}

platform::Flag ResolveClick(const float& X, const float& Y) {
    if (Solved != platform::kFalse)
        return platform::kFalse;
    const float x = X / platform::kTwipsPerPixel;
    const float y = Y / platform::kTwipsPerPixel;
    if (IsOffBoard(x, y))
        return platform::kFalse;
    // The gap's own cell has no gap beside it, so a press there never slides.
    const std::int16_t pressed = GetTile(x, y);
    if (HasGapBeside(Tiles[pressed]) == platform::kFalse)
        return platform::kFalse;
    MoveTile(pressed);
    return platform::kTrue;
}
