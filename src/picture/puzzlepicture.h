// Any picture the player chooses, made ready for the board.
#pragma once

#include <string>

struct PuzzlePicture {
    enum Outcome { kAsItIs, kMade, kNotAPicture, kCannotSave };
    Outcome outcome;
    // The file for the board: the chosen one as it is, or the one made from it.
    std::string path;
};

// A file that the board takes is used as it is. Any other picture that can be read is made
// into one: upright, its largest centred square at the board's size, as a 24-bit BMP in folder
// (made when missing) named after the chosen file. The chosen file is never written.
PuzzlePicture PreparePicture(const std::string& chosen, const std::string& folder);

// The file-name patterns of every kind of picture PreparePicture reads, "*.bmp *.BMP ...".
std::string PictureFilePatterns();
