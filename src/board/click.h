// Resolution of a press on the window, of an arrow key, or of a cell of the board, into at most
// one slide.
#pragma once

#include "platform/flag.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

// Thrown by a lookup that finds no entry, which only tables that have lost their shape can make
// it do; what() is the message of the fatal error that the window's handler reports.
struct LookupFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Index of the entry shown at the cell that holds the pixel point, or -1 off the board. A point
// on an edge shared by two cells belongs to the left or upper one.
std::int16_t GetTile(const float& x, const float& y);
// Index of the entry of Tiles that stands at home cell n. Both lookups throw LookupFailure
// when no entry answers.
std::int16_t GetArrayIndex(const std::int16_t& n);
platform::Flag IsBlank(const std::int16_t& i);

// The way a piece moves into the gap, as an arrow key names it.
enum class SlideDirection { kLeft, kRight, kUp, kDown };

struct BoardCell {
    std::int16_t column;
    std::int16_t row;
};

// The cell that the last slide moved a piece into, where a screen reader's focus follows it;
// none before the first slide of a game.
extern std::optional<BoardCell> LastFilled;

// The cell beside the gap whose piece moves that way into it: for kLeft the cell right of the
// gap. It lies off the board when the gap is at that edge.
BoardCell GetCellToSlide(const SlideDirection& direction);

// Slides the piece at the cell into the gap when they share an edge and the game is not
// solved; a cell off the board slides nothing. Returns true when a piece slid. This and
// ResolveClick pass on a LookupFailure.
platform::Flag SlideTile(const std::int16_t& column, const std::int16_t& row);
// Turns a press, X and Y in twips, into the slide of the pressed cell. Returns true when a
// piece slid.
platform::Flag ResolveClick(const float& X, const float& Y);
