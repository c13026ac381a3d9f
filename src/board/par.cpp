#include "board/par.h"

#include "board/geometry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// A board as the entry standing at each cell (3 * column + row), four bits a cell, with the
// gap's cell in the four bits above them.
using Board = std::uint64_t;
constexpr int kCellBits = 4;
constexpr Board kCellMask = 0xF;
constexpr int kGapShift = kCellBits * kCellCount;
constexpr Board kWithoutGapCell = (Board{1} << kGapShift) - 1;

int EntryAt(Board board, int cell) {
    return static_cast<int>((board >> (kCellBits * cell)) & kCellMask);
}

int GapCell(Board board) {
    return static_cast<int>(board >> kGapShift);
}

// Slides between two cells: the sum of the columns and the rows between them.
int Distance(int a, int b) {
    return std::abs(a / kCellsPerSide - b / kCellsPerSide) +
           std::abs(a % kCellsPerSide - b % kCellsPerSide);
}

Board Slide(Board board, int from) {
    const int to = GapCell(board);
    const Board entry = EntryAt(board, from);
    const Board gap = EntryAt(board, to);
    board &= ~((kCellMask << (kCellBits * from)) | (kCellMask << (kCellBits * to)));
    board |= (entry << (kCellBits * to)) | (gap << (kCellBits * from));
    return (board & kWithoutGapCell) | (Board(from) << kGapShift);
}

Board BoardOf(const std::vector<TileRec>& tiles) {
    Board board = 0;
    for (std::int16_t i = 0; i < kCellCount; ++i) {
        const int cell = kCellsPerSide * ColumnOf(tiles[i]) + RowOf(tiles[i]);
        board |= Board(i) << (kCellBits * cell);
        if (tiles[i].Number == 0)
            board |= Board(cell) << kGapShift;
    }
    return board;
}

// The slides that every piece needs at the least, each straight to its home cell on its own;
// the gap's entry is not counted, since it moves with every slide.
int Estimate(Board board) {
    int slides = 0;
    for (int cell = 0; cell < kCellCount; ++cell) {
        if (cell != GapCell(board))
            slides += Distance(EntryAt(board, cell), cell);
    }
    return slides;
}

// Every slide exchanges two entries and moves the gap by one cell, so a board that slides win
// has as many exchanges from home as the gap has cells to go, both odd or both even.
bool Winnable(Board board) {
    int exchanges = 0;
    for (int a = 0; a < kCellCount; ++a) {
        for (int b = a + 1; b < kCellCount; ++b)
            exchanges += EntryAt(board, a) > EntryAt(board, b) ? 1 : 0;
    }
    const int gapEntry = EntryAt(board, GapCell(board));
    return (exchanges + Distance(GapCell(board), gapEntry)) % 2 == 0;
}

// A depth-first search that gives up on any way longer than bound; true when it has reached
// home, within bound slides in all. below is the least estimate of a whole way over bound that
// it met, the bound worth trying next.
bool Reach(Board board, int slides, int estimate, int cameFrom, int bound, int& below) {
    if (slides + estimate > bound) {
        below = std::min(below, slides + estimate);
        return false;
    }
    if (estimate == 0)
        return true;
    const int gap = GapCell(board);
    const int column = gap / kCellsPerSide;
    const int row = gap % kCellsPerSide;
    std::array<int, 4> beside{};
    int count = 0;
    if (column > 0)
        beside[count++] = gap - kCellsPerSide;
    if (column < kCellsPerSide - 1)
        beside[count++] = gap + kCellsPerSide;
    if (row > 0)
        beside[count++] = gap - 1;
    if (row < kCellsPerSide - 1)
        beside[count++] = gap + 1;
    for (int i = 0; i < count; ++i) {
        const int from = beside[i];
        // Sliding the piece just moved straight back leads nowhere new.
        if (from == cameFrom)
            continue;
        const int entry = EntryAt(board, from);
        const int next = estimate - Distance(entry, from) + Distance(entry, gap);
        if (Reach(Slide(board, from), slides + 1, next, gap, bound, below))
            return true;
    }
    return false;
}

} // namespace

std::optional<std::int32_t> CountFewestSlides(const std::vector<TileRec>& tiles) {
    const Board start = BoardOf(tiles);
    if (!Winnable(start))
        return std::nullopt;
    // The estimate never exceeds the slides still needed, so the first bound that reaches home
    // is the fewest slides; each failed round says which bound to try next.
    const int estimate = Estimate(start);
    for (int bound = estimate;;) {
        int below = std::numeric_limits<int>::max();
        if (Reach(start, 0, estimate, -1, bound, below))
            return bound;
        bound = below;
    }
}
