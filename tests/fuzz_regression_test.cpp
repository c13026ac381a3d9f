// Inputs on which the fuzz targets found the game at fault, kept as ordinary tests. They fail
// through the sanitizers, which the sanitizer build runs them under.
#include "app/game.h"
#include "picture/picture.h"
#include "platform/gdi.h"
#include "platform/toolkit.h"
#include "support/testkit.h"

#include <QFile>
#include <cstdint>
#include <limits>

namespace {

// A file header and 40-byte info header for an uncompressed picture, then a few pixel bytes.
QByteArray ShortBmp(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
    QByteArray bytes("BM");
    AppendLittleEndian<std::uint32_t>(bytes, 62);
    AppendLittleEndian<std::uint32_t>(bytes, 0);
    AppendLittleEndian<std::uint32_t>(bytes, 54);
    AppendLittleEndian<std::uint32_t>(bytes, 40);
    AppendLittleEndian<std::int32_t>(bytes, width);
    AppendLittleEndian<std::int32_t>(bytes, height);
    AppendLittleEndian<std::uint16_t>(bytes, 1);
    AppendLittleEndian<std::uint16_t>(bytes, bitCount);
    bytes.append(24, '\0');
    bytes.append(8, '\x7f');
    return bytes;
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
