// The structure of a BMP file, checked over its bytes before Qt decodes it. Qt's reader hands
// back, as a success, a picture whose data does not cover every pixel, and leaves the pixels it
// did not reach as whatever the heap held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// The largest picture the loader decodes, as bytes of 32-bit pixels: far above anything the
// game shows, and small enough that no header can make the program allocate much.
inline constexpr std::int64_t kMaxPictureBytes = std::int64_t{16} << 20;
// The longest header of a BMP file: the file header and the 124-byte V5 information header.
inline constexpr std::size_t kBmpHeaderBytes = 14 + 124;

// How many leading bytes of the file can hold the picture, as its header (the first
// kBmpHeaderBytes of the file, or all of a shorter one) tells; 0 when the header is refused,
// among others for a picture larger than kMaxPictureBytes.
std::int64_t BmpFileBytes(std::span<const std::uint8_t> header);
// True when decoding these bytes sets every pixel of the picture from the file: a header that
// Qt reads as it is written, a palette or colour masks that end before the pixel data, and
// pixel data inside the file. A run-length stream must stay inside the file and the picture
// and reach the end of the bitmap having set every pixel. The header is held to the bounds of
// BmpFileBytes.
bool IsCompleteBmp(std::span<const std::uint8_t> file);
// The width and the number of rows of a picture whose file IsCompleteBmp takes; nothing for
// any other file.
struct BmpSides {
    std::int64_t width;
    std::int64_t rows;
};
std::optional<BmpSides> CompleteBmpSides(std::span<const std::uint8_t> file);

} // namespace platform
