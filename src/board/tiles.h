// The two tile tables of the board, their set-up and shuffle, the gap, slides and the solved
// test.
#pragma once

#include "platform/flag.h"

#include <cstdint>
#include <vector>

struct TileRec {
    std::int32_t X;
    std::int32_t Y;
    std::int32_t Width;
    std::int32_t Height;
    std::uint8_t Number; // 0 marks the gap
};

// Indexed 0..8 by the piece's home cell in column-major order (3 * column + row); empty
// between games.
extern std::vector<TileRec> Tiles;
extern std::vector<TileRec> HomeTiles;
// Tiles as the shuffle dealt them, kept so that the same board can be played again; empty
// between games.
extern std::vector<TileRec> DealtTiles;

// True from the slide that completes the picture until the next game starts. The game's flags
// are 16-bit integers with true = -1 (every bit set) and false = 0, not bool, as the game has
// always kept them and its tests expect; code tests a flag for zero or not, never for -1, so
// any non-zero value still reads as true.
extern platform::Flag Solved;

// The column and row, from the top-left corner, of the cell that the record covers.
std::int16_t ColumnOf(const TileRec& tile);
std::int16_t RowOf(const TileRec& tile);
// True when the two records cover the same rectangle, compared X, Width, Y, Height; Number
// is not compared.
bool SameCell(const TileRec& a, const TileRec& b);

void InitBoard();
void ShuffleBoard();
std::int16_t FindBlank();
void MoveTile(const std::int16_t& k);
void SetBlank(std::int16_t& m);
platform::Flag IsSolved();
// Every entry back at the cell the shuffle dealt it to, the gap included.
void RestoreDealtBoard();
