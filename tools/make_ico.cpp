// Draws the Windows program's icon from a 240 x 240 picture, as draw_icon draws the desktop's:
// the board scrambled, with its dark gap, on a dark tile with rounded corners, each size drawn
// on its own. Writes one .ico file of 32-bit images. Plain C++, built for the machine that
// builds, so that the cross build needs no toolkit of its own.
//   make_ico PICTURE.bmp OUT.ico SIZE...

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kSide = 240;
constexpr int kCell = 80;
// The gap cover's colour in the game.
constexpr std::uint32_t kGap = 0x202020;
// Which piece stands in each cell, row by row; a piece is 3 * column + row of its home cell,
// and -1 is the gap.
constexpr std::array<int, 9> kScramble = {6, 1, 0, 4, -1, 2, 8, 3, 7};

std::uint32_t Little(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The picture's pixels as 0xRRGGBB, top row first: an uncompressed 24-bit BMP only.
bool ReadPicture(const char* path, std::vector<std::uint32_t>& pixels) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    const std::uint32_t offset = Little(b, 10, 4);
    const auto width = static_cast<std::int32_t>(Little(b, 18, 4));
    const auto height = static_cast<std::int32_t>(Little(b, 22, 4));
    if (width != kSide || std::abs(height) != kSide || Little(b, 28, 2) != 24 ||
        Little(b, 30, 4) != 0)
        return false;
    const std::size_t stride = (kSide * 3 + 3) / 4 * 4;
    if (b.size() < offset + stride * kSide)
        return false;
    pixels.resize(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        const int row = height > 0 ? kSide - 1 - y : y;
        for (int x = 0; x < kSide; ++x)
            pixels[static_cast<std::size_t>(y * kSide + x)] =
                Little(b, offset + stride * static_cast<std::size_t>(row) + 3u * x, 3);
    }
    return true;
}

// The average over an area of the picture.
std::uint32_t Average(const std::vector<std::uint32_t>& picture, double left, double top,
                      double right, double bottom) {
    double sum[3] = {0, 0, 0};
    double weight = 0;
    for (int y = static_cast<int>(top); y < static_cast<int>(std::ceil(bottom)); ++y) {
        const double h = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
        for (int x = static_cast<int>(left); x < static_cast<int>(std::ceil(right)); ++x) {
            const double w = (std::min<double>(x + 1, right) - std::max<double>(x, left)) * h;
            const std::uint32_t p = picture[static_cast<std::size_t>(y * kSide + x)];
            for (int c = 0; c < 3; ++c)
                sum[c] += w * ((p >> (16 - 8 * c)) & 0xFF);
            weight += w;
        }
    }
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out = out << 8 | static_cast<std::uint32_t>(std::lround(sum[c] / weight));
    return out;
}

// How much of a pixel the rounded tile covers, by 4 x 4 samples.
double Coverage(int x, int y, int size) {
    const double radius = size / 8.0;
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4;
            const double py = y + (sy + 0.5) / 4;
            const double cx = std::clamp(px, radius, size - radius);
            const double cy = std::clamp(py, radius, size - radius);
            inside += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
        }
    }
    return inside / 16.0;
}

// ARGB, top row first.
std::vector<std::uint32_t> DrawIcon(const std::vector<std::uint32_t>& picture, int size) {
    std::vector<std::uint32_t> icon(static_cast<std::size_t>(size * size));
    const int border = std::max(1, size / 16);
    const int gutter = std::max(1, size / 32);
    const double pitch = (size - 2 * border + gutter) / 3.0;
    const auto edge = [&](int i) { return border + static_cast<int>(std::lround(i * pitch)); };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            icon[static_cast<std::size_t>(y * size + x)] =
                static_cast<std::uint32_t>(std::lround(Coverage(x, y, size) * 255)) << 24 | kGap;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int piece = kScramble[static_cast<std::size_t>(3 * row + column)];
            if (piece < 0)
                continue;
            const int left = edge(column), top = edge(row);
            const int width = edge(column + 1) - gutter - left;
            const int height = edge(row + 1) - gutter - top;
            const double sx = piece / 3 * kCell, sy = piece % 3 * kCell;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    icon[static_cast<std::size_t>((top + y) * size + left + x)] =
                        0xFF000000u | Average(picture, sx + x * double(kCell) / width,
                                              sy + y * double(kCell) / height,
                                              sx + (x + 1) * double(kCell) / width,
                                              sy + (y + 1) * double(kCell) / height);
        }
    }
    return icon;
}

// One image of an icon file: a BMP information header of twice the height, the pixels bottom
// row first, and an all-clear mask, since the pixels carry their own alpha.
std::vector<std::uint8_t> IconImage(const std::vector<std::uint32_t>& icon, int size) {
    std::vector<std::uint8_t> out;
    Put(out, 40, 4);
    Put(out, static_cast<std::uint32_t>(size), 4);
    Put(out, static_cast<std::uint32_t>(2 * size), 4);
    Put(out, 1, 2);
    Put(out, 32, 2);
    for (int i = 0; i < 6; ++i)
        Put(out, 0, 4);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x)
            Put(out, icon[static_cast<std::size_t>(y * size + x)], 4);
    const int maskStride = (size + 31) / 32 * 4;
    out.insert(out.end(), static_cast<std::size_t>(maskStride * size), 0);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PICTURE.bmp OUT.ico SIZE...\n", argv[0]);
        return 2;
    }
    std::vector<std::uint32_t> picture;
    if (!ReadPicture(argv[1], picture)) {
        std::fprintf(stderr, "%s is no 240 x 240 24-bit BMP\n", argv[1]);
        return 1;
    }
    std::vector<std::vector<std::uint8_t>> images;
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 256) {
            std::fprintf(stderr, "no icon of size %s\n", argv[i]);
            return 1;
        }
        sizes.push_back(size);
        images.push_back(IconImage(DrawIcon(picture, size), size));
    }
    std::vector<std::uint8_t> file;
    Put(file, 0, 2);
    Put(file, 1, 2);
    Put(file, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        Put(file, static_cast<std::uint32_t>(sizes[i] % 256), 1);
        Put(file, static_cast<std::uint32_t>(sizes[i] % 256), 1);
        Put(file, 0, 2);
        Put(file, 1, 2);
        Put(file, 32, 2);
        Put(file, static_cast<std::uint32_t>(images[i].size()), 4);
        Put(file, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::vector<std::uint8_t>& image : images)
        file.insert(file.end(), image.begin(), image.end());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
