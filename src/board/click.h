// Resolution of a press on the window into at most one slide.
#pragma once

#include "platform/toolkit.h"

#include <cstdint>

// Index of the entry shown at the cell that holds the pixel point, or -1 off the board. A point
// on an edge shared by two cells belongs to the left or upper one.
std::int16_t GetTile(const float& x, const float& y);
// Index of the entry of Tiles that stands at home cell n.
std::int16_t GetArrayIndex(const std::int16_t& n);
platform::Flag IsBlank(const std::int16_t& i);

// Slides the pressed piece into the gap when they share an edge; X and Y in twips. Returns
// true when a piece slid.
platform::Flag ResolveClick(const float& X, const float& Y);
