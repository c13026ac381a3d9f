// Starting, restarting and ending games, and the reaction to a slide.
#pragma once

#include <cstdint>
#include <string>

// Slides made in the current game.
extern std::int32_t MoveCount;

void StartGame(const std::string& path);
void CleanUp();
void SetSolved();
