// Inputs on which the fuzz targets found the game at fault, kept as ordinary tests. They fail
// through the sanitizers, which the sanitizer build runs them under.
#include "app/game.h"
#include "picture/picture.h"
#include "platform/flag.h"
#include "platform/gdi.h"
#include "support/testkit.h"

#include <QFile>
#include <cstdint>
#include <limits>

namespace {

// A file header and 40-byte info header for an uncompressed picture, then a few pixel bytes.
QByteArray ShortBmp(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
    return BmpFile(
        {.width = width, .height = height, .bitCount = bitCount, .pixels = QByteArray(8, '\x7f')});
}

} // namespace

class FuzzRegressionTest : public AppDirTest {};

// The pixel data such a header promises exceeds 2^63 bytes; the completeness check overflowed.
TEST_F(FuzzRegressionTest, AHeaderOfHugeSizesLoadsNothing) {
    constexpr std::int32_t huge = std::numeric_limits<std::int32_t>::max();
    for (const std::int32_t height : {huge, -huge}) {
        QFile file(FilePath("huge.bmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ShortBmp(huge, height, std::numeric_limits<std::uint16_t>::max()));
        file.close();

        EXPECT_EQ(LoadTilePicture(Path("huge.bmp")), platform::kFalse);
        CleanUp();
        EXPECT_EQ(platform::LiveGdiObjects(), 0);
    }
}
