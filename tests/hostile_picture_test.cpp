// Pictures made to mislead the loader: each one that the loader accepts shows only pixels
// from the file, whatever the heap held before.
#include "app/game.h"
#include "picture/picture.h"
#include "platform/bmpcheck.h"
#include "platform/flag.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"
#include "probe/run_probe.h"
#include "support/game_window.h"
#include "support/testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iostream>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using ::PrintTo;

constexpr int kSide = 240;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;

// Colour i of the palettes, a different one for every index.
QRgb ColorOf(int i) {
    return qRgb(i, 255 - i, (i * 37) & 255);
}

QByteArray Palette(int colors) {
    QByteArray bytes;
    for (int i = 0; i < colors; ++i)
        AppendLittleEndian<std::uint32_t>(bytes, ColorOf(i) & RGB_MASK);
    return bytes;
}

// The test picture as palette indexes: a block of its own per piece, and a mark in the
// top-left corner of each.
int IndexAt(int x, int y) {
    const bool mark = x % 80 >= 4 && x % 80 < 12 && y % 80 >= 4 && y % 80 < 12;
    return mark ? 15 : 3 * (x / 80) + y / 80;
}

QImage ExpectedPicture() {
    QImage image(kSide, kSide, QImage::Format_RGB32);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            image.setPixel(x, y, ColorOf(IndexAt(x, y)));
    }
    return image;
}

// The picture's rows, bottom row first as the file stores them, each run-length coded: its
// first five pixels one by one (an odd count, so padded), the rest as runs of one colour. A
// row ends with an end of line, the last with the end of the bitmap.
std::vector<QByteArray> RleRows(int bits) {
    std::vector<QByteArray> rows;
    for (int y = kSide - 1; y >= 0; --y) {
        QByteArray row("\x00\x05", 2);
        if (bits == 8) {
            for (int x = 0; x < 5; ++x)
                row.append(char(IndexAt(x, y)));
            row.append('\0');
        } else {
            row.append(char(IndexAt(0, y) << 4 | IndexAt(1, y)));
            row.append(char(IndexAt(2, y) << 4 | IndexAt(3, y)));
            row.append(char(IndexAt(4, y) << 4));
            row.append('\0');
        }
        for (int x = 5; x < kSide;) {
            int run = 1;
            while (x + run < kSide && run < 255 && IndexAt(x + run, y) == IndexAt(x, y))
                ++run;
            const int index = IndexAt(x, y);
            row.append(char(run));
            row.append(char(bits == 8 ? index : index << 4 | index));
            x += run;
        }
        row.append(QByteArray(y == 0 ? "\x00\x01" : "\x00\x00", 2));
        rows.push_back(row);
    }
    return rows;
}

QByteArray Joined(const std::vector<QByteArray>& rows, std::size_t from = 0,
                  std::size_t to = kSide) {
    QByteArray bytes;
    for (std::size_t i = from; i < to; ++i)
        bytes += rows[i];
    return bytes;
}

QByteArray RleFile(int bits, const QByteArray& stream) {
    return BmpFile({.bitCount = std::uint16_t(bits),
                    .compression = bits == 8 ? kRle8 : kRle4,
                    .palette = Palette(bits == 8 ? 256 : 16),
                    .pixels = stream});
}

QByteArray CompleteRle(int bits) {
    return RleFile(bits, Joined(RleRows(bits)));
}

struct Hostile {
    std::string name;
    QByteArray bytes;
};

std::vector<Hostile> HostileFiles() {
    std::vector<Hostile> files;
    for (const int bits : {8, 4}) {
        const std::vector<QByteArray> rows = RleRows(bits);
        const QByteArray stream = Joined(rows);
        const auto add = [&](const std::string& name, const QByteArray& pixels) {
            files.push_back({bits == 8 ? name : name + "Rle4", RleFile(bits, pixels)});
        };
        for (const int cut : {2, 481, 959})
            add("CutAt" + std::to_string(cut), stream.left(cut));
        add("CutHalfWay", stream.left(stream.size() / 2));
        add("OnlyEndOfBitmap", QByteArray("\x00\x01", 2));
        add("EndOfBitmapHalfWay",
            Joined(rows, 0, kSide / 2).chopped(2) + QByteArray("\x00\x01", 2));
        add("EndOfBitmapInTheLastRow", stream.chopped(4) + QByteArray("\x00\x01", 2));
        add("RowEndsEarly", QByteArray("\x0a\x01\x00\x00", 4) + Joined(rows, 1));
        add("DeltaPastTheEdge", QByteArray("\x00\x02\xff\x00", 4) + stream);
        add("DeltaOverARow", QByteArray("\x00\x02\x00\x01", 4) + Joined(rows, 1));
        add("RunPastTheEdge", QByteArray("\xfa\x01", 2) + stream);
        add("AbsoluteRunPastTheEdge",
            QByteArray("\x00\xff", 2) + QByteArray(bits == 8 ? 256 : 128, '\x01') + stream);
        add("AbsoluteRunPastTheFileEnd",
            Joined(rows, 0, kSide - 1) + QByteArray("\x00\xc8", 2) + QByteArray(10, '\x01'));
    }
    // Two palette entries, but the header claims 200: Qt reads the rest out of the pixels.
    files.push_back(
        {"MonoPaletteOverrunsThePixels", BmpFile({.bitCount = 1,
                                                  .colorsUsed = 200,
                                                  .palette = Palette(2),
                                                  .pixels = QByteArray(32 * kSide, '\x5a')})});
    // Colour masks claimed but not written: Qt reads them out of the pixels.
    files.push_back(
        {"MasksOverrunThePixels", BmpFile({.bitCount = 32,
                                           .compression = kBitfields,
                                           .pixels = QByteArray(4 * kSide * kSide, '\x5a')})});
    return files;
}

const std::vector<Hostile>& HostileTable() {
    static const std::vector<Hostile> files = HostileFiles();
    return files;
}

// True when the platform's loader loads the file; the bitmap is freed again.
bool LoaderAccepts(const std::string& path) {
    const std::int32_t bitmap =
        platform::LoadImageA(0, path, platform::IMAGE_BITMAP, 0, 0, platform::LR_LOADFROMFILE);
    if (bitmap <= 0)
        return false;
    platform::DeleteObject(bitmap);
    return true;
}

class HostilePictureTest : public GameWindowTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostilePictureTest, IsTheFatalReportAtStart) {
    WriteFile(FilePath("puzzle.bmp"), GetParam().bytes);
    EXPECT_FALSE(LoaderAccepts(Path("puzzle.bmp")));
    SeenBox seen;
    AnswerMessageBox(&seen);

    platform::Start(form);

    EXPECT_EQ(seen.text, "Error while loading bitmap. Quitting...");
    EXPECT_EQ(seen.title, "FATAL ERROR");
    EXPECT_TRUE(platform::HasEnded());
    EXPECT_EQ(platform::ExitStatus(), 1);
    EXPECT_EQ(platform::LiveGdiObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bmp, HostilePictureTest, ::testing::ValuesIn(HostileTable()),
                         [](const auto& info) { return info.param.name; });

class AcceptedPictureTest : public GameWindowTest {};

TEST_F(AcceptedPictureTest, CompleteRunLengthStreamsLoadPixelExact) {
    const QImage expected = ExpectedPicture();
    for (const int bits : {8, 4}) {
        SCOPED_TRACE(bits);
        WriteFile(FilePath("rle.bmp"), CompleteRle(bits));
        EXPECT_TRUE(LoaderAccepts(Path("rle.bmp")));
        ASSERT_EQ(LoadTilePicture(Path("rle.bmp")), platform::kTrue);

        const QImage shown = ReadBack(PictureDC, QSize(kSide, kSide));

        int wrong = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x)
                wrong += (shown.pixel(x, y) & RGB_MASK) != (expected.pixel(x, y) & RGB_MASK);
        }
        EXPECT_EQ(wrong, 0);
        CleanUp();
    }
}

// Valid pictures near the edges of what the check allows, each with the image it shows.
struct Edge {
    QByteArray bytes;
    QImage expected;
};

// The old OS/2 header, whose palette entries are three bytes each.
Edge CoreHeaderPalette() {
    QByteArray palette;
    for (int i = 0; i < 256; ++i) {
        const QRgb color = ColorOf(i);
        for (const int channel : {qBlue(color), qGreen(color), qRed(color)})
            palette.append(char(channel));
    }
    QByteArray pixels;
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; ++x)
            pixels += char(IndexAt(x, y));
    }
    return {BmpFile({.headerBytes = 12, .palette = palette, .pixels = pixels}), ExpectedPicture()};
}

// A V4 header holds its masks itself; these put red in the lowest byte, blue in the third.
Edge V4Bitfields() {
    QImage expected(kSide, kSide, QImage::Format_RGB32);
    QByteArray pixels;
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; ++x) {
            const QRgb color = qRgb(x, y, (x + y) / 2);
            expected.setPixel(x, y, color);
            for (const int channel : {qRed(color), qGreen(color), qBlue(color), 0})
                pixels.append(char(channel));
        }
    }
    return {BmpFile({.headerBytes = 108,
                     .bitCount = 32,
                     .compression = kBitfields,
                     .masks = {0x000000ff, 0x0000ff00, 0x00ff0000, 0},
                     .pixels = pixels}),
            expected};
}

// 2000 x 2000 pixels take 15.3 MiB as 32-bit pixels, just below the bound.
Edge LargeBelowTheBound() {
    constexpr int side = 2000;
    QImage expected(side, side, QImage::Format_RGB32);
    QByteArray pixels;
    pixels.reserve(3 * side * side);
    for (int y = side - 1; y >= 0; --y) {
        for (int x = 0; x < side; ++x) {
            const QRgb color = qRgb(x & 255, y & 255, (x / 256) << 4 | y / 256);
            expected.setPixel(x, y, color);
            for (const int channel : {qBlue(color), qGreen(color), qRed(color)})
                pixels.append(char(channel));
        }
    }
    return {BmpFile({.width = side, .height = side, .bitCount = 24, .pixels = pixels}), expected};
}

// Made by each test, not at start: the largest is 12 MB.
struct EdgeCase {
    const char* name;
    Edge (*make)();
};

class EdgePictureTest : public AppDirTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgePictureTest, LoadsPixelForPixel) {
    const Edge edge = GetParam().make();
    WriteFile(FilePath("edge.bmp"), edge.bytes);
    const std::int32_t bitmap = platform::LoadImageA(0, Path("edge.bmp"), platform::IMAGE_BITMAP, 0,
                                                     0, platform::LR_LOADFROMFILE);
    ASSERT_GT(bitmap, 0);
    const std::int32_t dc = platform::CreateCompatibleDC(0);
    platform::SelectObject(dc, bitmap);

    const QImage shown = ReadBack(dc, edge.expected.size());

    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            wrong += (shown.pixel(x, y) & RGB_MASK) != (edge.expected.pixel(x, y) & RGB_MASK);
    }
    EXPECT_EQ(wrong, 0);
    platform::DeleteDC(dc);
    platform::DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Bmp, EdgePictureTest,
                         ::testing::Values(EdgeCase{"CoreHeaderPalette", CoreHeaderPalette},
                                           EdgeCase{"V4Bitfields", V4Bitfields},
                                           EdgeCase{"LargeBelowTheBound", LargeBelowTheBound}),
                         [](const auto& info) { return info.param.name; });

// glibc fills every new block with the complement of its perturb byte, here 0x0e or 0x0d: two
// palette indexes that even a 16-colour picture has, so a pixel left unset shows in two
// colours. The mmap threshold is raised too, so that large blocks take the path small ones do.
const std::vector<std::string> kHeapPatterns[] = {
    {"GLIBC_TUNABLES=glibc.malloc.perturb=241:glibc.malloc.mmap_threshold=33554432"},
    {"GLIBC_TUNABLES=glibc.malloc.perturb=242:glibc.malloc.mmap_threshold=33554432"},
};

// AddressSanitizer's allocator ignores glibc's tunables and fills with its own byte.
std::vector<std::string> WithAsanFill(std::vector<std::string> env, int fill) {
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    env.push_back("ASAN_OPTIONS=" + options.toStdString() + (options.isEmpty() ? "" : ":") +
                  "max_malloc_fill_size=1073741824:malloc_fill_byte=" + std::to_string(fill));
    return env;
}

TEST_F(AcceptedPictureTest, EveryOneDecodesAlikeWhateverTheHeapHeld) {
    std::vector<std::string> files;
    const auto add = [&](const QString& name, const QByteArray& bytes) {
        WriteFile(FilePath(name), bytes);
        files.push_back(Path(name));
    };
    for (const Hostile& file : HostileTable())
        add(QString::fromStdString(file.name) + ".bmp", file.bytes);
    add("rle8.bmp", CompleteRle(8));
    add("rle4.bmp", CompleteRle(4));
    WriteBmp(FilePath("pieces24.bmp"), NinePiecePicture());
    files.push_back(Path("pieces24.bmp"));
    const QString seeds = FilePath("seeds");
    const ChildRun made = RunChild(PLAQUOR_MAKE_SEEDS, {seeds.toStdString()}, Path(""));
    ASSERT_EQ(made.status, 0);
    for (const QString& seed : QDir(seeds + "/picture").entryList(QDir::Files))
        files.push_back((seeds + "/picture/" + seed).toStdString());

    std::vector<std::string> args{"--pixels"};
    args.insert(args.end(), files.begin(), files.end());
    const ChildRun first =
        RunChild(PLAQUOR_GAME_PROBE, args, Path(""), WithAsanFill(kHeapPatterns[0], 0x0e));
    const ChildRun second =
        RunChild(PLAQUOR_GAME_PROBE, args, Path(""), WithAsanFill(kHeapPatterns[1], 0x0d));
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    const QList<QByteArray> hashes = first.out.split('\n');
    const QList<QByteArray> again = second.out.split('\n');
    ASSERT_EQ(hashes.size(), static_cast<qsizetype>(files.size()) + 1);
    ASSERT_EQ(again.size(), hashes.size());
    std::set<std::string> accepted;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(hashes[i].toStdString(), again[i].toStdString());
        if (hashes[i] != "refused")
            accepted.insert(QFileInfo(QString::fromStdString(files[i])).fileName().toStdString());
    }
    // So that the property is not met by refusing everything.
    for (const char* name : {"rle8.bmp", "rle4.bmp", "pieces24.bmp"})
        EXPECT_TRUE(accepted.contains(name)) << name;
}

// A complete run-length stream of one colour for a picture of the given size.
QByteArray FlatRle(int width, int height) {
    QByteArray row;
    for (int x = 0; x < width; x += 255)
        row += QByteArray(1, char(std::min(255, width - x))) + QByteArray(1, '\x01');
    QByteArray stream;
    for (int y = 0; y < height; ++y)
        stream += row + QByteArray("\x00\x00", 2);
    return stream;
}

// Files whose headers claim pictures of hundreds of megabytes: some with no more than a few
// runs, others with complete streams of a few hundred kilobytes.
std::vector<Hostile> SizeBombs() {
    const QByteArray runs = QByteArray(56, '\x01') + QByteArray("\x00\x01", 2);
    const auto rle = [](int bits, int width, int height, const QByteArray& stream) {
        return BmpFile({.width = width,
                        .height = height,
                        .bitCount = std::uint16_t(bits),
                        .compression = bits == 8 ? kRle8 : kRle4,
                        .colorsUsed = 2,
                        .palette = Palette(2),
                        .pixels = stream});
    };
    return {
        {"Rle8", rle(8, 5789, 5789, runs)},
        {"Rle4", rle(4, 5789, 5789, runs)},
        {"Rle8Complete", rle(8, 5789, 5789, FlatRle(5789, 5789))},
        {"Rle4Complete", rle(4, 5789, 5789, FlatRle(5789, 5789))},
        {"Rle8CompleteTopDown", rle(8, 5789, -5789, FlatRle(5789, 5789))},
        {"Rle8CompleteWide", rle(8, 16384, 2048, FlatRle(16384, 2048))},
        {"Mono", BmpFile({.width = 16384,
                          .height = 16384,
                          .bitCount = 1,
                          .colorsUsed = 2,
                          .palette = Palette(2),
                          .pixels = QByteArray(64, '\x5a')})},
    };
}

// The median peak resident memory of three starts of the game with picture as puzzle.bmp.
long PeakKiB(const QString& folder, const QByteArray& picture, QByteArray* out) {
    WriteFile(folder + "/puzzle.bmp", picture);
    std::vector<long> peaks;
    for (int run = 0; run < 3; ++run) {
        const ChildRun child =
            RunChild((folder + "/plaquor").toStdString(), {}, folder.toStdString());
        *out = child.out;
        peaks.push_back(child.status < 0 ? 0 : child.peakKiB);
    }
    std::sort(peaks.begin(), peaks.end());
    return peaks[1];
}

TEST(SizeBombTest, AStartOnAnyNeedsNoMoreMemoryThanANormalStart) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(PLAQUOR_GAME_PROBE, folder.filePath("plaquor")));
    QFile defaultPicture(PLAQUOR_DEFAULT_PICTURE);
    ASSERT_TRUE(defaultPicture.open(QIODevice::ReadOnly));
    QByteArray out;
    const long normal = PeakKiB(folder.path(), defaultPicture.readAll(), &out);
    ASSERT_TRUE(out.isEmpty()) << out.toStdString();
    ASSERT_GT(normal, 0);
    std::cout << "normal start: " << normal << " KiB\n";
    for (const Hostile& bomb : SizeBombs()) {
        SCOPED_TRACE(bomb.name);
        const long peak = PeakKiB(folder.path(), bomb.bytes, &out);
        std::cout << bomb.name << " (" << bomb.bytes.size() << " bytes): " << peak << " KiB, "
                  << double(peak) / normal << " x\n";
        EXPECT_EQ(out.toStdString(), "Error while loading bitmap. Quitting...\n");
        EXPECT_LE(peak, normal * 6 / 5);
    }
}

TEST(BmpBoundTest, AHeaderBeyondTheBoundIsRefusedBeforeAnyPixelIsRead) {
    // 16 MiB of 32-bit pixels: 4194304 pixels at most.
    const struct {
        std::int32_t width, height;
        std::uint16_t bitCount;
        std::uint32_t compression = 0;
        std::int64_t fileBytes; // 0: refused
    } cases[] = {
        {.width = 2048, .height = 2048, .bitCount = 24, .fileBytes = 54 + 2048 * 6144},
        {.width = 2048, .height = -2048, .bitCount = 32, .fileBytes = 54 + 2048 * 8192},
        {.width = 1, .height = 4194304, .bitCount = 24, .fileBytes = 54 + 4194304 * 4},
        {.width = 2049, .height = 2048, .bitCount = 24, .fileBytes = 0},
        {.width = 1, .height = 4194305, .bitCount = 1, .fileBytes = 0},
        {.width = 2048,
         .height = 2048,
         .bitCount = 8,
         .compression = kRle8,
         .fileBytes = 62 + 2048 * (2 * 2048 + 2) + 2},
        {.width = 5789, .height = 5789, .bitCount = 8, .compression = kRle8, .fileBytes = 0},
        {.width = 16384, .height = 2048, .bitCount = 4, .compression = kRle4, .fileBytes = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const QByteArray header = BmpFile({.width = c.width,
                                           .height = c.height,
                                           .bitCount = c.bitCount,
                                           .compression = c.compression,
                                           .colorsUsed = c.bitCount <= 8 ? 2u : 0u,
                                           .palette = c.bitCount <= 8 ? Palette(2) : QByteArray()});
        EXPECT_EQ(platform::BmpFileBytes(
                      std::span(reinterpret_cast<const std::uint8_t*>(header.constData()),
                                static_cast<std::size_t>(header.size()))),
                  c.fileBytes);
    }
}

} // namespace
