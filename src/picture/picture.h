// The picture's memory drawing surface, the board composed from it and the thumbnail.
#pragma once

#include "platform/flag.h"
#include "platform/form.h"
#include "platform/gdi.h"

#include <cstdint>
#include <span>
#include <string>

extern std::int32_t PictureDC;
extern std::int32_t PictureBitmap;
extern platform::BITMAP PictureInfo;

// A new memory context holding the file's bitmap, which is handed back through bitmap; 0 and
// bitmap untouched on failure.
std::int32_t LoadBitmapIntoDC(const std::string& path, std::int32_t& bitmap);
// The same for a BMP file held in memory.
std::int32_t LoadBitmapIntoDC(std::span<const std::uint8_t> bmp, std::int32_t& bitmap);
// True when the picture loaded and measures the board's size in pixels.
platform::Flag LoadTilePicture(const std::string& path);
std::int32_t FreeDC(const std::int32_t& hdc);

void DrawBoard();
void DrawThumbnail(platform::PictureBox& box);
