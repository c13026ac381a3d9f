// Draws Plaquor's icon from a 240 x 240 picture: the board scrambled, with its dark gap, on a
// dark tile. Each size is drawn on its own, so that at 16 px the nine cells still stand apart.
// Writes OUTDIR/SIZE.png for every size given. With --pixels first it writes OUTDIR/SIZE.argb
// instead: the premultiplied ARGB words as they lie in memory, row after row, which the window
// takes as its icon without decoding anything.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kCell = 80;
// The gap cover's colour in the game.
constexpr QRgb kGap = 0xff202020;
// Which piece stands in each cell, row by row; a piece is 3 * column + row of its home cell,
// and -1 is the gap.
constexpr std::array<int, 9> kScramble = {6, 1, 0, 4, -1, 2, 8, 3, 7};

QImage DrawIcon(const QImage& picture, int size) {
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(kGap));
    p.drawRoundedRect(QRectF(0, 0, size, size), size / 8.0, size / 8.0);

    const int border = std::max(1, size / 16);
    const int gutter = std::max(1, size / 32);
    const double pitch = (size - 2 * border + gutter) / 3.0;
    const auto edge = [&](int i) { return border + static_cast<int>(std::lround(i * pitch)); };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int piece = kScramble[3 * row + column];
            if (piece < 0)
                continue;
            const QRect cell(QPoint(edge(column), edge(row)),
                             QPoint(edge(column + 1) - gutter - 1, edge(row + 1) - gutter - 1));
            const QImage source = picture.copy(piece / 3 * kCell, piece % 3 * kCell, kCell, kCell);
            p.drawImage(cell.topLeft(), source.scaled(cell.size(), Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation));
        }
    }
    return icon;
}

bool WritePixels(const QImage& icon, const QString& path) {
    const QImage premultiplied = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QFile file(path);
    const auto bytes = static_cast<qint64>(premultiplied.sizeInBytes());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(reinterpret_cast<const char*>(premultiplied.constBits()), bytes) == bytes;
}

bool WritePng(const QImage& icon, const QString& path) {
    return icon.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    const bool pixels = argc > 1 && std::string(argv[1]) == "--pixels";
    if (pixels) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s [--pixels] PICTURE.bmp OUTDIR SIZE...\n", program);
        return 2;
    }
    const QImage picture =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (picture.width() != 3 * kCell || picture.height() != 3 * kCell) {
        std::fprintf(stderr, "%s is no 240 x 240 picture\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[2]);
        return 1;
    }
    const auto write = pixels ? WritePixels : WritePng;
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString path = out.filePath(
            QString::number(size) + (pixels ? QStringLiteral(".argb") : QStringLiteral(".png")));
        if (size < 16 || !write(DrawIcon(picture, size), path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
