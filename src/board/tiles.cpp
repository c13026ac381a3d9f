#include "board/tiles.h"

#include "board/geometry.h"
#include "platform/environment.h"

#include <cmath>
#include <cstdlib>
#include <utility>

std::vector<TileRec> Tiles;
std::vector<TileRec> HomeTiles;
std::vector<TileRec> DealtTiles;
platform::Flag Solved = platform::kFalse;

namespace {

constexpr int kShufflePasses = 11;

int Cell(const TileRec& tile) {
    return kCellsPerSide * ColumnOf(tile) + RowOf(tile);
}

// Parity of the permutation that takes every entry's home cell to its current cell, gap
// included.
bool PermutationIsOdd() {
    bool odd = false;
    std::vector<bool> seen(kCellCount, false);
    for (std::int16_t start = 0; start < kCellCount; ++start) {
        if (seen[start])
            continue;
        int length = 0;
        for (int i = start; !seen[i]; i = Cell(Tiles[i])) {
            seen[i] = true;
            ++length;
        }
        odd ^= length % 2 == 0;
    }
    return odd;
}

// Every slide exchanges the gap with a neighbour: it flips the permutation's parity and changes
// the gap's distance from home by one, so the board can be brought home exactly when the two
// parities agree.
bool CanBeBroughtHome() {
    const std::int16_t gap = FindBlank();
    const int distance = std::abs(ColumnOf(Tiles[gap]) - ColumnOf(HomeTiles[gap])) +
                         std::abs(RowOf(Tiles[gap]) - RowOf(HomeTiles[gap]));
    return PermutationIsOdd() == (distance % 2 == 1);
}

void ExchangeCells(TileRec& a, TileRec& b) {
    std::swap(a.X, b.X);
    std::swap(a.Width, b.Width);
    std::swap(a.Y, b.Y);
    std::swap(a.Height, b.Height);
}

// The random passes exchange the gap with pieces anywhere on the board and may end on a board
// that no slides can bring home, or on one already home. An exchange of two ordinary pieces
// flips the parity alone; a slide leaves a solved board one move from home.
void MakeShuffleWinnable() {
    const std::int16_t gap = FindBlank();
    if (!CanBeBroughtHome()) {
        const std::int16_t first = gap == 0 ? 1 : 0;
        const std::int16_t second = gap <= 1 ? 2 : 1;
        ExchangeCells(Tiles[first], Tiles[second]);
    }
    if (IsSolved()) {
        for (std::int16_t k = 0; k < kCellCount; ++k) {
            const int distance = std::abs(ColumnOf(Tiles[k]) - ColumnOf(Tiles[gap])) +
                                 std::abs(RowOf(Tiles[k]) - RowOf(Tiles[gap]));
            if (distance == 1) {
                MoveTile(k);
                break;
            }
        }
    }
}

} // namespace

std::int16_t ColumnOf(const TileRec& tile) {
    return static_cast<std::int16_t>(tile.X / kCellSize);
}

std::int16_t RowOf(const TileRec& tile) {
    return static_cast<std::int16_t>(tile.Y / kCellSize);
}

bool SameCell(const TileRec& a, const TileRec& b) {
    return a.X == b.X && a.Width == b.Width && a.Y == b.Y && a.Height == b.Height;
}

void InitBoard() {
    Tiles.assign(kCellCount, TileRec{});
    HomeTiles.assign(kCellCount, TileRec{});
    std::int16_t n = 0;
    for (std::int16_t c = 0; c <= kCellsPerSide - 1; ++c) {
        for (std::int16_t r = 0; r <= kCellsPerSide - 1; ++r) {
            Tiles[n] = TileRec{kCellSize * c, kCellSize * r, kCellSize, kCellSize,
                               static_cast<std::uint8_t>(n)};
            HomeTiles[n] = Tiles[n];
            ++n;
        }
    }
    ShuffleBoard();
    DealtTiles = Tiles;
}

void ShuffleBoard() {
    platform::Randomize();
    for (int pass = 0; pass < kShufflePasses; ++pass) {
        // Double precision keeps k below 9 and m below 9 even for the largest draw.
        const std::int16_t k =
            static_cast<std::int16_t>(std::floor(static_cast<double>(platform::Rnd()) * 8 + 1));
        MoveTile(k);
        std::int16_t m =
            static_cast<std::int16_t>(std::floor(static_cast<double>(platform::Rnd()) * 9));
        SetBlank(m);
    }
    MakeShuffleWinnable();
}

std::int16_t FindBlank() {
    for (std::int16_t i = 0; i < kCellCount; ++i) {
        if (Tiles[i].Number == 0)
            return i;
    }
    return 0;
}

void MoveTile(const std::int16_t& k) {
    const std::int16_t g = FindBlank();
    ExchangeCells(Tiles[k], Tiles[g]);
}

void SetBlank(std::int16_t& m) {
    if (m > kCellCount - 1)
        m = kCellCount - 1;
    const std::uint8_t a = Tiles[m].Number;
    const std::int16_t g = FindBlank();
    Tiles[m].Number = 0;
    Tiles[g].Number = a;
    HomeTiles[m].Number = 0;
    HomeTiles[g].Number = a;
}

platform::Flag IsSolved() {
    for (std::int16_t i = 0; i < kCellCount; ++i) {
        if (!SameCell(HomeTiles[i], Tiles[i]) || HomeTiles[i].Number != Tiles[i].Number)
            return platform::kFalse;
    }
    return platform::kTrue;
}

void RestoreDealtBoard() {
    // No slide changes a Number, so HomeTiles still agrees with the dealt table.
    Tiles = DealtTiles;
}
