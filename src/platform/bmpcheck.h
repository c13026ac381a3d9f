// The structure of a BMP file, checked over its bytes before Qt decodes it. Qt's reader hands
// back, as a success, a picture whose data does not cover every pixel, and leaves the pixels it
// did not reach as whatever the heap held.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

// True when decoding these bytes sets every pixel of the picture from the file: a header that
// Qt reads as it is written, a palette or colour masks that end before the pixel data, and
// pixel data inside the file. A run-length stream must stay inside the file and the picture
// and reach the end of the bitmap having set every pixel.
bool IsCompleteBmp(std::span<const std::uint8_t> file);

} // namespace platform
