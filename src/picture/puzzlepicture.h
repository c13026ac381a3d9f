// Any picture the player chooses, made ready for the board.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PuzzlePicture {
    // kGivenUp: the player gave up while it was being made; nothing is said of it.
    enum Outcome { kAsItIs, kMade, kMissing, kNotAPicture, kTooLarge, kCannotSave, kGivenUp };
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
// While a picture is being made the window goes on being drawn, and a box says so.
PuzzlePicture PreparePicture(const std::string& chosen, const std::string& folder);
// The same, handed to done: before the return when it is ready within holdBack, else later,
// while the window is in the player's hands. Preparing again gives it up, and so does
// GiveUpPreparing; done is then never called.
void PreparePictureLater(const std::string& chosen, const std::string& folder,
                         std::chrono::milliseconds holdBack,
                         const std::function<void(PuzzlePicture)>& done);
void GiveUpPreparing();
