// Any picture the player chooses, made ready for the board.
#pragma once

#include <string>

struct PuzzlePicture {
    enum Outcome { kAsItIs, kMade, kNotAPicture, kCannotSave };
    Outcome outcome;
    // The file for the board: the chosen one as it is, or the one made from it.
    std::string path;
};

// A file that the board takes as it is stays as it is.
PuzzlePicture PreparePicture(const std::string& chosen, const std::string& folder);

// The file-name patterns of every kind of picture PreparePicture reads, "*.bmp *.BMP ...".
std::string PictureFilePatterns();
