/*
 * Checks GDI-style bitmap loading, blitting, stretching and handle bookkeeping against pixels and
 * return values worked out independently with QImage. Most tests write a generated image as a BMP,
 * load it into a memory context, run the call under test and read the context back for comparison.
 * Handles are plain integers, with 0 standing for failure or for no object. The count of live
 * objects is shared by all the calls, so most tests release what they made and end by expecting it
 * to be back at 0. Surfaces take part as drawing targets through a handle of their own, outside
 * that count.
 */
#include "platform/gdi.h"
#include "platform/qt/surface.h"
#include "support/testkit.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <sys/stat.h>

using namespace platform;

namespace {

// Used by the loads that should succeed; leaving out LR_LOADFROMFILE is tested below as a refusal.
constexpr std::uint32_t kLoad = LR_CREATEDIBSECTION | LR_LOADFROMFILE;

class GdiTest : public AppDirTest {
protected:
    // A context and the bitmap selected into it. The caller owns both handles and passes them to
    // Release once.
    struct Picture {
        std::int32_t dc;
        std::int32_t bitmap;
    };

    // Writes image as a BMP file and loads it into a new memory context.
    Picture Load(const QImage& image, const QString& name = "picture.bmp") {
        WriteBmp(FilePath(name), image);
        // 0 asks for a context without naming another one to be compatible with.
        const std::int32_t dc = CreateCompatibleDC(0);
        const std::int32_t bitmap = LoadImageA(0, Path(name), IMAGE_BITMAP, 0, 0, kLoad);
        EXPECT_GT(dc, 0);
        EXPECT_GT(bitmap, 0);
        // SelectObject returns the bitmap that was selected before, and a new context has none,
        // hence 0.
        EXPECT_EQ(SelectObject(dc, bitmap), 0);
        return {dc, bitmap};
    }

    // The context has to go first: DeleteObject returns 0 for a bitmap that is still selected, and
    // deleting the context is what frees it.
    static void Release(const Picture& picture) {
        EXPECT_EQ(DeleteDC(picture.dc), 1);
        EXPECT_EQ(DeleteObject(picture.bitmap), 1);
    }
};

TEST_F(GdiTest, LoadsBmpFilesAtTheirOwnSize) {
    // Odd widths matter because BMP rows are padded to a multiple of four bytes: five pixels of
    // one byte each would take eight.
    QImage indexed = Gradient(5, 3).convertToFormat(QImage::Format_Indexed8);
    const struct {
        const char* name;
        QImage image;
    } cases[] = {{.name = "true colour", .image = Gradient(7, 4)},
                 {.name = "indexed", .image = indexed},
                 {.name = "one pixel", .image = Gradient(1, 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Load(c.image);
        BITMAP info{};
        // On success the return value is the number of bytes filled in, here the whole structure.
        EXPECT_EQ(GetObjectA(picture.bitmap, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, c.image.width());
        EXPECT_EQ(info.bmHeight, c.image.height());
        // QImage comparison also takes the format into account, so the expected image, palette or
        // not, is first converted to RGB32.
        EXPECT_EQ(ReadBack(picture.dc, c.image.size()),
                  c.image.convertToFormat(QImage::Format_RGB32));
        Release(picture);
    }
    EXPECT_EQ(LiveGdiObjects(), 0);
}

// A BMP whose size was checked and is then loaded for good is decoded once; other bytes, and a
// picture that was selected and could have been drawn into, are decoded afresh.
TEST_F(GdiTest, BytesLoadedAgainAfterACheckAreDecodedOnce) {
    // Same size as first but different pixels, so a decoded picture reused on the strength of its
    // size alone would show up in the comparison.
    QImage other = Gradient(6, 4);
    other.invertPixels();
    WriteBmp(FilePath("first.bmp"), Gradient(6, 4));
    WriteBmp(FilePath("second.bmp"), other);
    const QByteArray first = ReadFile(FilePath("first.bmp"));
    const QByteArray second = ReadFile(FilePath("second.bmp"));
    // The span only points into the byte array, which must outlive the call that uses it.
    const auto bytes = [](const QByteArray& b) {
        return std::span(reinterpret_cast<const std::uint8_t*>(b.constData()), b.size());
    };
    // Selecting the bitmap makes it a possible drawing target, so its pixels can no longer stand
    // for the bytes in a later load.
    const auto loadAndRead = [&](const QByteArray& b) {
        const std::int32_t dc = CreateCompatibleDC(0);
        const std::int32_t bitmap = LoadBitmapFromMemory(bytes(b));
        EXPECT_GT(bitmap, 0);
        SelectObject(dc, bitmap);
        const QImage read = ReadBack(dc, {6, 4});
        Release({dc, bitmap});
        return read;
    };
    // Loads, reads the size and deletes without ever selecting. The pixels cannot have been drawn
    // on, which is why the next load of the same bytes may reuse them.
    const auto check = [&](const QByteArray& b) {
        const std::int32_t bitmap = LoadBitmapFromMemory(bytes(b));
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 6);
        EXPECT_EQ(DeleteObject(bitmap), 1);
    };
    const struct {
        const char* name;
        std::function<void()> before; // what runs before the load of first
        // In the last case, checking first decodes once, loading second makes two, and the final
        // load of first makes three: the load in between has displaced the checked picture.
        int decoded;                  // by the check and the load together
    } cases[] = {
        {.name = "checked", .before = [&] { check(first); }, .decoded = 1},
        {.name = "other bytes checked", .before = [&] { check(second); }, .decoded = 2},
        {.name = "selected before", .before = [&] { loadAndRead(first); }, .decoded = 2},
        {.name = "another load between",
         .before =
             [&] {
                 check(first);
                 loadAndRead(second);
             },
         .decoded = 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // DecodedBmps is a running total, so only the difference belongs to this case. The
        // preceding case ended by loading first and selecting it, which leaves no reusable copy of
        // it behind.
        const int decoded = DecodedBmps();
        c.before();
        EXPECT_EQ(loadAndRead(first), Gradient(6, 4).convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(DecodedBmps() - decoded, c.decoded);
    }
    EXPECT_EQ(LiveGdiObjects(), 0);
}

// Asks for the first 12 bytes of the structure, which hold type, width and height at four bytes
// each. Whatever lies beyond the requested size must stay as the caller left it.
TEST_F(GdiTest, GetObjectFillsNoMoreThanAsked) {
    const Picture picture = Load(Gradient(6, 2));
    BITMAP info{};
    // An impossible height, so that the 2 expected below can only come from the call.
    info.bmHeight = -7;
    EXPECT_EQ(GetObjectA(picture.bitmap, 12, &info), 12);
    EXPECT_EQ(info.bmWidth, 6);
    EXPECT_EQ(info.bmHeight, 2);
    // This field lies past byte 12 and keeps its initial zero.
    EXPECT_EQ(info.bmBitsPixel, 0);
    // A null buffer, a size of zero and a handle that is not a bitmap each give 0.
    EXPECT_EQ(GetObjectA(picture.bitmap, 24, nullptr), 0);
    EXPECT_EQ(GetObjectA(picture.bitmap, 0, &info), 0);
    EXPECT_EQ(GetObjectA(picture.dc, 24, &info), 0);
    Release(picture);
}

TEST_F(GdiTest, RefusesWhatIsNotACompleteBmpFile) {
    const QString bmp = FilePath("whole.bmp");
    WriteBmp(bmp, Gradient(9, 9));
    // A complete file from which the truncated cases are cut. The two BMP headers take 14 + 40 =
    // 54 bytes, so the first 54 hold no pixels. At three bytes a pixel, nine pixels take 27 bytes,
    // padded to 28, so dropping five bytes reaches past the padding into pixel data.
    const QByteArray bytes = ReadFile(bmp);
    ASSERT_FALSE(bytes.isEmpty());
    const struct {
        const char* name;
        // Puts something at the given path, or nothing for the missing file. The PNG is a valid
        // image under a .bmp name, so the contents have to decide. The fifo has no writer, and a
        // plain blocking open for reading would hang the test.
        std::function<void(const QString&)> make;
    } cases[] = {
        {.name = "missing", .make = [](const QString&) {}},
        {.name = "directory", .make = [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }},
        {.name = "empty", .make = [](const QString& path) { WriteFile(path, {}); }},
        {.name = "header only",
         .make = [&](const QString& path) { WriteFile(path, bytes.left(54)); }},
        {.name = "last row short",
         .make = [&](const QString& path) { WriteFile(path, bytes.chopped(5)); }},
        {.name = "png",
         .make = [](const QString& path) { ASSERT_TRUE(Gradient(4, 4).save(path, "png")); }},
        {.name = "fifo",
         .make = [](const QString& path) { ASSERT_EQ(mkfifo(QFile::encodeName(path), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString(c.name) + ".bmp";
        // A failed ASSERT inside make returns from make only; the load below still runs.
        c.make(FilePath(name));
        EXPECT_EQ(LoadImageA(0, Path(name), IMAGE_BITMAP, 0, 0, kLoad), 0);
    }
    EXPECT_EQ(LiveGdiObjects(), 0);
}

// Each call differs in one argument from a load that works. Even 3, the true width and height of
// the picture, is refused: the size arguments have to be 0.
TEST_F(GdiTest, LoadsOnlyBitmapsFromFilesAtTheirOwnSize) {
    WriteBmp(FilePath("picture.bmp"), Gradient(3, 3));
    const std::string path = Path("picture.bmp");
    EXPECT_EQ(LoadImageA(0, path, IMAGE_BITMAP + 1, 0, 0, kLoad), 0);
    EXPECT_EQ(LoadImageA(0, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), 0);
    EXPECT_EQ(LoadImageA(0, path, IMAGE_BITMAP, 3, 0, kLoad), 0);
    EXPECT_EQ(LoadImageA(0, path, IMAGE_BITMAP, 0, 3, kLoad), 0);
    EXPECT_EQ(LiveGdiObjects(), 0);
}

TEST_F(GdiTest, BitBltCopiesTheSourceRectangleAndClips) {
    const QImage source = Gradient(6, 5);
    // Gives only size and format; its pixels are uninitialised and must not be read before the
    // fill below.
    const QImage target(7, 6, QImage::Format_RGB32);
    QImage background = target;
    background.fill(Qt::darkCyan);
    const struct {
        // The cases cover a full copy, an inner rectangle, targets running off each side, a source
        // origin outside the source, and an empty rectangle.
        int x, y, width, height, xSrc, ySrc;
    } cases[] = {
        {.x = 0, .y = 0, .width = 6, .height = 5, .xSrc = 0, .ySrc = 0},
        {.x = 1, .y = 2, .width = 3, .height = 2, .xSrc = 2, .ySrc = 1},
        {.x = -2, .y = 4, .width = 5, .height = 4, .xSrc = 0, .ySrc = 1},
        {.x = 5, .y = -1, .width = 4, .height = 4, .xSrc = 3, .ySrc = 2},
        {.x = 2, .y = 1, .width = 9, .height = 9, .xSrc = -3, .ySrc = -2},
        {.x = 0, .y = 0, .width = 0, .height = 0, .xSrc = 0, .ySrc = 0},
    };
    const Picture from = Load(source, "from.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height
                                        << " from " << c.xSrc << "," << c.ySrc);
        // A fresh target for each case, so that pixels from an earlier copy cannot pass for the
        // background.
        const Picture to = Load(background, "to.bmp");
        // Clipping is not a failure: the result is 1 even when the rectangle is empty.
        EXPECT_EQ(BitBlt(to.dc, c.x, c.y, c.width, c.height, from.dc, c.xSrc, c.ySrc, SRCCOPY), 1);
        const QImage result = ReadBack(to.dc, background.size());
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                // Source pixel that belongs to this target pixel. Copying to (1,2) from (2,1),
                // target (3,3) maps to source (4,2). Copying to (2,1) from (-3,-2), target (2,1)
                // maps to (-3,-2), outside the source, and the first pixel really copied is (5,3).
                const QPoint at(x - c.x + c.xSrc, y - c.y + c.ySrc);
                const bool copied =
                    QRect(c.x, c.y, c.width, c.height).contains(x, y) && source.rect().contains(at);
                // Pixels outside either rectangle keep the background; they are not blanked.
                EXPECT_EQ(result.pixel(x, y), copied ? source.pixel(at) : background.pixel(x, y))
                    << "at " << x << "," << y;
            }
        }
        Release(to);
    }
    Release(from);
    EXPECT_EQ(LiveGdiObjects(), 0);
}

TEST_F(GdiTest, StretchBltScalesBlocksIntoPlace) {
    const struct {
        int block, xSrc, widthSrc, width, height;
    } cases[] = {
        {.block = 80, .xSrc = 0, .widthSrc = 240, .width = 76, .height = 76},
        {.block = 8, .xSrc = 0, .widthSrc = 24, .width = 12, .height = 12},
        {.block = 8, .xSrc = 0, .widthSrc = 24, .width = 60, .height = 45},
        {.block = 8, .xSrc = 8, .widthSrc = 16, .width = 20, .height = 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.block << " " << c.xSrc << "+" << c.widthSrc << " to "
                                        << c.width << "x" << c.height);
        const QImage source = Blocks(c.block);
        const Picture from = Load(source);
        Surface surface([](const QRect&) {});
        // One pixel larger on each side than the stretched picture, which is placed at (1,1), so
        // that drawing outside the rectangle would damage a visible border.
        surface.resize({c.width + 2, c.height + 2});
        surface.clear();
        EXPECT_EQ(StretchBlt(surface.hDC(), 1, 1, c.width, c.height, from.dc, c.xSrc, 0, c.widthSrc,
                             source.height(), SRCCOPY),
                  1);
        const QImage& result = surface.image();
        // Source pixels per target pixel: 240 to 76 gives about 3.16, 24 to 60 gives 0.4.
        const double sx = double(c.widthSrc) / c.width;
        const double sy = double(source.height()) / c.height;
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                const QRgb pixel = result.pixel(x, y);
                if (!QRect(1, 1, c.width, c.height).contains(x, y)) {
                    EXPECT_EQ(pixel, surface.backColor().rgb()) << "at " << x << "," << y;
                    continue;
                }
                // The source span that this pixel draws on, widened by one pixel for filtering.
                const int left = std::max(int((x - 1) * sx) + c.xSrc - 1, c.xSrc);
                // The picture starts at column 1, so column x covers the source from (x - 1) * sx
                // to x * sx. With 24 to 12, sx is 2 and x = 4 gives 5 to 9, across the block edge
                // at 8. The limits keep the span inside the source rectangle, so a neighbouring
                // block left out of the stretch may not bleed in.
                const int right = std::min(int(x * sx) + c.xSrc + 1, c.xSrc + c.widthSrc - 1);
                const int top = std::max(int((y - 1) * sy) - 1, 0);
                const int bottom = std::min(int(y * sy) + 1, source.height() - 1);
                // Start at opposite extremes so that the first corner sets both. Corners are
                // enough while the span is narrower than a block, since it then touches at most
                // two blocks in each direction.
                int low[3] = {255, 255, 255};
                int high[3] = {0, 0, 0};
                for (const QPoint corner : {QPoint(left, top), QPoint(right, top),
                                            QPoint(left, bottom), QPoint(right, bottom)}) {
                    const QColor color(source.pixel(corner));
                    const int channels[3] = {color.red(), color.green(), color.blue()};
                    for (int i = 0; i < 3; ++i) {
                        low[i] = std::min(low[i], channels[i]);
                        high[i] = std::max(high[i], channels[i]);
                    }
                }
                const QColor color(pixel);
                const int channels[3] = {color.red(), color.green(), color.blue()};
                for (int i = 0; i < 3; ++i) {
                    // Inside a block the colour is exact; across an edge it lies in between.
                    const int slack = low[i] == high[i] ? 0 : 1;
                    EXPECT_GE(channels[i], low[i] - slack) << "at " << x << "," << y;
                    EXPECT_LE(channels[i], high[i] + slack) << "at " << x << "," << y;
                }
            }
        }
        Release(from);
    }
    EXPECT_EQ(LiveGdiObjects(), 0);
}

// Black and white columns alternate, so at half size each target pixel covers one of each and
// should come out near 127.5. Picking a single source pixel would give 0 or 255, far outside the
// tolerance of 16.
TEST_F(GdiTest, StretchBltAveragesOnReduction) {
    QImage stripes(16, 4, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    const Picture from = Load(stripes);
    // The initial contents do not matter, because the stretch covers all 8 by 2 pixels.
    const Picture to = Load(QImage(stripes.size() / 2, QImage::Format_RGB32), "to.bmp");
    EXPECT_EQ(StretchBlt(to.dc, 0, 0, 8, 2, from.dc, 0, 0, 16, 4, SRCCOPY), 1);
    const QImage result = ReadBack(to.dc, stripes.size() / 2);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            EXPECT_NEAR(qGray(result.pixel(x, y)), 128, 16) << "at " << x << "," << y;
        }
    }
    Release(to);
    Release(from);
}

TEST_F(GdiTest, HandlesAreCountedAndReleasedOnce) {
    const Picture picture = Load(Gradient(2, 2));
    const std::int32_t other = CreateCompatibleDC(picture.dc);
    EXPECT_GT(other, 0);
    EXPECT_NE(other, picture.dc);
    EXPECT_NE(other, picture.bitmap);
    // Two contexts and one bitmap.
    EXPECT_EQ(LiveGdiObjects(), 3);
    EXPECT_EQ(SelectObject(other, picture.bitmap), 0) << "already selected elsewhere";
    // Selecting the bitmap again where it already is succeeds and returns the bitmap itself as the
    // previous one.
    EXPECT_EQ(SelectObject(picture.dc, picture.bitmap), picture.bitmap);
    EXPECT_EQ(DeleteObject(picture.bitmap), 0) << "still selected";
    EXPECT_EQ(DeleteDC(picture.dc), 1);
    // Deleting the first context has freed the bitmap, so 0 here is the empty previous selection
    // rather than a refusal.
    EXPECT_EQ(SelectObject(other, picture.bitmap), 0);
    EXPECT_EQ(DeleteDC(other), 1);
    EXPECT_EQ(DeleteObject(picture.bitmap), 1);
    EXPECT_EQ(LiveGdiObjects(), 0);
    // Handles already deleted are turned away, and the count must not drop below zero.
    EXPECT_EQ(DeleteDC(picture.dc), 0);
    EXPECT_EQ(DeleteObject(picture.bitmap), 0);
    EXPECT_EQ(LiveGdiObjects(), 0);
}

TEST_F(GdiTest, BogusHandlesFailEveryCall) {
    const Picture live = Load(Gradient(3, 3), "live.bmp");
    const Picture gone = Load(Gradient(3, 3), "gone.bmp");
    Release(gone);
    // A valid context without a bitmap, used below as a source and target that has no pixels.
    const std::int32_t empty = CreateCompatibleDC(0);
    // The temporary surface is destroyed at the end of this statement, so the handle is stale from
    // then on.
    const std::int32_t surfaceHandle = Surface([](const QRect&) {}).hDC();
    // The live context, its bitmap and the empty context; the surface was never counted.
    ASSERT_EQ(LiveGdiObjects(), 3);
    BITMAP info{};
    // Relies on handle numbers not being handed out again straight away: empty was created after
    // gone was released, and sharing a number would make a stale handle valid.
    for (const std::int32_t bogus : {0, -1, 12345, gone.dc, gone.bitmap, surfaceHandle}) {
        SCOPED_TRACE(bogus);
        // 0 is a legitimate argument here and would create a context that upsets the count.
        if (bogus != 0) {
            EXPECT_EQ(CreateCompatibleDC(bogus), 0);
        }
        EXPECT_EQ(SelectObject(bogus, live.bitmap), 0);
        EXPECT_EQ(SelectObject(empty, bogus), 0);
        EXPECT_EQ(GetObjectA(bogus, sizeof info, &info), 0);
        EXPECT_EQ(DeleteDC(bogus), 0);
        EXPECT_EQ(DeleteObject(bogus), 0);
        EXPECT_EQ(BitBlt(bogus, 0, 0, 1, 1, live.dc, 0, 0, SRCCOPY), 0);
        EXPECT_EQ(BitBlt(live.dc, 0, 0, 1, 1, bogus, 0, 0, SRCCOPY), 0);
        EXPECT_EQ(StretchBlt(bogus, 0, 0, 1, 1, live.dc, 0, 0, 1, 1, SRCCOPY), 0);
        EXPECT_EQ(StretchBlt(live.dc, 0, 0, 1, 1, bogus, 0, 0, 1, 1, SRCCOPY), 0);
    }
    // Wrong kinds of object, a context with nothing to draw and other raster operations.
    EXPECT_EQ(SelectObject(live.bitmap, live.bitmap), 0);
    EXPECT_EQ(SelectObject(live.dc, live.dc), 0);
    EXPECT_EQ(CreateCompatibleDC(live.bitmap), 0);
    EXPECT_EQ(DeleteDC(live.bitmap), 0);
    EXPECT_EQ(DeleteObject(live.dc), 0);
    EXPECT_EQ(BitBlt(empty, 0, 0, 1, 1, live.dc, 0, 0, SRCCOPY), 0);
    EXPECT_EQ(BitBlt(live.dc, 0, 0, 1, 1, empty, 0, 0, SRCCOPY), 0);
    EXPECT_EQ(BitBlt(live.dc, 0, 0, 1, 1, live.bitmap, 0, 0, SRCCOPY), 0);
    // The handles are good in this call and the next; the raster operation alone causes the
    // refusal.
    EXPECT_EQ(BitBlt(live.dc, 0, 0, 1, 1, live.dc, 1, 1, 0x00EE0086), 0);
    EXPECT_EQ(StretchBlt(live.dc, 0, 0, 1, 1, live.dc, 1, 1, 2, 2, 0x00EE0086), 0);
    // None of the failed calls may have created or deleted anything.
    EXPECT_EQ(LiveGdiObjects(), 3);
    EXPECT_EQ(DeleteDC(empty), 1);
    Release(live);
    EXPECT_EQ(LiveGdiObjects(), 0);
}

TEST_F(GdiTest, SurfaceIsADrawingTargetThatAsksForRepaint) {
    // Declared before the surface, whose callback refers to both variables, so that they outlive
    // it.
    int repaints = 0;
    QRect repainted;
    Surface surface([&](const QRect& area) {
        ++repaints;
        repainted = area;
    });
    EXPECT_GT(surface.hDC(), 0);
    // The surface owns its handle: it is not counted, and neither delete call accepts it.
    EXPECT_EQ(LiveGdiObjects(), 0);
    EXPECT_EQ(DeleteDC(surface.hDC()), 0);
    EXPECT_EQ(DeleteObject(surface.hDC()), 0);
    EXPECT_EQ(BitBlt(surface.hDC(), 0, 0, 1, 1, surface.hDC(), 0, 0, SRCCOPY), 1)
        << "an empty surface clips everything away";

    surface.setBackColor(Qt::red);
    surface.resize({4, 3});
    // Resizing fills new area with the back colour set beforehand.
    EXPECT_EQ(surface.image().pixel(3, 2), QColor(Qt::red).rgb());
    const QImage source = Gradient(4, 3);
    const Picture picture = Load(source);
    // Counts from here, whatever the setup above has asked for.
    repaints = 0;
    // A 4 by 3 picture placed at (1,1) on a 4 by 3 surface leaves 3 by 2 pixels visible, and that
    // is the area reported.
    EXPECT_EQ(BitBlt(surface.hDC(), 1, 1, 4, 3, picture.dc, 0, 0, SRCCOPY), 1);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(repainted, QRect(1, 1, 3, 2)) << "only the area drawn, clipped to the surface";
    EXPECT_EQ(BitBlt(surface.hDC(), 0, 0, 4, 3, picture.dc, 0, 0, SRCCOPY), 1);
    // Source and target sizes are equal, so this stretch rewrites the same pixels and the surface
    // still equals the source below.
    EXPECT_EQ(StretchBlt(surface.hDC(), 0, 0, 2, 2, picture.dc, 0, 0, 2, 2, SRCCOPY), 1);
    EXPECT_EQ(repaints, 3);
    EXPECT_EQ(repainted, QRect(0, 0, 2, 2));
    EXPECT_EQ(surface.image(), source);

    surface.setBackColor(Qt::blue);
    surface.resize({6, 2});
    // Going from 4 by 3 to 6 by 2 keeps the common 4 by 2 corner; only the new columns get the new
    // back colour.
    EXPECT_EQ(surface.image().copy(0, 0, 4, 2), source.copy(0, 0, 4, 2));
    EXPECT_EQ(surface.image().pixel(5, 1), QColor(Qt::blue).rgb());
    surface.clear();
    // Changing the colour, resizing and clearing add one repaint between them, covering the whole
    // surface.
    EXPECT_EQ(repaints, 4);
    EXPECT_EQ(repainted, surface.image().rect());
    QImage blue(6, 2, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    EXPECT_EQ(surface.image(), blue);

    // A surface handle is also accepted as the model for a new memory context.
    const std::int32_t copy = CreateCompatibleDC(surface.hDC());
    EXPECT_GT(copy, 0);
    EXPECT_EQ(BitBlt(picture.dc, 0, 0, 1, 1, surface.hDC(), 0, 0, SRCCOPY), 1);
    EXPECT_EQ(repaints, 4) << "reading from a surface does not repaint it";
    EXPECT_EQ(DeleteDC(copy), 1);
    Release(picture);
}

// A surface that keeps only what drawing has reached still shows, reads and copies as the whole
// surface: its back colour wherever nothing was drawn.
TEST_F(GdiTest, ASurfaceKeptAsDrawnActsAsAWholeOne) {
    Surface surface([](const QRect&) {}, Surface::Keep::AsDrawn);
    surface.setBackColor(Qt::red);
    surface.resize({6, 4});
    surface.clear();
    const QImage source = Gradient(2, 2);
    const Picture picture = Load(source);
    // The checks below depend on this drawing, so the test stops here if it fails.
    ASSERT_EQ(BitBlt(surface.hDC(), 1, 1, 2, 2, picture.dc, 0, 0, SRCCOPY), 1);
    // Changed after the drawing: what was cleared keeps the colour it was cleared with.
    surface.setBackColor(Qt::blue);
    // Paints the 6 by 4 surface at (1,2) into a black 8 by 6 window. That leaves a margin of two
    // rows above and one column on each side, where stray painting would show.
    const auto shown = [&surface] {
        QImage window(8, 6, QImage::Format_RGB32);
        window.fill(Qt::black);
        QPainter painter(&window);
        surface.paint(painter, {1, 2}, window.rect());
        return window;
    };
    const QImage painted = shown();
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            const QPoint at(x - 1, y - 2);
            // Black outside the surface, the picture where it was drawn, red elsewhere. Window
            // pixel (2,3) is surface (1,1) and so source (0,0); window pixel (1,2) is surface
            // (0,0) and stays red.
            const QRgb expected = !QRect(0, 0, 6, 4).contains(at)  ? QColor(Qt::black).rgb()
                                  : QRect(1, 1, 2, 2).contains(at) ? source.pixel(at - QPoint(1, 1))
                                                                   : QColor(Qt::red).rgb();
            EXPECT_EQ(painted.pixel(x, y), expected) << x << "," << y;
        }
    }
    // The image has to be complete as well, including the parts that drawing never reached.
    EXPECT_EQ(surface.image(), painted.copy(1, 2, 6, 4));

    surface.resize({7, 4});
    // This clear uses the blue set earlier and also wipes out the drawn picture, so nothing red or
    // drawn may survive in either view of the surface.
    surface.clear();
    QImage blue(7, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    EXPECT_EQ(shown().copy(1, 2, 7, 4), blue);
    EXPECT_EQ(surface.image(), blue);
    Release(picture);
}

} // namespace
