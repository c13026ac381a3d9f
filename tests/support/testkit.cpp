#include "testkit.h"

#include "platform/gdi.h"
#include "platform/surface.h"
#include "platform/toolkit.h"

#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <chrono>

AppDirTest::AppDirTest() {
    EXPECT_TRUE(dir_.isValid());
    platform::SetAppPath(dir_.path().toStdString());
}

void WriteBmp(const QString& path, const QImage& image) {
    QImageWriter writer(path, "bmp");
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

QRgb PieceColor(int n) {
    static const QRgb colors[9] = {0xffe6194b, 0xff3cb44b, 0xffffe119, 0xff4363d8, 0xfff58231,
                                   0xff911eb4, 0xff46f0f0, 0xfff032e6, 0xffbcf60c};
    return colors[n];
}

QImage NinePiecePicture() {
    QImage image(240, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int n = 0; n < 9; ++n) {
        const QRect piece(80 * (n / 3), 80 * (n % 3), 80, 80);
        painter.fillRect(piece, QColor::fromRgb(PieceColor(n)));
        painter.fillRect(piece.left() + 4, piece.top() + 4, 8, 8, Qt::black);
    }
    return image;
}

QImage Blocks(int block) {
    QImage image(3 * block, 3 * block, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int n = 0; n < 9; ++n)
        painter.fillRect(block * (n / 3), block * (n % 3), block, block, QColor(PieceColor(n)));
    return image;
}

QImage Gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(30 * x, 40 * y, 255 - 10 * (x + y)));
    }
    return image;
}

QImage ReadBack(std::int32_t dc, QSize size) {
    platform::Surface surface([](const QRect&) {});
    surface.resize(size);
    EXPECT_EQ(platform::BitBlt(surface.hDC(), 0, 0, size.width(), size.height(), dc, 0, 0,
                               platform::SRCCOPY),
              1);
    return surface.image();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray LittleEndian(std::int32_t value) {
    QByteArray bytes;
    AppendLittleEndian(bytes, value);
    return bytes;
}

std::filesystem::file_time_type AgeFile(const QString& path) {
    const std::filesystem::path file = path.toStdString();
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) -
                                               std::chrono::hours(24));
    return std::filesystem::last_write_time(file);
}

std::filesystem::file_time_type ModificationTime(const QString& path) {
    return std::filesystem::last_write_time(path.toStdString());
}
