#include "picture/puzzlepicture.h"

#include "board/geometry.h"
#include "platform/gdi.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>
#include <algorithm>

using namespace platform;

namespace {

// A large photo is read with its shorter side this long: plenty for a smooth square of the
// board's size, and no more memory than a screen-size copy.
constexpr int kReadSide = 4 * kBoardPixels;
// Formats that cannot be read reduced are read whole up to this size, in MiB.
constexpr int kReadLimit = 256;

// The size at which the game's own loader loads the file; invalid when it refuses the file.
QSize LoadedSize(const std::string& path) {
    const std::int32_t bitmap = LoadImageA(0, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (bitmap <= 0)
        return {};
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    return {info.bmWidth, info.bmHeight};
}

// Upright, as the camera's orientation tag says.
QImage ReadUpright(QImageReader& reader) {
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const int shorter = std::min(size.width(), size.height());
    if (shorter > kReadSide)
        reader.setScaledSize(size * (double(kReadSide) / shorter));
    // Qt's limit holds for every reader of the process, and the game's loader keeps it low.
    const int loaderLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(kReadLimit);
    QImage picture = reader.read();
    QImageReader::setAllocationLimit(loaderLimit);
    return picture;
}

// The largest centred square at the board's size, transparent parts laid on white.
QImage BoardSquareOf(const QImage& picture) {
    const int side = std::min(picture.width(), picture.height());
    const QImage square =
        picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side)
            .scaled(kBoardPixels, kBoardPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage board(kBoardPixels, kBoardPixels, QImage::Format_RGB32);
    board.fill(Qt::white);
    QPainter painter(&board);
    painter.drawImage(0, 0, square);
    return board;
}

QByteArray BmpBytesOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "bmp").write(image);
    return bytes;
}

bool HoldsBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) &&
           file.size() == bytes.size() && file.readAll() == bytes;
}

// name.bmp, else name-2.bmp, name-3.bmp, ...: never over another file; a file that already
// holds these bytes is taken as it is.
PuzzlePicture Save(const QByteArray& bytes, const QString& folder, const QString& name) {
    if (!QDir().mkpath(folder))
        return {PuzzlePicture::kCannotSave, {}};
    for (int n = 1;; ++n) {
        const QString path = QDir(folder).filePath(
            n == 1 ? name + ".bmp" : QStringLiteral("%1-%2.bmp").arg(name).arg(n));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.write(bytes) == bytes.size() && file.flush())
                return {PuzzlePicture::kMade, QFile::encodeName(path).toStdString()};
            file.remove();
            return {PuzzlePicture::kCannotSave, {}};
        }
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink())
            return {PuzzlePicture::kCannotSave, {}};
        if (HoldsBytes(path, bytes))
            return {PuzzlePicture::kMade, QFile::encodeName(path).toStdString()};
    }
}

} // namespace

PuzzlePicture PreparePicture(const std::string& chosen, const std::string& folder) {
    const QSize loaded = LoadedSize(chosen);
    if (loaded == QSize(kBoardPixels, kBoardPixels))
        return {PuzzlePicture::kAsItIs, chosen};
    const QFileInfo file(QFile::decodeName(QByteArray::fromStdString(chosen)));
    // Reading a pipe or a device would wait for ever.
    if (!file.isFile())
        return {PuzzlePicture::kNotAPicture, {}};
    QImageReader reader(file.filePath());
    // Qt decodes a damaged BMP that the loader refuses, leaving the missing pixels undefined.
    if (!loaded.isValid() && reader.format() == "bmp")
        return {PuzzlePicture::kNotAPicture, {}};
    const QImage picture = ReadUpright(reader);
    if (picture.isNull())
        return {PuzzlePicture::kNotAPicture, {}};
    const QString name = file.completeBaseName();
    return Save(BmpBytesOf(BoardSquareOf(picture)),
                QFile::decodeName(QByteArray::fromStdString(folder)),
                name.isEmpty() ? QStringLiteral("picture") : name);
}

std::string PictureFilePatterns() {
    QStringList patterns;
    // Asking loads every image plugin, so it waits until a player browses.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << "*." + QString::fromLatin1(format)
                 << "*." + QString::fromLatin1(format).toUpper();
    return patterns.join(' ').toStdString();
}
