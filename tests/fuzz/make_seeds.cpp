// Writes the fuzz targets' seed inputs: pictures into DIR/picture, high-score files into
// DIR/highscore.
#include "support/bmpfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cstdint>
#include <cstdio>

namespace {

bool Save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

QImage Picture(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter painter(&image);
    painter.fillRect(0, 0, side / 3, side / 3, Qt::yellow);
    painter.fillRect(side / 3, side / 3, side / 3, side / 3, Qt::red);
    return image;
}

// Qt writes neither run-length coding nor the old 12-byte header, so these two are put
// together by hand: a 4 x 2 RLE8 picture of two colours and a 2 x 2 24-bit one.
QByteArray Rle8() {
    return BmpFile({.width = 4,
                    .height = 2,
                    .compression = 1,
                    .colorsUsed = 2,
                    .palette = QByteArray("\x00\x00\x00\x00\xff\xff\xff\x00", 8),
                    .pixels = QByteArray("\x04\x01\x00\x00\x02\x00\x02\x01\x00\x01", 10)});
}

QByteArray CoreHeader() {
    return BmpFile({.headerBytes = 12,
                    .width = 2,
                    .height = 2,
                    .bitCount = 24,
                    .pixels = QByteArray(
                        "\x00\x00\xff\xff\xff\xff\x00\x00\xff\x00\x00\x00\x00\xff\x00\x00", 16)});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    if (!root.mkpath("picture") || !root.mkpath("highscore"))
        return 1;

    const QByteArray full = Encode(Picture(240), "bmp");
    const struct {
        const char* name;
        QByteArray bytes;
    } pictures[] = {
        {"rgb24.bmp", full},
        {"indexed8.bmp", Encode(Picture(240).convertToFormat(QImage::Format_Indexed8), "bmp")},
        {"wrong_size.bmp", Encode(Picture(80), "bmp")},
        {"truncated.bmp", full.first(full.size() / 2)},
        {"picture.png", Encode(Picture(240), "png")},
        {"rle8.bmp", Rle8()},
        {"core_header.bmp", CoreHeader()},
    };
    bool ok = true;
    for (const auto& picture : pictures)
        ok = !picture.bytes.isEmpty() &&
             Save(root.filePath(QString("picture/") + picture.name), picture.bytes) && ok;

    // A best of 7 followed by bytes that saving must keep, cut to every length up to 8.
    const QByteArray highscore("\x07\x00\x00\x00keep", 8);
    for (int length = 0; length <= highscore.size(); ++length)
        ok = Save(root.filePath(QString("highscore/length%1").arg(length)),
                  highscore.first(length)) &&
             ok;
    ok = Save(root.filePath("highscore/negative"), QByteArray(4, '\xff')) && ok;
    return ok ? 0 : 1;
}
