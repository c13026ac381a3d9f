// A small graphics interface of handles: memory device contexts, bitmaps loaded from BMP
// files, the drawing surfaces of forms and picture boxes, and pixel copies between them.
// A handle is a positive 32-bit value; zero, negative, unknown or released handles make a
// call fail with 0 and change nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t IMAGE_BITMAP = 0;
inline constexpr std::uint32_t LR_LOADFROMFILE = 0x0010;
inline constexpr std::uint32_t LR_CREATEDIBSECTION = 0x2000;

// 24 bytes, as GetObjectA fills them for a bitmap.
struct BITMAP {
    std::int32_t bmType;
    std::int32_t bmWidth;
    std::int32_t bmHeight;
    std::int32_t bmWidthBytes;
    std::int16_t bmPlanes;
    std::int16_t bmBitsPixel;
    std::int32_t bmBits;
};
static_assert(sizeof(BITMAP) == 24);

// A new memory context with no bitmap of its own; hdc names a context to be compatible with,
// 0 for the screen.
std::int32_t CreateCompatibleDC(std::int32_t hdc);
// Loads a BMP file at its own size (cx and cy must be 0); 0 when the path is not a regular
// file or does not hold a complete BMP picture. Only IMAGE_BITMAP with LR_LOADFROMFILE loads.
std::int32_t LoadImageA(std::int32_t hinst, const std::string& name, std::uint32_t type,
                        std::int32_t cx, std::int32_t cy, std::uint32_t fuLoad);
// Loads a BMP file held in memory, as LoadImageA loads one from a file. Bytes whose bitmap was
// just deleted unselected, as a check of their size leaves it, are not decoded again.
std::int32_t LoadBitmapFromMemory(std::span<const std::uint8_t> bmp);
// The leading bytes of the open file fd, read from its start whatever its position, as far as
// its BMP header says the picture can reach: the header is read and checked first, so a forged
// one costs nothing. Empty when the header is refused.
std::vector<std::uint8_t> ReadBmpBytes(int fd);
// Selects a bitmap into a memory context; returns the bitmap selected before (0 if none).
std::int32_t SelectObject(std::int32_t hdc, std::int32_t object);
// Fills up to cb bytes of a BITMAP for a bitmap handle; returns the bytes written.
std::int32_t GetObjectA(std::int32_t object, std::int32_t cb, BITMAP* out);
std::int32_t DeleteDC(std::int32_t hdc);
// Fails for a bitmap that is still selected into a live context.
std::int32_t DeleteObject(std::int32_t object);
std::int32_t BitBlt(std::int32_t hdcDest, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, std::int32_t hdcSrc, std::int32_t xSrc, std::int32_t ySrc,
                    std::uint32_t rop);
// Scales with smooth filtering.
std::int32_t StretchBlt(std::int32_t hdcDest, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, std::int32_t hdcSrc, std::int32_t xSrc,
                        std::int32_t ySrc, std::int32_t widthSrc, std::int32_t heightSrc,
                        std::uint32_t rop);

// Memory contexts and bitmaps made by CreateCompatibleDC and LoadImageA and not yet deleted.
int LiveGdiObjects();
// How many BMP pictures have been decoded since the program started.
int DecodedBmps();

} // namespace platform
