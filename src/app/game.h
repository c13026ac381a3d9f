// Starting, restarting and ending games, and the reaction to a slide.
#pragma once

#include "picture/puzzlepicture.h"
#include "platform/dialogs.h"

#include <cstdint>
#include <optional>
#include <string>

// Slides made in the current game.
extern std::int32_t MoveCount;

void StartGame(const std::string& path);
void CleanUp();
// Every global of the game as at a fresh start: no window, no board, no picture, no best score
// read. Handles are forgotten, not freed: the graphics layer is reset beside it.
void ResetGameState();
void SetSolved();
// A picture the player chose, made ready for the board in the player's picture folder: the
// path to play and the line that says what was made, or no path and the line that says why not.
PuzzlePicture ReadyForBoard(const std::string& chosen);
// The player's folder of the pictures made for the board.
std::string PictureFolder();
// The "Browse…" step of "New Game": the desktop's file dialog, then the chosen file made
// ready for the board.
std::optional<platform::BrowseResult> BrowsePicture(const std::string& field);
// The picture typed or left in the "New Game" box: the one "Browse…" made ready for that
// field, else the typed file made ready; a missing file is said as such.
PuzzlePicture ChosenPicture(const std::string& typed);
void ForgetBrowsedPicture();
// A new game on a picture made ready for the board. The game in progress is let go only once
// the new picture has loaded; a picture that does not load is said, that game goes on, and
// the result is false.
bool StartChosenGame(const PuzzlePicture& ready);
