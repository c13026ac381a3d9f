// Any picture file made into one for the board, decoded in a child process of its own so that
// no file, whatever its header claims, can take the game's memory or time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Pictures whose header claims more pixels than this are refused unread: twice the largest
// camera photos.
inline constexpr std::int64_t kMaxPicturePixels = 100'000'000;
// The child's address space and processor time. A decoder that needs more fails or is ended,
// and the game goes on.
inline constexpr std::int64_t kPictureMakerBytes = std::int64_t{512} << 20;
inline constexpr int kPictureMakerSeconds = 5;

struct BoardPicture {
    enum Outcome { kMade, kNotAPicture, kTooLarge, kCannotEncode };
    Outcome outcome;
    // When made: a 24-bit BMP of the board's size.
    std::vector<std::uint8_t> bmp;
};

// Reads the regular file at path, opened by its bytes: upright, as the camera's orientation
// tag says, its largest centred square scaled smoothly to the board's size, transparent parts
// laid on white. With refuseBmp a file holding a BMP is not a picture.
BoardPicture MakeBoardPicture(const std::string& path, bool refuseBmp);

// The file-name patterns of every kind of picture MakeBoardPicture reads, "*.bmp *.BMP ...".
std::string PictureFilePatterns();

} // namespace platform
