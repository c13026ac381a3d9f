// The check of a BMP's structure, as the Windows program makes it over the bytes it loads and
// the pictures its child hands back.
#include "platform/bmpcheck.h"
#include "wintest.h"

#include <algorithm>

using namespace platform;
using wintest::Bmp;
using wintest::Bytes;

namespace {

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
