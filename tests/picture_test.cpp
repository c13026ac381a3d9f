/*
 * Checks how a tile picture is loaded into the globals PictureDC and PictureBitmap, released by
 * CleanUp, and drawn as the board and as a thumbnail. PictureTest records the number of live GDI
 * objects before a test body and expects the same number after CleanUp, so a handle left behind
 * fails the test that made it. DrawnBoardTest starts a game on a written picture first. The
 * drawing tests grab the widgets as images and count wrong pixels, against an expected board or a
 * range of colours a scaler may produce.
 */
#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "picture/picture.h"
#include "platform/flag.h"
#include "platform/form.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"
#include "support/testkit.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <functional>

using namespace platform;

namespace {

// Put into both globals before a load, so that a global the loader wrote can be told from one it
// left alone.
constexpr std::int32_t kSentinel = 4242;

// Drops the alpha byte, which a grabbed image carries and a control's BackColor does not:
// 0xff102030 becomes 0x102030.
QRgb Rgb(const QImage& image, int x, int y) {
    return image.pixel(x, y) & RGB_MASK;
}

// A failed save is recorded without stopping the caller, which then gets whatever bytes were
// written.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

class PictureTest : public AppDirTest {
protected:
    void SetUp() override {
        PictureDC = 0;
        PictureBitmap = 0;
        // The tests compare against this baseline, not zero, since a form made before SetUp may
        // already hold objects.
        liveAtStart_ = LiveGdiObjects();
    }
    void TearDown() override {
        CleanUp();
        EXPECT_EQ(LiveGdiObjects(), liveAtStart_);
    }

    int liveAtStart_ = 0;
};

TEST_F(PictureTest, LoadAcceptsOnlyPicturesOf240By240) {
    const QImage picture = NinePiecePicture();
    const QByteArray png = Encoded(picture, "PNG");
    const QByteArray bmp = Encoded(picture, "BMP");
    // Half of more than 1000 bytes is at least 500, well past the 54 bytes of the file and
    // information headers. The truncated case thus keeps its headers and lacks pixels.
    ASSERT_GT(bmp.size(), 1000);

    // WrongSize and NotLoaded both return kFalse but differ in what stays behind: a picture of the
    // wrong size remains loaded until CleanUp, while a file that cannot be loaded leaves no object
    // alive.
    enum class Outcome { Accepted, WrongSize, NotLoaded };
    const struct {
        const char* name;
        std::function<void(const QString&)> prepare;
        Outcome outcome;
    } cases[] = {
        {.name = "24-bit 240 x 240",
         .prepare = [&](const QString& p) { WriteBmp(p, picture); },
         .outcome = Outcome::Accepted},
        {.name = "8-bit 240 x 240",
         .prepare =
             [&](const QString& p) {
                 WriteBmp(p, picture.convertToFormat(QImage::Format_Indexed8));
             },
         .outcome = Outcome::Accepted},
        {.name = "240 x 239",
         .prepare = [&](const QString& p) { WriteBmp(p, picture.copy(0, 0, 240, 239)); },
         .outcome = Outcome::WrongSize},
        {.name = "239 x 240",
         .prepare = [&](const QString& p) { WriteBmp(p, picture.copy(0, 0, 239, 240)); },
         .outcome = Outcome::WrongSize},
        {.name = "480 x 240",
         .prepare = [&](const QString& p) { WriteBmp(p, picture.copy(0, 0, 480, 240)); },
         .outcome = Outcome::WrongSize},
        {.name = "missing file", .prepare = [](const QString&) {}, .outcome = Outcome::NotLoaded},
        {.name = "empty file",
         .prepare = [](const QString& p) { WriteFile(p, {}); },
         .outcome = Outcome::NotLoaded},
        {.name = "PNG named .bmp",
         .prepare = [&](const QString& p) { WriteFile(p, png); },
         .outcome = Outcome::NotLoaded},
        {.name = "truncated BMP",
         .prepare = [&](const QString& p) { WriteFile(p, bmp.left(bmp.size() / 2)); },
         .outcome = Outcome::NotLoaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name makes the file name, so no case finds another's file, and the missing
        // file really is missing.
        const QString path = FilePath(QString::fromLatin1(c.name) + ".bmp");
        // An ASSERT inside prepare leaves just that function; this wrapper ends the test as well.
        ASSERT_NO_FATAL_FAILURE(c.prepare(path));
        PictureDC = kSentinel;
        PictureBitmap = kSentinel;

        const Flag accepted = LoadTilePicture(path.toStdString());

        EXPECT_EQ(accepted, c.outcome == Outcome::Accepted ? kTrue : kFalse);
        // A failed load zeroes PictureDC but does not touch PictureBitmap, so the sentinel must
        // still be there.
        if (c.outcome == Outcome::NotLoaded) {
            EXPECT_EQ(PictureDC, 0);
            EXPECT_EQ(PictureBitmap, kSentinel);
            EXPECT_EQ(LiveGdiObjects(), liveAtStart_);
            // Removes the sentinel, which is no handle of this test, before CleanUp reads the
            // global.
            PictureBitmap = 0;
        } else {
            EXPECT_GT(PictureDC, 0);
            EXPECT_GT(PictureBitmap, 0);
            EXPECT_NE(PictureBitmap, kSentinel);
            // The two objects are the context and the bitmap selected into it.
            EXPECT_EQ(LiveGdiObjects(), liveAtStart_ + 2);
            // A bitmap still selected into its context cannot be deleted.
            EXPECT_EQ(DeleteObject(PictureBitmap), 0);
        }
        CleanUp();
        EXPECT_EQ(LiveGdiObjects(), liveAtStart_);
    }
}

TEST_F(PictureTest, FreeDcDeletesOnlyALiveContext) {
    for (const std::int32_t handle : {0, -1, INT_MIN}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(FreeDC(handle), 0);
        EXPECT_EQ(LiveGdiObjects(), liveAtStart_);
    }
    const std::int32_t dc = CreateCompatibleDC(0);
    ASSERT_GT(dc, 0);
    ASSERT_EQ(LiveGdiObjects(), liveAtStart_ + 1);
    EXPECT_NE(FreeDC(dc), 0);
    EXPECT_EQ(LiveGdiObjects(), liveAtStart_);
    EXPECT_EQ(FreeDC(dc), 0) << "a deleted context is no longer usable";
}

TEST_F(PictureTest, RepeatedLoadsAndReleasesLeakNothing) {
    WriteBmp(FilePath("good.bmp"), NinePiecePicture());
    WriteBmp(FilePath("wide.bmp"), NinePiecePicture().scaled(480, 240));
    const struct {
        std::string path;
        int objects;
    } loads[] = {{.path = Path("good.bmp"), .objects = 2},
                 {.path = Path("wide.bmp"), .objects = 2},
                 {.path = Path("missing.bmp"), .objects = 0}};
    for (int cycle = 0; cycle < 60; ++cycle) {
        // Cycles 0, 1 and 2 load the good, the wide and the missing file, then the order repeats,
        // 20 times in all. The result of the load is ignored because the object count tells the
        // cases apart.
        const auto& load = loads[cycle % 3];
        LoadTilePicture(load.path);
        ASSERT_EQ(LiveGdiObjects(), liveAtStart_ + load.objects);
        CleanUp();
        // Releasing again finds nothing left to delete.
        CleanUp();
    }
    EXPECT_EQ(LiveGdiObjects(), liveAtStart_);
}

class DrawnBoardTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture());
        Start(form_);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may index Tiles
        // from 0 to 8.
        ASSERT_FALSE(HasEnded());
        ASSERT_EQ(Tiles.size(), 9u);
    }
    // As a member it is built before SetUp takes the baseline and destroyed after TearDown, so
    // objects it holds from construction on don't upset the count.
    FrmMain form_;
};

TEST_F(DrawnBoardTest, DrawBoardShowsEveryPieceAtItsCurrentCell) {
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {.name = "entry 5 at the top-left cell",
         .arrange =
             [] {
                 std::int16_t gap = 0;
                 SetBlank(gap);
                 MoveTile(5);
                 // Confirms the premise of the case: entry 5 now sits at the cell at the origin,
                 // so drawing by index instead of by X and Y would show.
                 ASSERT_EQ(Tiles[5].X, 0);
                 ASSERT_EQ(Tiles[5].Y, 0);
             }},
        {.name = "scrambled, gap away from home",
         .arrange =
             [] {
                 std::int16_t gap = 8;
                 SetBlank(gap);
                 for (const std::int16_t k : {1, 3, 7, 2, 6})
                     MoveTile(k);
             }},
        {.name = "solved", .arrange = [] { SetSolved(); }},
    };
    const QImage picture = NinePiecePicture();
    const QRgb cover = form_.shpBlackTile.BackColor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is global, so each case starts again from an unsolved home board with the
        // cover shown; otherwise it would inherit the last arrangement.
        Solved = kFalse;
        form_.shpBlackTile.SetVisible(true);
        Tiles = HomeTiles;
        ASSERT_NO_FATAL_FAILURE(c.arrange());

        DrawBoard();
        // Lets pending paint events run before the window is grabbed.
        QApplication::processEvents();
        const QImage shown = platform::WidgetOf(form_)->grab(QRect(0, 0, 240, 240)).toImage();

        const TileRec& gap = Tiles[FindBlank()];
        // Control positions count 15 units to the pixel, so a gap at X 80 needs Left 1200.
        EXPECT_EQ(form_.shpBlackTile.Left(), static_cast<float>(gap.X * 15));
        EXPECT_EQ(form_.shpBlackTile.Top(), static_cast<float>(gap.Y * 15));
        // Solved is read after arrange and DrawBoard, so the expected board follows the state they
        // left. The nine counts, one per cell, show in a failure which cell is wrong.
        EXPECT_EQ(WrongPixelsPerCell(shown, ExpectedBoard(picture, cover, Solved)),
                  std::vector<int>(9, 0));
    }
}

// The colours a scaled pixel may blend: those of the blocks within reach of its source point.
std::pair<QRgb, QRgb> BlendRange(int x, int y, int width, int height) {
    // Gives the first and last block, 80 pixels wide, near the source point of a scaled pixel. For
    // pixel 24 of 76 the source is 24.5 * 240 / 76 = 77.4 and the reach 4.2, so 73.2 to 81.5
    // touches blocks 0 and 1. The clamp matters at the edges: pixel 75 reaches 242.6, which would
    // be block 3.
    const auto blocks = [](int at, int size) {
        const double source = (at + 0.5) * 240.0 / size;
        const double reach = 240.0 / size + 1.0;
        return std::pair{std::clamp(static_cast<int>((source - reach) / 80), 0, 2),
                         std::clamp(static_cast<int>((source + reach) / 80), 0, 2)};
    };
    const auto [col0, col1] = blocks(x, width);
    const auto [row0, row1] = blocks(y, height);
    // Starting from the opposite extremes, the first colour sets both bounds.
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int col = col0; col <= col1; ++col) {
        for (int row = row0; row <= row1; ++row) {
            // Pieces are numbered down the columns: column 1, row 2 is piece 5.
            const QRgb c = PieceColor(3 * col + row);
            const int channels[3] = {qRed(c), qGreen(c), qBlue(c)};
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], channels[i]);
                hi[i] = std::max(hi[i], channels[i]);
            }
        }
    }
    // The channels are bounded separately, so neither end need be the colour of a block.
    return {qRgb(lo[0], lo[1], lo[2]), qRgb(hi[0], hi[1], hi[2])};
}

TEST_F(PictureTest, DrawThumbnailScalesThePictureToTheBoxInnerSize) {
    WriteBmp(FilePath("blocks.bmp"), Blocks());
    ASSERT_EQ(LoadTilePicture(Path("blocks.bmp")), kTrue);
    FrmMain form;
    PictureBox& box = form.picHint;
    const QRgb back = box.BackColor();
    constexpr int kTolerance = 2;

    // The box is resized between showings and keeps what it held; only a drawing fills it.
    const struct {
        // Outer size in units of 15 to the pixel, against the inner size in pixels: 1200 is 80
        // pixels, of which 76 lie inside the border.
        float width, height;
        int pixelsWide, pixelsHigh;
    } showings[] = {
        {.width = 1200, .height = 1200, .pixelsWide = 76, .pixelsHigh = 76},
        {.width = 1800, .height = 1500, .pixelsWide = 116, .pixelsHigh = 96},
        {.width = 900, .height = 600, .pixelsWide = 56, .pixelsHigh = 36},
    };
    // A default QSize is -1 by -1, so before the first drawing all pixels count as beyond the last
    // thumbnail and must show the back colour. In the second showing that holds from column 76 or
    // row 76 on.
    QSize drawn;
    for (const auto& s : showings) {
        SCOPED_TRACE(s.pixelsWide);
        box.SetWidth(s.width);
        box.SetHeight(s.height);
        ASSERT_EQ(box.ScaleWidth(), static_cast<float>(s.pixelsWide * 15));
        ASSERT_EQ(box.ScaleHeight(), static_cast<float>(s.pixelsHigh * 15));
        // The grab includes the border, so the copy starts where the contents do.
        const QPoint inner = platform::WidgetOf(box)->contentsRect().topLeft();
        const auto shown = [&] {
            return platform::WidgetOf(box)->grab().toImage().copy(inner.x(), inner.y(),
                                                                  s.pixelsWide, s.pixelsHigh);
        };

        const QImage before = shown();
        int notBack = 0;
        for (int y = 0; y < s.pixelsHigh; ++y) {
            for (int x = 0; x < s.pixelsWide; ++x)
                notBack += (x >= drawn.width() || y >= drawn.height()) && Rgb(before, x, y) != back;
        }
        EXPECT_EQ(notBack, 0) << "pixels beyond the last thumbnail";

        DrawThumbnail(box);
        const QImage after = shown();
        drawn = QSize(s.pixelsWide, s.pixelsHigh);
        int wrong = 0;
        for (int y = 0; y < s.pixelsHigh; ++y) {
            for (int x = 0; x < s.pixelsWide; ++x) {
                const auto [lo, hi] = BlendRange(x, y, s.pixelsWide, s.pixelsHigh);
                const QRgb got = Rgb(after, x, y);
                // With one colour in reach there is nothing to blend, and the pixel must match it
                // exactly; the tolerance is for rounding in mixed pixels.
                const bool exact = lo == hi;
                const int tolerance = exact ? 0 : kTolerance;
                // The joined conditions add at most one per pixel, however many channels are off.
                wrong += qRed(got) < qRed(lo) - tolerance || qRed(got) > qRed(hi) + tolerance ||
                         qGreen(got) < qGreen(lo) - tolerance ||
                         qGreen(got) > qGreen(hi) + tolerance ||
                         qBlue(got) < qBlue(lo) - tolerance || qBlue(got) > qBlue(hi) + tolerance;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
