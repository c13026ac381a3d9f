/*
 * Loads a bitmap into a memory drawing context and paints from it, either as the board in its
 * current order or as a scaled thumbnail. LoadTilePicture fills the shared PictureDC,
 * PictureBitmap and PictureInfo, and both painters copy from PictureDC, so a picture has to be
 * loaded first. DrawBoard also needs Tiles to be filled.
 */
#include "picture/picture.h"

#include "app/frmMain.h"
#include "board/geometry.h"
#include "board/tiles.h"

#include <cmath>

using namespace platform;

std::int32_t PictureDC = 0;
std::int32_t PictureBitmap = 0;
BITMAP PictureInfo{};

std::int32_t LoadBitmapIntoDC(const std::string& path, std::int32_t& bitmap) {
    const std::int32_t dc = CreateCompatibleDC(0);
    if (dc <= 0)
        return 0;
    // Zero for width and height keeps the bitmap's own size, which LoadTilePicture then checks.
    const std::int32_t loaded =
        LoadImageA(0, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE);
    if (loaded == 0) {
        DeleteDC(dc);
        return 0;
    }
    SelectObject(dc, loaded);
    bitmap = loaded;
    return dc;
}

std::int32_t LoadBitmapIntoDC(std::span<const std::uint8_t> bmp, std::int32_t& bitmap) {
    const std::int32_t dc = CreateCompatibleDC(0);
    if (dc <= 0)
        return 0;
    const std::int32_t loaded = LoadBitmapFromMemory(bmp);
    if (loaded == 0) {
        DeleteDC(dc);
        return 0;
    }
    SelectObject(dc, loaded);
    bitmap = loaded;
    return dc;
}

// A picture of the wrong size gives false but stays in PictureDC and PictureBitmap, with its
// measures in PictureInfo.
Flag LoadTilePicture(const std::string& path) {
    PictureDC = LoadBitmapIntoDC(path, PictureBitmap);
    if (PictureDC <= 0)
        return kFalse;
    GetObjectA(PictureBitmap, sizeof(BITMAP), &PictureInfo);
    if (PictureInfo.bmHeight != kBoardPixels)
        return kFalse;
    if (PictureInfo.bmWidth != kBoardPixels)
        return kFalse;
    return kTrue;
}

std::int32_t FreeDC(const std::int32_t& hdc) {
    if (hdc <= 0)
        return 0;
    return DeleteDC(hdc);
}

void DrawBoard() {
    frmMain->Buf.Cls();
    // Each entry shows its own home piece of the picture at the cell where it stands now.
    std::int16_t n = 0;
    for (std::int16_t col = 0; col < kCellsPerSide; ++col) {
        for (std::int16_t row = 0; row < kCellsPerSide; ++row) {
            // n follows the column-major index of Tiles: column 1, row 2 is entry 5, whose piece
            // starts at pixel (80, 160) of the picture.
            const TileRec& t = Tiles[n];
            if (t.Number == 0 && Solved)
                frmMain->Cls();
            // The gap's piece is left out, so the cleared buffer shows there, until a solved board
            // completes the picture.
            if (t.Number != 0 || Solved)
                BitBlt(frmMain->Buf.hDC(), t.X, t.Y, t.Width, t.Height, PictureDC, col * t.Width,
                       row * t.Height, SRCCOPY);
            ++n;
        }
    }
    const std::int32_t window = frmMain->hDC();
    BitBlt(window, 0, 0, kBoardPixels, kBoardPixels, frmMain->Buf.hDC(), 0, 0, SRCCOPY);
    frmMain->shpBlackTile.SetTop(static_cast<float>(Tiles[FindBlank()].Y) * kTwipsPerPixel);
    frmMain->shpBlackTile.SetLeft(static_cast<float>(Tiles[FindBlank()].X) * kTwipsPerPixel);
    frmMain->AccessibleTableChanged();
}

void DrawThumbnail(PictureBox& box) {
    const std::int32_t dc = box.hDC();
    const float width = box.ScaleWidth();
    const float height = box.ScaleHeight();
    // lrint rounds a half to the even neighbour.
    const auto pixelsHigh = static_cast<std::int32_t>(std::lrint(height / kTwipsPerPixel));
    const auto pixelsWide = static_cast<std::int32_t>(std::lrint(width / kTwipsPerPixel));
    // The whole picture is stretched to fill the box, so a box that is not square distorts it.
    StretchBlt(dc, 0, 0, pixelsWide, pixelsHigh, PictureDC, 0, 0, kBoardPixels, kBoardPixels,
               SRCCOPY);
}
