// The best winning move count, kept in hscore.txt beside the program, or in the player's own
// hscore.txt when the player cannot keep it there.
#pragma once

#include <cstdint>

std::int32_t GetHighscore();
void SaveHighscore(const std::int32_t& score);
// From LockHighscore to UnlockHighscore, no other game can update the best: a win's reading,
// comparing and saving is one step. Another game's update is waited for at most a second; then
// the update goes on without the lock, with one line on standard error.
void LockHighscore();
void UnlockHighscore();
// Back to a fresh start, where no file has been chosen yet.
void ForgetHighscoreFile();
