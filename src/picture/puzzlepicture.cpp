#include "picture/puzzlepicture.h"

#include "board/geometry.h"
#include "platform/gdi.h"

#include <QImageReader>
#include <QStringList>

using namespace platform;

namespace {

// The board takes what the game's own loader loads at the board's size.
bool FitsTheBoard(const std::string& path) {
    const std::int32_t bitmap = LoadImageA(0, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (bitmap <= 0)
        return false;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    return info.bmWidth == kBoardPixels && info.bmHeight == kBoardPixels;
}

} // namespace

PuzzlePicture PreparePicture(const std::string& chosen, const std::string&) {
    if (FitsTheBoard(chosen))
        return {PuzzlePicture::kAsItIs, chosen};
    return {PuzzlePicture::kNotAPicture, {}};
}

std::string PictureFilePatterns() {
    QStringList patterns;
    // Asking loads every image plugin, so it waits until a player browses.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << "*." + QString::fromLatin1(format)
                 << "*." + QString::fromLatin1(format).toUpper();
    return patterns.join(' ').toStdString();
}
