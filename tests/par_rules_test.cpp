// The fewest slides that win a board, against the test support's own search: the rules alone,
// with no window, so that they run the same under each platform layer.
#include "board/par.h"
#include "board/tiles.h"
#include "support/board_support.h"
#include "support/solver.h"
#include "support/table_row.h"

#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace {

using ::PrintTo;

// The home layout with the two entries' cells exchanged.
std::vector<TileRec> HomeExchanging(int a, int b) {
    LayHomeBoard();
    std::swap(Tiles[a].X, Tiles[b].X);
    std::swap(Tiles[a].Y, Tiles[b].Y);
    return Tiles;
}

// Entry i stands at cells[i]; gap is the gap's entry.
std::vector<TileRec> BoardOf(const std::array<int, 9>& cells, int gap) {
    std::vector<TileRec> board(9);
    for (int i = 0; i < 9; ++i) {
        board[i] = TileRec{kCell * HomeColumn(cells[i]), kCell * HomeRow(cells[i]), kCell, kCell,
                           static_cast<std::uint8_t>(i == gap ? 0 : 1)};
    }
    return board;
}

struct ParCase {
    const char* name;
    std::function<std::vector<TileRec>()> board;
    std::optional<std::int32_t> slides; // none: no slides win it
};

const std::vector<ParCase> kParCases = {
    {.name = "Home",
     .board =
         [] {
             LayHomeBoard();
             return Tiles;
         },
     .slides = 0},
    {.name = "GapOneBelowHome", .board = [] { return HomeExchanging(0, 1); }, .slides = 1},
    {.name = "GapTwoRightOfHome",
     .board =
         [] {
             return BoardOf({6, 1, 2, 0, 4, 5, 3, 7, 8}, 0);
         },
     .slides = 2},
    {.name = "FarthestGapHomeTopLeftCorner",
     .board = [] { return FarthestBoard(0); },
     .slides = 31},
    {.name = "FarthestGapHomeLeftEdge", .board = [] { return FarthestBoard(1); }, .slides = 31},
    {.name = "FarthestGapHomeTopEdge", .board = [] { return FarthestBoard(3); }, .slides = 31},
    {.name = "FarthestGapHomeCentre", .board = [] { return FarthestBoard(4); }, .slides = 30},
    {.name = "FarthestGapHomeBottomEdge", .board = [] { return FarthestBoard(5); }, .slides = 31},
    {.name = "FarthestGapHomeBottomRightCorner",
     .board = [] { return FarthestBoard(8); },
     .slides = 31},
    {.name = "TwoPiecesExchanged", .board = [] { return HomeExchanging(1, 2); }, .slides = {}},
    // The gap's home piece in the centre and the gap at the top left, as a shuffle drawing
    // 0.45 throughout leaves it before it is made winnable.
    {.name = "GapAndCentreExchanged",
     .board =
         [] {
             return BoardOf({4, 1, 2, 3, 0, 5, 6, 7, 8}, 4);
         },
     .slides = {}},
};

class ParTableTest : public ::testing::TestWithParam<ParCase> {};

TEST_P(ParTableTest, FindsTheFewestSlidesOrThatNoneWin) {
    const std::vector<TileRec> board = GetParam().board();
    // The table itself, checked against the test support's own search.
    ASSERT_EQ(SlidesFromHome(board), GetParam().slides.value_or(-1));

    EXPECT_EQ(CountFewestSlides(board), GetParam().slides);
}

INSTANTIATE_TEST_SUITE_P(Par, ParTableTest, ::testing::ValuesIn(kParCases),
                         [](const auto& info) { return info.param.name; });

TEST(ParTest, AgreesWithTheSolverOnBoardsOfEveryKind) {
    std::mt19937 random(22);
    std::array<int, 9> cells{};
    std::iota(cells.begin(), cells.end(), 0);
    for (int round = 0; round < 40; ++round) {
        std::shuffle(cells.begin(), cells.end(), random);
        const int gap = static_cast<int>(random() % 9);
        const std::vector<TileRec> board = BoardOf(cells, gap);
        const int slides = SlidesFromHome(board);
        EXPECT_EQ(CountFewestSlides(board).value_or(-1), slides) << "round " << round;
    }
}

} // namespace
