#include "board/tiles.h"
#include "board_support.h"

#include <array>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace {

using Pass = std::pair<int, int>; // (k, m) of one shuffle pass

struct Board {
    std::vector<TileRec> tiles;
    std::vector<TileRec> home;
};

Board Current() {
    return {Tiles, HomeTiles};
}

constexpr int kStates = 362880; // 9!
constexpr std::uint8_t kUnreached = 0xFF;

using Cells = std::array<std::uint8_t, 9>; // entry standing at each cell

int Rank(const Cells& cells) {
    static constexpr int factorial[9] = {40320, 5040, 720, 120, 24, 6, 2, 1, 1};
    const std::uint8_t* cell = cells.data();
    int rank = 0;
    unsigned used = 0;
    for (int i = 0; i < 9; ++i) {
        const unsigned bit = 1u << cell[i];
        rank += (cell[i] - std::popcount(used & (bit - 1))) * factorial[i];
        used |= bit;
    }
    return rank;
}

// Number of slides from home of every board with the given gap entry, by breadth-first search
// from the home layout; computed once per gap entry.
const std::vector<std::uint8_t>& SlideDistances(int gap) {
    static std::array<std::vector<std::uint8_t>, 9> distances;
    std::vector<std::uint8_t>& distance = distances[gap];
    if (!distance.empty())
        return distance;
    distance.assign(kStates, kUnreached);
    struct Reached {
        Cells cells;
        int gapCell;
        std::uint8_t slides;
    };
    std::vector<Reached> queue;
    queue.reserve(kStates / 2);
    Cells home;
    for (int n = 0; n < 9; ++n)
        home[n] = static_cast<std::uint8_t>(n);
    distance[Rank(home)] = 0;
    queue.push_back({home, gap, 0});
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const auto [cells, at, slides] = queue[head];
        const std::uint8_t next = slides + 1;
        const int column = at / 3, row = at % 3;
        for (const int to : {at - 3, at + 3, at - 1, at + 1}) {
            if (to < 0 || to > 8 || (to / 3 != column && to % 3 != row))
                continue;
            Cells slid = cells;
            std::swap(slid[at], slid[to]);
            std::uint8_t& seen = distance[Rank(slid)];
            if (seen == kUnreached) {
                seen = next;
                queue.push_back({slid, to, next});
            }
        }
    }
    return distance;
}

// Slides needed to bring the board home, or -1 when no sequence of slides does.
int SlidesFromHome(const std::vector<TileRec>& tiles) {
    Cells cells{};
    int gap = -1;
    for (int i = 0; i < 9; ++i) {
        cells[3 * (tiles[i].X / kCell) + tiles[i].Y / kCell] = static_cast<std::uint8_t>(i);
        if (tiles[i].Number == 0)
            gap = i;
    }
    const std::uint8_t distance = SlideDistances(gap)[Rank(cells)];
    return distance == kUnreached ? -1 : distance;
}

// The generator values that make each pass draw the given k and m.
std::vector<float> DrawsFor(const std::vector<Pass>& passes) {
    std::vector<float> draws;
    for (const auto& [k, m] : passes) {
        draws.push_back(static_cast<float>((k - 0.5) / 8));
        draws.push_back(static_cast<float>((m + 0.5) / 9));
    }
    return draws;
}

std::vector<Pass> PassesFor(const std::vector<float>& draws) {
    std::vector<Pass> passes;
    for (std::size_t i = 0; i + 1 < draws.size(); i += 2) {
        passes.emplace_back(static_cast<int>(std::floor(static_cast<double>(draws[i]) * 8 + 1)),
                            static_cast<int>(std::floor(static_cast<double>(draws[i + 1]) * 9)));
    }
    return passes;
}

// The board the eleven passes leave before any correction.
Board Uncorrected(const std::vector<Pass>& passes) {
    LayHomeBoard();
    for (const auto& [k, m] : passes) {
        const std::int16_t piece = static_cast<std::int16_t>(k);
        std::int16_t gap = static_cast<std::int16_t>(m);
        MoveTile(piece);
        SetBlank(gap);
    }
    return Current();
}

void Supply(std::vector<float> draws) {
    platform::SetRandomSource([draws = std::move(draws), next = std::size_t{0}]() mutable {
        if (next == draws.size()) {
            ADD_FAILURE() << "the shuffle drew more than " << draws.size() << " values";
            return 0.0f;
        }
        return draws[next++];
    });
}

void ShuffleHomeBoard(std::vector<float> draws) {
    LayHomeBoard();
    Supply(std::move(draws));
    ShuffleBoard();
}

// True when the boards differ only in that two ordinary pieces have exchanged cells.
bool TwoPiecesExchanged(const std::vector<TileRec>& a, const std::vector<TileRec>& b) {
    std::vector<int> differing;
    for (int i = 0; i < 9; ++i) {
        if (!SameRecord(a[i], b[i]))
            differing.push_back(i);
    }
    if (differing.size() != 2)
        return false;
    const int i = differing[0], j = differing[1];
    return a[i].Number != 0 && a[j].Number != 0 && a[i].Number == b[i].Number &&
           a[j].Number == b[j].Number && a[i].X == b[j].X && a[i].Y == b[j].Y && a[j].X == b[i].X &&
           a[j].Y == b[i].Y;
}

// The shuffle leaves a winnable board untouched unless it is solved, mends an unwinnable one by
// exchanging two ordinary pieces, and makes one slide away from a board left home.
void ExpectCorrectionOf(const Board& raw) {
    ASSERT_TRUE(InvariantsHold());
    EXPECT_TRUE(SameBoard(HomeTiles, raw.home));
    const int before = SlidesFromHome(raw.tiles);
    const int after = SlidesFromHome(Tiles);
    EXPECT_GT(after, 0) << "the board is not winnable or already won";
    EXPECT_EQ(IsSolved(), platform::kFalse);
    if (before > 0) {
        EXPECT_TRUE(SameBoard(Tiles, raw.tiles));
    } else if (before == 0) {
        EXPECT_EQ(after, 1);
    } else {
        EXPECT_TRUE(TwoPiecesExchanged(raw.tiles, Tiles) ||
                    (after == 1 && TwoPiecesExchanged(raw.tiles, raw.home)));
    }
}

class BoardTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::SetRandomSource(nullptr);
        Tiles.clear();
        HomeTiles.clear();
    }
};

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

TEST_F(BoardTest, AllZeroDrawsLeaveTheBoardOneSlideFromHome) {
    LayHomeBoard();
    std::vector<TileRec> expected = Tiles;
    std::swap(expected[0].Y, expected[1].Y); // piece 1 at the top-left cell, the gap below it
    ShuffleHomeBoard(std::vector<float>(22, 0.0f));

    EXPECT_TRUE(SameBoard(Tiles, expected));
    EXPECT_EQ(FindBlank(), 0);
    const std::int16_t piece = 1;
    MoveTile(piece);
    EXPECT_EQ(IsSolved(), platform::kTrue);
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
    MoveTile(gap);
    EXPECT_TRUE(SameBoard(Tiles, before.tiles));
    EXPECT_TRUE(SameBoard(HomeTiles, before.home));
    EXPECT_EQ(gap, 0);
}

TEST_F(BoardTest, MoveTileExchangesWithAPieceTwoCellsAway) {
    LayHomeBoard();
    const Board before = Current();
    const std::int16_t piece = 6; // two columns right of the gap
    MoveTile(piece);
    EXPECT_EQ(piece, 6);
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

TEST_F(BoardTest, LargestDrawGivesEightInDoublePrecision) {
    const float largest = 0.99999994f;
    ASSERT_EQ(largest * 8.0f + 1.0f, 9.0f); // what single precision would draw
    const std::vector<float> draws(22, largest);
    ASSERT_EQ(PassesFor(draws), std::vector<Pass>(11, Pass{8, 8}));
    const Board raw = Uncorrected(std::vector<Pass>(11, Pass{8, 8}));
    ShuffleHomeBoard(draws);
    ExpectCorrectionOf(raw);
    EXPECT_EQ(FindBlank(), 8);
}

TEST_F(BoardTest, UnwinnableShuffleIsCorrectedIntoAWinnableOne) {
    const std::vector<float> draws(22, 0.45f);
    ASSERT_EQ(PassesFor(draws), std::vector<Pass>(11, Pass{4, 4}));
    const Board raw = Uncorrected(PassesFor(draws));
    ASSERT_EQ(SlidesFromHome(raw.tiles), -1);
    ShuffleHomeBoard(draws);
    ExpectCorrectionOf(raw);
    EXPECT_TRUE(TwoPiecesExchanged(raw.tiles, Tiles));
}

TEST_F(BoardTest, ShuffleThatEndsHomeIsLeftUnsolved) {
    std::vector<Pass> passes = {{1, 0}, {1, 2}};
    passes.insert(passes.end(), 9, Pass{2, 2});
    const Board raw = Uncorrected(passes);
    ASSERT_EQ(SlidesFromHome(raw.tiles), 0);
    ShuffleHomeBoard(DrawsFor(passes));
    ExpectCorrectionOf(raw);
    EXPECT_EQ(FindBlank(), 2);
}

TEST_F(BoardTest, SeededShufflesAlwaysLeaveAWinnableUnsolvedGame) {
    int leftAlone = 0, mended = 0;
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 generator(seed);
        std::vector<float> drawn;
        platform::SetRandomSource([&] {
            drawn.push_back(static_cast<float>(generator() >> 8) / 16777216.0f);
            return drawn.back();
        });
        for (int game = 0; game < 1000; ++game) {
            drawn.clear();
            InitBoard();
            const Board shuffled = Current();
            ASSERT_EQ(drawn.size(), 22u);
            const Board raw = Uncorrected(PassesFor(drawn));
            Tiles = shuffled.tiles;
            HomeTiles = shuffled.home;
            ExpectCorrectionOf(raw);
            if (HasFailure())
                return;
            ++(SameBoard(shuffled.tiles, raw.tiles) ? leftAlone : mended);
        }
    }
    EXPECT_GT(leftAlone, 0);
    EXPECT_GT(mended, 0);
}

} // namespace
