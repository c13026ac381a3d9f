#include "board/tiles.h"
#include "platform/environment.h"
#include "platform/flag.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/solver.h"
#include "support/table_row.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <vector>

namespace {

using ::PrintTo;

struct Board {
    std::vector<TileRec> tiles;
    std::vector<TileRec> home;
};

Board Current() {
    return {Tiles, HomeTiles};
}

// Hands the shuffle the draws in turn; fails on a draw beyond them.
void Supply(std::vector<float> draws, std::size_t* used) {
    *used = 0;
    platform::SetRandomSource([draws = std::move(draws), used]() mutable {
        if (*used == draws.size()) {
            ADD_FAILURE() << "the shuffle drew more than " << draws.size() << " values";
            return 0.0f;
        }
        return draws[(*used)++];
    });
}

class BoardTest : public ::testing::Test {};

TEST_F(BoardTest, InitBoardBuildsNineEntriesAfreshAroundTheHomeLayout) {
    std::mt19937 generator(7);
    platform::SetRandomSource(
        [&generator] { return static_cast<float>(generator() >> 8) / 16777216.0f; });
    Tiles.assign(12, TileRec{1, 2, 3, 4, 0});
    InitBoard();
    EXPECT_TRUE(InvariantsHold());

    Tiles.clear();
    HomeTiles.clear();
    InitBoard();
    EXPECT_TRUE(InvariantsHold());
}

TEST_F(BoardTest, FindBlankFindsTheGapOrFallsBackToZero) {
    LayHomeBoard();
    EXPECT_EQ(FindBlank(), 0);
    for (std::int16_t n = 1; n < 9; ++n) {
        std::int16_t gap = n;
        SetBlank(gap);
        EXPECT_EQ(FindBlank(), n);
    }
    Tiles[FindBlank()].Number = 9;
    EXPECT_EQ(FindBlank(), 0);
}

TEST_F(BoardTest, MoveTileOfTheGapItselfChangesNothing) {
    LayHomeBoard();
    const std::int16_t piece = 3;
    MoveTile(piece);
    const Board before = Current();
    const std::int16_t gap = FindBlank();
    ASSERT_EQ(gap, 0);
    MoveTile(gap);
    EXPECT_TRUE(SameBoard(Tiles, before.tiles));
    EXPECT_TRUE(SameBoard(HomeTiles, before.home));
}

TEST_F(BoardTest, MoveTileExchangesWithAPieceTwoCellsAway) {
    LayHomeBoard();
    const Board before = Current();
    const std::int16_t piece = 6; // two columns right of the gap
    MoveTile(piece);
    for (int i = 0; i < 9; ++i) {
        const int from = i == 0 ? 6 : i == 6 ? 0 : i;
        EXPECT_EQ(Tiles[i].X, before.tiles[from].X) << i;
        EXPECT_EQ(Tiles[i].Y, before.tiles[from].Y) << i;
        EXPECT_EQ(Tiles[i].Number, before.tiles[i].Number) << i;
    }
    EXPECT_TRUE(SameBoard(HomeTiles, before.home));
    EXPECT_TRUE(InvariantsHold());
}

TEST_F(BoardTest, SetBlankClampsNineToEightAndWritesItBack) {
    LayHomeBoard();
    const Board before = Current();
    std::int16_t m = 9;
    SetBlank(m);
    EXPECT_EQ(m, 8);
    EXPECT_EQ(FindBlank(), 8);
    EXPECT_EQ(Tiles[0].Number, before.tiles[8].Number);
    EXPECT_EQ(HomeTiles[0].Number, before.tiles[8].Number);
    EXPECT_EQ(HomeTiles[8].Number, 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(Tiles[i].X, before.tiles[i].X);
        EXPECT_EQ(Tiles[i].Y, before.tiles[i].Y);
    }
    EXPECT_TRUE(InvariantsHold());
}

TEST_F(BoardTest, SetBlankOfTheCurrentGapChangesNothing) {
    LayHomeBoard();
    const std::int16_t piece = 4;
    MoveTile(piece);
    std::int16_t m = 5;
    SetBlank(m);
    const Board before = Current();
    std::int16_t gap = FindBlank();
    SetBlank(gap);
    EXPECT_EQ(gap, 5);
    EXPECT_TRUE(SameBoard(Tiles, before.tiles));
    EXPECT_TRUE(SameBoard(HomeTiles, before.home));
}

TEST_F(BoardTest, LongRandomSequencesOfSlidesAndGapChangesKeepTheInvariants) {
    std::mt19937 generator(2024);
    std::uniform_int_distribution<int> index(0, 8);
    LayHomeBoard();
    for (int step = 0; step < 20000; ++step) {
        const std::int16_t k = static_cast<std::int16_t>(index(generator));
        MoveTile(k);
        ASSERT_TRUE(InvariantsHold()) << "after MoveTile(" << k << ") at step " << step;
        std::int16_t m = static_cast<std::int16_t>(index(generator));
        SetBlank(m);
        ASSERT_TRUE(InvariantsHold()) << "after SetBlank at step " << step;
    }
}

TEST_F(BoardTest, IsSolvedExactlyWhenEveryEntryIsHome) {
    LayHomeBoard();
    EXPECT_EQ(IsSolved(), platform::kTrue);
    const std::int16_t piece = 3;
    MoveTile(piece);
    EXPECT_EQ(IsSolved(), platform::kFalse);
    MoveTile(piece);
    EXPECT_EQ(IsSolved(), platform::kTrue);
    std::int16_t gap = 7;
    SetBlank(gap);
    EXPECT_EQ(IsSolved(), platform::kTrue);
}

// Eleven passes of two draws each: k = floor(8 r + 1) exchanges entry k with the gap, then
// m = floor(9 r) becomes the gap. A board that slides cannot bring home has two ordinary pieces
// exchanged, the first two entries that are not the gap; one left at home gets one slide.
struct ShuffleCase {
    const char* name;
    std::vector<float> draws;
    std::array<int, 9> cells; // the cell (3 * column + row) that each entry ends at
    int gap;
};

const ShuffleCase kShuffles[] = {
    // k = 1, m = 0 every pass: entries 0 and 1 exchanged eleven times, one slide from home.
    {.name = "AllZero",
     .draws = std::vector<float>(22, 0.0f),
     .cells = {1, 0, 2, 3, 4, 5, 6, 7, 8},
     .gap = 0},
    // k = 4, m = 4: the gap (entry 4) at the top-left cell and piece 0 in the centre, which
    // slides cannot bring home; pieces 0 and 1 are exchanged.
    {.name = "AllPointFourFive",
     .draws = std::vector<float>(22, 0.45f),
     .cells = {1, 4, 2, 3, 0, 5, 6, 7, 8},
     .gap = 4},
    // k = 8, m = 8, in double precision; in single precision 8 r + 1 rounds up to 9. The gap
    // (entry 8) at the top-left cell, piece 0 at the bottom-right; pieces 0 and 1 exchanged.
    {.name = "LargestDraw",
     .draws = std::vector<float>(22, 0.99999994f),
     .cells = {1, 8, 2, 3, 4, 5, 6, 7, 0},
     .gap = 8},
    // (1, 0), (1, 2), then (2, 2) nine times: every piece home with entry 2 the gap, which
    // the first piece beside it then slides into.
    {.name = "EndsAtHome",
     .draws = {0.05f, 0.05f, 0.05f, 0.25f, 0.15f, 0.25f, 0.15f, 0.25f, 0.15f, 0.25f, 0.15f,
               0.25f, 0.15f, 0.25f, 0.15f, 0.25f, 0.15f, 0.25f, 0.15f, 0.25f, 0.15f, 0.25f},
     .cells = {0, 2, 1, 3, 4, 5, 6, 7, 8},
     .gap = 2},
    // (1, 0), (1, 1), then (1, 1) eight times and (1, 0): every piece home with entry 0 the
    // gap; the piece below it, not the gap itself, then slides.
    {.name = "EndsAtHomeAroundEntryZero",
     .draws = {0.05f, 0.05f, 0.05f, 0.15f, 0.05f, 0.15f, 0.05f, 0.15f, 0.05f, 0.15f, 0.05f,
               0.15f, 0.05f, 0.15f, 0.05f, 0.15f, 0.05f, 0.15f, 0.05f, 0.15f, 0.05f, 0.05f},
     .cells = {1, 0, 2, 3, 4, 5, 6, 7, 8},
     .gap = 0},
    // (5, 1) (2, 2) (8, 4) (1, 6) (6, 3) (3, 8) (7, 0) (4, 5) (2, 7) (8, 1) (6, 4): a board
    // that slides can bring home, left as it is.
    {.name = "WinnableMix",
     .draws = {0.55f, 0.15f, 0.15f, 0.25f, 0.9f, 0.45f, 0.05f, 0.7f, 0.65f, 0.35f, 0.3f,
               0.9f,  0.8f,  0.05f, 0.4f,  0.6f, 0.15f, 0.8f,  0.9f, 0.15f, 0.65f, 0.45f},
     .cells = {2, 6, 0, 3, 5, 8, 4, 7, 1},
     .gap = 4},
    // (3, 5) (7, 1) (2, 8) (6, 0) (4, 4) (8, 2) (1, 7) (5, 3) (2, 6) (7, 7) (3, 0): one that
    // they cannot; pieces 1 and 2 are exchanged, the gap being entry 0.
    {.name = "UnwinnableMix",
     .draws = {0.3f,  0.6f,  0.8f, 0.15f, 0.15f, 0.9f,  0.65f, 0.05f, 0.4f, 0.45f, 0.9f,
               0.25f, 0.05f, 0.8f, 0.55f, 0.35f, 0.15f, 0.7f,  0.8f,  0.8f, 0.3f,  0.05f},
     .cells = {4, 0, 1, 8, 6, 5, 7, 2, 3},
     .gap = 0},
};

class ShuffleTest : public BoardTest, public ::testing::WithParamInterface<ShuffleCase> {};

TEST_P(ShuffleTest, DrawsGiveTheirBoard) {
    const ShuffleCase& c = GetParam();
    LayHomeBoard();
    const std::vector<TileRec> home = HomeTiles;
    std::size_t used = 0;
    Supply(c.draws, &used);

    ShuffleBoard();

    EXPECT_EQ(used, c.draws.size());
    ASSERT_TRUE(InvariantsHold());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(IndexOf(CellOf(i)), c.cells[i]) << "entry " << i;
    EXPECT_EQ(FindBlank(), c.gap);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(SameRectangle(HomeTiles[i], home[i])) << "home of entry " << i;
    EXPECT_GT(SlidesFromHome(Tiles), 0) << "the board is not winnable or already won";
    EXPECT_EQ(IsSolved(), platform::kFalse);
}

INSTANTIATE_TEST_SUITE_P(Board, ShuffleTest, ::testing::ValuesIn(kShuffles),
                         [](const auto& info) { return info.param.name; });

TEST_F(BoardTest, SeededShufflesAlwaysLeaveAWinnableUnsolvedGame) {
    std::array<int, 9> gaps{};
    int farthest = 0;
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 generator(seed);
        int draws = 0;
        platform::SetRandomSource([&] {
            ++draws;
            return static_cast<float>(generator() >> 8) / 16777216.0f;
        });
        for (int game = 0; game < 1000; ++game) {
            draws = 0;
            InitBoard();
            ASSERT_EQ(draws, 22);
            ASSERT_TRUE(InvariantsHold());
            const int slides = SlidesFromHome(Tiles);
            ASSERT_GT(slides, 0) << "game " << game << " of seed " << seed;
            ASSERT_EQ(IsSolved(), platform::kFalse);
            ++gaps[FindBlank()];
            farthest = std::max(farthest, slides);
        }
    }
    // Any piece can be the gap, and the boards are well scrambled.
    for (int n = 0; n < 9; ++n)
        EXPECT_GT(gaps[n], 0) << "entry " << n << " was never the gap";
    EXPECT_GE(farthest, 24);
}

// Every game reseeds the generator: fresh starts, each from the generator's starting state,
// do not all give the same board. Without the reseed they all would.
TEST_F(BoardTest, EveryFreshStartShufflesFromANewSeed) {
    std::vector<std::vector<TileRec>> boards;
    for (int start = 0; start < 8; ++start) {
        platform::ResetProgramState();
        InitBoard();
        boards.push_back(Tiles);
    }
    EXPECT_FALSE(std::all_of(boards.begin(), boards.end(),
                             [&](const auto& board) { return SameBoard(board, boards.front()); }));
}

} // namespace
