// Any picture the player chooses, made ready for the board.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PuzzlePicture {
    enum Outcome { kAsItIs, kMade, kMissing, kNotAPicture, kTooLarge, kCannotSave };
    Outcome outcome;
    // The file for the board: the chosen one as it is, or the one made from it.
    std::string path;
    // The line that tells the player what came of the choice; empty for a file taken as it is.
    std::string message;
    // The BMP to play, as read once from the chosen file or as made from it; empty when the
    // choice cannot be played.
    std::vector<std::uint8_t> bmp;
};

// A file that the board takes is used as it is. Any other picture that can be read is made
// into one (see platform::MakeBoardPicture), saved as a 24-bit BMP in folder (made when
// missing) named after the chosen file's bytes, shortened to fit the folder's longest name.
// The chosen file is never written, and is opened once, following a link; paths are used byte
// for byte. A missing file is kMissing, with the same line as a file that is no picture.
PuzzlePicture PreparePicture(const std::string& chosen, const std::string& folder);
