// Any picture file made into one for the board, decoded in a child process of its own so that
// no file, whatever its header claims, can take the game's memory or time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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
// The largest side of a picture made for a board; a larger one cannot be made.
inline constexpr int kMaxBoardSide = 1024;

struct BoardPicture {
    // kGivenUp: the player gave up on it before it was made.
    enum Outcome { kMade, kNotAPicture, kTooLarge, kCannotEncode, kGivenUp };
    Outcome outcome;
    // When made: a 24-bit BMP of the side asked for.
    std::vector<std::uint8_t> bmp;
};

// A picture file the player named, opened once by its bytes: a link is followed, and only a
// regular file is kept. Everything read of the picture is read through this one descriptor, so
// a file that is replaced or removed meanwhile is read as it was when it was opened.
class PictureFile {
public:
    enum Status { kOpen, kMissing, kUnusable };
    explicit PictureFile(const std::string& path);
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    ~PictureFile();

    Status status() const { return status_; }
    // -1 unless open.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    Status status_ = kUnusable;
};

// Reads the open picture file: upright, as the camera's orientation
// tag says, its largest centred square scaled smoothly to side × side pixels (the board's size,
// from 1 to kMaxBoardSide), transparent parts laid on white. With refuseBmp a file holding a BMP
// is not a picture.
// The child is waited for through the event loop, so the window goes on being drawn, while a
// modal box says what is being made; its Cancel button, or Escape, ends the child and gives
// kGivenUp. Without a Qt application it is waited for here.
BoardPicture MakeBoardPicture(const PictureFile& file, int side, bool refuseBmp,
                              const std::string& what);
// The same, waiting here for at most holdBack: a picture made by then is handed to done before
// the return; any other is handed to done later, from the event loop, while the window stays in
// the player's hands beside a box that says what is being made and whose Cancel gives kGivenUp.
// One such picture is made at a time: a new one gives up the one before.
void MakeBoardPictureLater(const PictureFile& file, int side, bool refuseBmp,
                           const std::string& what, std::chrono::milliseconds holdBack,
                           const std::function<void(BoardPicture)>& done);
// Ends the picture that MakeBoardPictureLater is making, if any, and hands nothing over.
void GiveUpBoardPictureLater();

// The file-name patterns of every kind of picture MakeBoardPicture reads, "*.bmp *.BMP ...".
std::string PictureFilePatterns();

} // namespace platform
