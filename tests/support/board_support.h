// Board fixtures shared by the tests: a board laid out at home, the cells of entries on the
// test's own geometry (3 x 3 cells of 80 pixels, index = 3 * column + row), and boards a slide
// away; the gap is the game's FindBlank.
#pragma once

#include "board/tiles.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

inline constexpr int kCell = 80;

inline int HomeColumn(int n) {
    return n / 3;
}
inline int HomeRow(int n) {
    return n % 3;
}

struct Cell {
    int column;
    int row;
    bool operator==(const Cell&) const = default;
};

// Home cell index (3 * column + row) of the cell.
inline int IndexOf(Cell cell) {
    return 3 * cell.column + cell.row;
}

inline Cell CellAt(int index) {
    return {index / 3, index % 3};
}

// Every piece at home, the gap being entry 0, as a new game starts before it is shuffled.
inline void LayHomeBoard() {
    Tiles.assign(9, TileRec{});
    for (int n = 0; n < 9; ++n) {
        Tiles[n] = TileRec{kCell * HomeColumn(n), kCell * HomeRow(n), kCell, kCell,
                           static_cast<std::uint8_t>(n)};
    }
    HomeTiles = Tiles;
}

// Pieces as a screen reader numbers them, by home cell in reading order: piece 1 top left,
// 2 top middle, ... 9 bottom right. The entry of Tiles that stands for the piece:
inline int EntryOfPiece(int piece) {
    const int column = (piece - 1) % 3, row = (piece - 1) / 3;
    return 3 * column + row;
}

// The piece standing at each cell in reading order, and the piece that is the gap.
struct ReadingLayout {
    std::array<int, 9> pieces;
    int gap;
};

// The board of the layout as Tiles would hold it.
inline std::vector<TileRec> BoardOf(const ReadingLayout& layout) {
    std::vector<TileRec> board(9);
    for (int cell = 0; cell < 9; ++cell) {
        const int piece = layout.pieces[cell];
        board[EntryOfPiece(piece)] =
            TileRec{kCell * (cell % 3), kCell * (cell / 3), kCell, kCell,
                    static_cast<std::uint8_t>(piece == layout.gap ? 0 : 1)};
    }
    return board;
}

// Tiles laid out so, with the home table that a game of that gap has.
inline void LayOut(const ReadingLayout& layout) {
    LayHomeBoard();
    Tiles = BoardOf(layout);
    for (int n = 0; n < 9; ++n)
        HomeTiles[n].Number = Tiles[n].Number;
}

// The cell that entry i of Tiles stands at now.
inline Cell CellOf(int i) {
    return {Tiles[i].X / kCell, Tiles[i].Y / kCell};
}

inline Cell GapCell() {
    return CellOf(FindBlank());
}

// The entry of Tiles standing at the cell, or -1.
inline std::int16_t EntryAt(Cell cell) {
    for (std::int16_t i = 0; i < static_cast<std::int16_t>(Tiles.size()); ++i) {
        if (Tiles[i].X == kCell * cell.column && Tiles[i].Y == kCell * cell.row)
            return i;
    }
    return -1;
}

// The cells that share an edge with the cell.
inline std::vector<Cell> Neighbours(Cell cell) {
    std::vector<Cell> found;
    for (const Cell step : {Cell{-1, 0}, Cell{1, 0}, Cell{0, -1}, Cell{0, 1}}) {
        const Cell next{cell.column + step.column, cell.row + step.row};
        if (next.column >= 0 && next.column < 3 && next.row >= 0 && next.row < 3)
            found.push_back(next);
    }
    return found;
}

// Tiles after the piece at the cell slid into the gap.
inline std::vector<TileRec> AfterSlide(Cell cell) {
    std::vector<TileRec> board = Tiles;
    TileRec& piece = board[EntryAt(cell)];
    TileRec& gap = board[FindBlank()];
    std::swap(piece.X, gap.X);
    std::swap(piece.Y, gap.Y);
    return board;
}

// Lays every piece home, then slides a neighbour of the gap into it; returns the cell whose
// press completes the picture.
inline Cell OneSlideFromHome() {
    Tiles = HomeTiles;
    const std::int16_t piece = EntryAt(Neighbours(GapCell()).front());
    MoveTile(piece);
    return CellOf(piece);
}

// Every entry of the board stands at its home cell.
inline bool Solves(const std::vector<TileRec>& board) {
    for (std::size_t i = 0; i < board.size(); ++i) {
        if (board[i].X != HomeTiles[i].X || board[i].Y != HomeTiles[i].Y)
            return false;
    }
    return true;
}

// A cell beside the gap whose slide does not complete the picture; one always exists.
inline Cell NonWinningNeighbour() {
    for (const Cell cell : Neighbours(GapCell())) {
        if (!Solves(AfterSlide(cell)))
            return cell;
    }
    ADD_FAILURE() << "every slide wins";
    return GapCell();
}

inline bool SameRectangle(const TileRec& a, const TileRec& b) {
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

inline bool SameRecord(const TileRec& a, const TileRec& b) {
    return SameRectangle(a, b) && a.Number == b.Number;
}

inline bool SameBoard(const std::vector<TileRec>& a, const std::vector<TileRec>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameRecord(a[i], b[i]))
            return false;
    }
    return true;
}

// Every cell holds one entry, one entry is the gap in both tables, the Numbers agree and the
// home rectangles are the home layout.
inline ::testing::AssertionResult InvariantsHold() {
    if (Tiles.size() != 9 || HomeTiles.size() != 9)
        return ::testing::AssertionFailure() << "tables are not nine entries";
    std::array<int, 9> occupants{};
    int gaps = 0;
    for (int n = 0; n < 9; ++n) {
        const TileRec& home = HomeTiles[n];
        if (home.X != kCell * HomeColumn(n) || home.Y != kCell * HomeRow(n) ||
            home.Width != kCell || home.Height != kCell)
            return ::testing::AssertionFailure() << "home rectangle " << n << " moved";
        const TileRec& tile = Tiles[n];
        if (tile.Width != kCell || tile.Height != kCell || tile.X % kCell || tile.Y % kCell ||
            tile.X < 0 || tile.X > 2 * kCell || tile.Y < 0 || tile.Y > 2 * kCell)
            return ::testing::AssertionFailure() << "entry " << n << " is on no cell";
        ++occupants[IndexOf(CellOf(n))];
        if (tile.Number != home.Number)
            return ::testing::AssertionFailure() << "Number of entry " << n << " differs";
        gaps += tile.Number == 0;
    }
    for (int cell = 0; cell < 9; ++cell) {
        if (occupants[cell] != 1)
            return ::testing::AssertionFailure() << "cell " << cell << " holds " << occupants[cell];
    }
    if (gaps != 1)
        return ::testing::AssertionFailure() << gaps << " gaps";
    return ::testing::AssertionSuccess();
}
