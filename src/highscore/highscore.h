// The best winning move count, kept in hscore.txt beside the program, or in the player's own
// hscore.txt when the player cannot keep it there.
#pragma once

#include <cstdint>

std::int32_t GetHighscore();
void SaveHighscore(const std::int32_t& score);
// Back to a fresh start, where no file has been chosen yet.
void ForgetHighscoreFile();
