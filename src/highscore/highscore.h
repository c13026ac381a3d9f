// The best winning move count, kept in hscore.txt beside the program.
#pragma once

#include <cstdint>

std::int32_t GetHighscore();
void SaveHighscore(const std::int32_t& score);
