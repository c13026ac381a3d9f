// The check of a BMP's structure, as the Windows program makes it over the bytes it loads and
// the pictures its child hands back.
#include "platform/bmpcheck.h"
#include "wintest.h"

#include <algorithm>

using namespace platform;
using wintest::Bytes;

namespace {

// A bottom-up BMP with a 40-byte information header and no palette.
Bytes Bmp(std::int32_t width, std::int32_t height, int bits) {
    const std::uint32_t rowBytes = (std::uint32_t(width) * std::uint32_t(bits) / 8 + 3) & ~3u;
    const std::uint32_t rows = std::uint32_t(height < 0 ? -height : height);
    Bytes bmp(54 + std::size_t{rowBytes} * rows, 0x7F);
    std::fill(bmp.begin(), bmp.begin() + 54, 0);
    const auto put = [&bmp](std::size_t at, std::uint32_t value, int bytes) {
        for (int n = 0; n < bytes; ++n)
            bmp[at + n] = std::uint8_t(value >> (8 * n));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, std::uint32_t(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, std::uint32_t(width), 4);
    put(22, std::uint32_t(height), 4);
    put(26, 1, 2);
    put(28, std::uint32_t(bits), 2);
    return bmp;
}

TEST(BmpCheck, ABoardPictureIsCompleteAndItsSidesAreRead) {
    const Bytes board = Bmp(240, 240, 24);
    EXPECT_EQ(BmpFileBytes(board), std::int64_t(board.size()));
    ASSERT_TRUE(IsCompleteBmp(board));
    const std::optional<BmpSides> sides = CompleteBmpSides(board);
    ASSERT_TRUE(sides);
    EXPECT_EQ(sides->width, 240);
    EXPECT_EQ(sides->rows, 240);
    const std::optional<BmpSides> topDown = CompleteBmpSides(Bmp(30, -20, 32));
    ASSERT_TRUE(topDown);
    EXPECT_EQ(topDown->width, 30);
    EXPECT_EQ(topDown->rows, 20);
}

TEST(BmpCheck, AFileShortOfItsPixelsIsNotComplete) {
    Bytes board = Bmp(240, 240, 24);
    board.pop_back();
    EXPECT_FALSE(IsCompleteBmp(board));
    EXPECT_FALSE(CompleteBmpSides(board));
}

TEST(BmpCheck, AHeaderBeyondTheBoundIsRefusedUnread) {
    // 4096 x 4096 pixels of 32 bits are 64 MiB, four times the bound.
    Bytes huge = Bmp(1, 1, 24);
    huge[18] = 0x00;
    huge[19] = 0x10;
    huge[22] = 0x00;
    huge[23] = 0x10;
    EXPECT_EQ(BmpFileBytes(huge), 0);
    EXPECT_FALSE(IsCompleteBmp(huge));
    EXPECT_EQ(BmpFileBytes(Bytes{'B', 'M'}), 0);
    EXPECT_FALSE(IsCompleteBmp(Bytes{}));
}

} // namespace
