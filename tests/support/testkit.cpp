/*
 * Makes the pictures and files that tests feed to the game, and reads a grabbed window back into
 * piece numbers or pixel differences. A number n from 0 to 8 stands for column n / 3 and row n % 3
 * throughout, for pieces and cells alike. One way of checking goes from PiecesShown to
 * IsShuffledBoard, the other from ExpectedBoard to WrongPixelsPerCell. ExpectedBoard reads the
 * global Tiles, so it has to run while they still describe the window that was grabbed.
 */
#include "testkit.h"

#include "board/tiles.h"
#include "platform/environment.h"
#include "platform/gdi.h"
#include "platform/qt/surface.h"

#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>

// A base constructor runs before that of a derived fixture, so a game started there already has
// the temporary directory as its application path.
AppDirTest::AppDirTest() {
    EXPECT_TRUE(dir_.isValid());
    platform::SetAppPath(dir_.path().toStdString());
}

void WriteBmp(const QString& path, const QImage& image) {
    // The format is given outright, so the file name's ending does not decide it.
    QImageWriter writer(path, "bmp");
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

QRgb PieceColor(int n) {
    // n must be 0 to 8; it is not checked. The colours all differ, so a colour identifies its
    // piece.
    static const QRgb colors[9] = {0xffe6194b, 0xff3cb44b, 0xffffe119, 0xff4363d8, 0xfff58231,
                                   0xff911eb4, 0xff46f0f0, 0xfff032e6, 0xffbcf60c};
    return colors[n];
}

QImage NinePiecePicture() {
    QImage image(240, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int n = 0; n < 9; ++n) {
        // Piece 5 is column 1, row 2, so its corner is at (80, 160).
        const QRect piece(80 * (n / 3), 80 * (n % 3), 80, 80);
        painter.fillRect(piece, QColor::fromRgb(PieceColor(n)));
        // The mark covers pixels 4 to 11 of the piece, clear of the centre at 40 where PiecesShown
        // samples.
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

// The blocks fill the largest centred square: a 300 x 240 photo has side 240 and corner (30, 0),
// leaving a brown strip on the left and a blue one from x = 270. A transparentBlock outside 0 to 8
// leaves all blocks opaque.
QImage GridPhoto(QSize size, int transparentBlock) {
    QImage photo(size, QImage::Format_ARGB32);
    // Brown left of or above the square, blue right of or below it.
    photo.fill(QColor(0x80, 0x40, 0x00));
    QPainter painter(&photo);
    const int side = std::min(size.width(), size.height());
    const QPointF corner((size.width() - side) / 2.0, (size.height() - side) / 2.0);
    painter.fillRect(QRectF(corner.x() + side, 0, size.width(), size.height()),
                     QColor(0x00, 0x40, 0x80));
    painter.fillRect(QRectF(0, corner.y() + side, size.width(), size.height()),
                     QColor(0x00, 0x40, 0x80));
    // Source mode replaces the pixels; with the default mode a transparent fill would leave the
    // brown underneath showing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int n = 0; n < 9; ++n) {
        const QRectF block(corner.x() + side * (n / 3) / 3.0, corner.y() + side * (n % 3) / 3.0,
                           side / 3.0, side / 3.0);
        painter.fillRect(block, n == transparentBlock ? QColor(Qt::transparent)
                                                      : QColor::fromRgb(PieceColor(n)));
    }
    return photo;
}

// JPEG holds no alpha and is lossy, so colours read back from the file need a tolerance.
void WriteJpeg(const QString& path, const QImage& image) {
    QImageWriter writer(path, "jpeg");
    writer.setQuality(95);
    ASSERT_TRUE(writer.write(image.convertToFormat(QImage::Format_RGB32)))
        << writer.errorString().toStdString();
}

// Judges each cell by the single pixel at its centre. Both images must reach at least to pixel
// (200, 200), the centre of the last cell.
std::vector<int> PiecesShown(const QImage& window, const QImage& picture, int tolerance) {
    const auto near = [tolerance](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    };
    // The gap cover's fill, the window frame's system colour.
    const QColor gap(0x20, 0x20, 0x20);
    std::vector<int> cells;
    for (int cell = 0; cell < 9; ++cell) {
        const QPoint centre(80 * (cell / 3) + 40, 80 * (cell % 3) + 40);
        const QColor seen = window.pixelColor(centre);
        // The gap is tried first, then the pieces in rising order, and the first match within the
        // tolerance wins.
        int shown = near(seen, gap) ? kGapShown : kNoPiece;
        for (int piece = 0; piece < 9 && shown == kNoPiece; ++piece) {
            if (near(seen, picture.pixelColor(80 * (piece / 3) + 40, 80 * (piece % 3) + 40)))
                shown = piece;
        }
        cells.push_back(shown);
    }
    return cells;
}

// Entry n of Tiles takes its part of the picture from HomeTiles[n] and is drawn where the entry
// stands now. The image starts unfilled, so the entries must cover the whole board.
QImage ExpectedBoard(const QImage& picture, QRgb cover, bool whole) {
    QImage expected(240, 240, QImage::Format_RGB32);
    QPainter painter(&expected);
    for (std::size_t n = 0; n < Tiles.size(); ++n) {
        const TileRec& t = Tiles[n];
        const QRect cell(t.X, t.Y, t.Width, t.Height);
        if (t.Number == 0 && !whole)
            painter.fillRect(cell, QColor(cover));
        else
            painter.drawImage(cell.topLeft(), picture,
                              QRect(HomeTiles[n].X, HomeTiles[n].Y, t.Width, t.Height));
    }
    return expected;
}

std::vector<int> WrongPixelsPerCell(const QImage& shown, const QImage& expected) {
    // Three pixels along each side of a cell are left out, so 74 x 74 = 5476 pixels are compared
    // and lines drawn at the borders do not count.
    constexpr int kEdge = 3;
    std::vector<int> wrong(9, 0);
    for (int cell = 0; cell < 9; ++cell) {
        const int left = 80 * (cell / 3), top = 80 * (cell % 3);
        for (int y = top + kEdge; y < top + 80 - kEdge; ++y) {
            for (int x = left + kEdge; x < left + 80 - kEdge; ++x)
                wrong[cell] += (shown.pixel(x, y) & RGB_MASK) != (expected.pixel(x, y) & RGB_MASK);
        }
    }
    return wrong;
}

// Sorting the copy puts the gap first; the second value being a piece and no two being equal then
// leaves one gap and eight different pieces. Their order on the board plays no part.
bool IsShuffledBoard(std::vector<int> cells) {
    std::sort(cells.begin(), cells.end());
    return cells.size() == 9 && cells[0] == kGapShown && cells[1] >= 0 &&
           std::adjacent_find(cells.begin(), cells.end()) == cells.end();
}

// The channels stay within 255 up to 9 x 7 pixels: 30 * 8 and 40 * 6 are both 240. Beyond that
// qRgb keeps just the low eight bits.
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
    // The surface needs its size before the copy, or there would be no pixels to receive it.
    surface.resize(size);
    EXPECT_EQ(platform::BitBlt(surface.hDC(), 0, 0, size.width(), size.height(), dc, 0, 0,
                               platform::SRCCOPY),
              1);
    return surface.image();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // The file is closed on return, which flushes the bytes for whoever reads it next.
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
    // Read back rather than computed, so that it equals a later ModificationTime even where the
    // file system rounds times.
    return std::filesystem::last_write_time(file);
}

std::filesystem::file_time_type ModificationTime(const QString& path) {
    return std::filesystem::last_write_time(path.toStdString());
}
