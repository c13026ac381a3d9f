/*
 * Checks how a press on a three-by-three sliding board is resolved, and how points and home cells
 * are looked up as entries. Each test lays the global board afresh, puts the gap where it needs
 * it, then presses or looks up and compares the entries with a state worked out beforehand.
 * Expected cells come from arithmetic kept here, apart from the board's own lookups. Presses are
 * given in pixels and turned into twips on the way in, while GetTile takes pixels directly.
 */
#include "board/click.h"
#include "board/tiles.h"
#include "platform/flag.h"
#include "platform/form.h"
#include "platform/lifetime.h"
#include "support/board_support.h"
#include "support/testkit.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Column or row of a pixel coordinate: a point on a shared edge goes to the left or upper cell.
int AxisCell(float v) {
    // Both outer edges belong to the board: 0 gives cell 0 and 240 gives cell 2, while -0.5 and
    // 240.5 give -1.
    if (v < 0 || v > 240)
        return -1;
    return v <= 80 ? 0 : v <= 160 ? 1 : 2;
}

// A board with its pieces out of place and the gap at the given cell.
void ScrambledBoardWithGapAt(int column, int row) {
    LayHomeBoard();
    // The fixed seed makes every call replay the same draws, so boards within a run differ only
    // through the gap asked for.
    std::mt19937 generator(99);
    std::uniform_int_distribution<int> index(0, 8);
    for (int step = 0; step < 40; ++step) {
        const std::int16_t k = static_cast<std::int16_t>(index(generator));
        std::int16_t m = static_cast<std::int16_t>(index(generator));
        MoveTile(k);
        SetBlank(m);
    }
    // This move comes last because the shuffle leaves the gap at an arbitrary cell; moving the
    // piece at the wanted cell brings the gap there.
    MoveTile(EntryAt({column, row}));
}

// ResolveClick expects twips, so the pixel point is scaled first. The flag returned tells whether
// a piece slid.
platform::Flag PressAt(float px, float py) {
    const float X = px * platform::kTwipsPerPixel;
    const float Y = py * platform::kTwipsPerPixel;
    return ResolveClick(X, Y);
}

class ClickTest : public ::testing::Test {};

// Any press is either exactly the slide of the pressed piece into a gap beside it or nothing.
TEST_F(ClickTest, EveryPressSlidesOnlyAPieceThatSharesAnEdgeWithTheGap) {
    // Each edge (0, 80, 160, 240) appears with values close to it and cell middles, so rounding to
    // the wrong side shows up. The 13 values make 169 points for each of the nine gap cells.
    const std::vector<float> coordinates = {-0.5f, 0,   0.5f, 40,  79.5f, 80,    80.5f,
                                            120,   160, 161,  200, 240,   240.5f};
    for (int gapColumn = 0; gapColumn < 3; ++gapColumn) {
        for (int gapRow = 0; gapRow < 3; ++gapRow) {
            for (const float px : coordinates) {
                for (const float py : coordinates) {
                    // Rebuilt for every press, since a slide would otherwise carry over into the
                    // next one.
                    ScrambledBoardWithGapAt(gapColumn, gapRow);
                    const std::vector<TileRec> before = Tiles;
                    const int column = AxisCell(px), row = AxisCell(py);
                    // One step along one axis makes a neighbour; a diagonal has distance 2 and the
                    // gap itself 0. The tests for -1 are needed because column -1 is also at
                    // distance 1 from gap column 0.
                    const bool beside = column >= 0 && row >= 0 &&
                                        std::abs(column - gapColumn) + std::abs(row - gapRow) == 1;
                    const std::int16_t pressed = beside ? EntryAt({column, row}) : -1;
                    // Both entries are looked up before the press, because afterwards the two
                    // cells have changed hands. The -1 for no neighbour never serves as an index,
                    // as the swap below is guarded by the same condition.
                    const std::int16_t gap = FindBlank();

                    const platform::Flag slid = PressAt(px, py);

                    SCOPED_TRACE("press (" + std::to_string(px) + ", " + std::to_string(py) +
                                 "), gap at column " + std::to_string(gapColumn) + ", row " +
                                 std::to_string(gapRow));
                    ASSERT_EQ(slid, beside ? platform::kTrue : platform::kFalse);
                    // A slide exchanges the records of the piece and the gap except for Number,
                    // which stays with its entry. Hence the whole records are swapped and each
                    // Number is then put back. All nine entries are compared, so a stray change to
                    // an uninvolved piece fails too.
                    std::vector<TileRec> expected = before;
                    if (beside)
                        std::swap(expected[pressed], expected[gap]);
                    for (int i = 0; i < 9; ++i) {
                        expected[i].Number = before[i].Number;
                        ASSERT_TRUE(SameRecord(Tiles[i], expected[i])) << "entry " << i;
                    }
                }
            }
        }
    }
}

// One press in pixels on a home board whose gap was moved to the given cell. The rows off the
// board put the gap in the border cell next to the press, where distance alone would take the
// point for a neighbour. The row after a win repeats the first one with only solved changed.
struct PressCase {
    const char* what;
    float px, py;
    int gapColumn, gapRow;
    bool solved;
    bool slides;
};

TEST_F(ClickTest, PressTable) {
    const PressCase cases[] = {
        {.what = "centre piece beside the gap above it",
         .px = 100,
         .py = 100,
         .gapColumn = 1,
         .gapRow = 0,
         .solved = false,
         .slides = true},
        {.what = "on the line x = 0, gap to the right",
         .px = 0,
         .py = 40,
         .gapColumn = 1,
         .gapRow = 0,
         .solved = false,
         .slides = true},
        {.what = "on the line y = 0, gap below",
         .px = 40,
         .py = 0,
         .gapColumn = 0,
         .gapRow = 1,
         .solved = false,
         .slides = true},
        {.what = "on the line x = 80, gap to the right",
         .px = 80,
         .py = 40,
         .gapColumn = 1,
         .gapRow = 0,
         .solved = false,
         .slides = true},
        {.what = "on the line y = 80, gap below",
         .px = 40,
         .py = 80,
         .gapColumn = 0,
         .gapRow = 1,
         .solved = false,
         .slides = true},
        {.what = "on the corner (80, 80), gap to the right",
         .px = 80,
         .py = 80,
         .gapColumn = 1,
         .gapRow = 0,
         .solved = false,
         .slides = true},
        {.what = "gap diagonal",
         .px = 100,
         .py = 100,
         .gapColumn = 0,
         .gapRow = 0,
         .solved = false,
         .slides = false},
        {.what = "gap two cells to the right",
         .px = 40,
         .py = 40,
         .gapColumn = 2,
         .gapRow = 0,
         .solved = false,
         .slides = false},
        {.what = "inside the gap's own cell",
         .px = 120,
         .py = 120,
         .gapColumn = 1,
         .gapRow = 1,
         .solved = false,
         .slides = false},
        {.what = "gap's own cell on the line x = 80",
         .px = 80,
         .py = 40,
         .gapColumn = 0,
         .gapRow = 0,
         .solved = false,
         .slides = false},
        {.what = "gap's own cell on the line y = 80",
         .px = 40,
         .py = 80,
         .gapColumn = 0,
         .gapRow = 0,
         .solved = false,
         .slides = false},
        {.what = "gap's own cell on the line x = 0",
         .px = 0,
         .py = 40,
         .gapColumn = 0,
         .gapRow = 0,
         .solved = false,
         .slides = false},
        {.what = "right of the board",
         .px = 240.5f,
         .py = 200,
         .gapColumn = 2,
         .gapRow = 2,
         .solved = false,
         .slides = false},
        {.what = "below the board",
         .px = 200,
         .py = 241,
         .gapColumn = 2,
         .gapRow = 2,
         .solved = false,
         .slides = false},
        {.what = "left of the board",
         .px = -1,
         .py = 40,
         .gapColumn = 0,
         .gapRow = 0,
         .solved = false,
         .slides = false},
        {.what = "above the board",
         .px = 40,
         .py = -0.5f,
         .gapColumn = 0,
         .gapRow = 0,
         .solved = false,
         .slides = false},
        {.what = "after a win",
         .px = 100,
         .py = 100,
         .gapColumn = 1,
         .gapRow = 0,
         .solved = true,
         .slides = false},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.what);
        LayHomeBoard();
        MoveTile(EntryAt({c.gapColumn, c.gapRow}));
        Solved = c.solved ? platform::kTrue : platform::kFalse;
        const std::vector<TileRec> before = Tiles;
        // Taken before the press, while the piece is still under the point. It is used only for
        // rows that slide, whose points all lie on the board.
        const std::int16_t pressed = EntryAt({AxisCell(c.px), AxisCell(c.py)});

        EXPECT_EQ(PressAt(c.px, c.py), c.slides ? platform::kTrue : platform::kFalse);
        if (c.slides) {
            // The entry keeps its index and takes over the gap's place. In the first row the piece
            // from column 1, row 1 ends at row 0, and the gap at column 1, row 1.
            EXPECT_EQ(Tiles[pressed].X, kCell * c.gapColumn);
            EXPECT_EQ(Tiles[pressed].Y, kCell * c.gapRow);
            EXPECT_EQ(GapCell(), (Cell{AxisCell(c.px), AxisCell(c.py)}));
        } else {
            EXPECT_TRUE(SameBoard(Tiles, before));
        }
    }
}

TEST_F(ClickTest, GetTileFindsTheEntryShownAtTheCellOfThePoint) {
    struct Point {
        float x, y;
        int column, row; // -1: off the board
    };
    const Point points[] = {
        {.x = 240, .y = 240, .column = 2, .row = 2},
        {.x = 80, .y = 10, .column = 0, .row = 0},
        {.x = 81, .y = 10, .column = 1, .row = 0},
        {.x = 160, .y = 160, .column = 1, .row = 1},
        {.x = 0, .y = 0, .column = 0, .row = 0},
        {.x = 100, .y = 200, .column = 1, .row = 2},
        {.x = 240, .y = 0, .column = 2, .row = 0},
        {.x = 240.5f, .y = 10, .column = -1, .row = -1},
        {.x = -0.5f, .y = 10, .column = -1, .row = -1},
        {.x = 10, .y = 240.5f, .column = -1, .row = -1},
        {.x = 10, .y = -0.5f, .column = -1, .row = -1},
    };
    // With the pieces out of place, an entry's index no longer follows from its cell, so GetTile
    // has to search the current positions.
    ScrambledBoardWithGapAt(2, 1);
    for (const Point& p : points) {
        // A point off the board is an ordinary answer of -1, unlike a point on the board whose
        // entry is missing, which throws.
        const std::int16_t expected = p.column < 0 ? -1 : EntryAt({p.column, p.row});
        EXPECT_EQ(GetTile(p.x, p.y), expected) << p.x << ", " << p.y;
    }
}

// Entries count down the columns: (100, 200) is column 1, row 2, so 3 * 1 + 2 = 5.
TEST_F(ClickTest, LookupsOnABoardAtHome) {
    LayHomeBoard();
    EXPECT_EQ(GetTile(100, 200), 3 * AxisCell(100) + AxisCell(200));
    for (std::int16_t n = 0; n < 9; ++n)
        EXPECT_EQ(GetArrayIndex(n), n);
}

// The argument names a home cell and the result is the entry now lying there, whichever piece that
// is.
TEST_F(ClickTest, GetArrayIndexFindsTheEntryAtAHomeCell) {
    ScrambledBoardWithGapAt(0, 2);
    for (std::int16_t n = 0; n < 9; ++n)
        EXPECT_EQ(GetArrayIndex(n), EntryAt({HomeColumn(n), HomeRow(n)})) << n;
}

TEST_F(ClickTest, IsBlankOnlyForTheGap) {
    ScrambledBoardWithGapAt(1, 1);
    const std::int16_t offBoard = -1;
    // The -1 that GetTile gives off the board is accepted here and counts as no gap.
    EXPECT_EQ(IsBlank(offBoard), platform::kFalse);
    const std::int16_t gap = EntryAt({1, 1});
    for (std::int16_t i = 0; i < 9; ++i)
        EXPECT_EQ(IsBlank(i), i == gap ? platform::kTrue : platform::kFalse) << i;
}

// The board only says that it found nothing; the window's handler makes that the fatal error.
TEST_F(ClickTest, LookupThatFindsNoEntryFailsWithTheMessageOfItsFatalError) {
    LayHomeBoard();
    Tiles[0].X = 1; // home cell 0 is held by no entry
    // Returns a text even when nothing is thrown, so a lookup that wrongly succeeds fails the
    // comparison.
    const auto messageOf = [](const auto& lookup) {
        try {
            lookup();
        } catch (const LookupFailure& failure) {
            return std::string(failure.what());
        }
        return std::string("no failure");
    };
    // The point lies in home cell 0, so GetTile gets past its own search and the failure comes
    // from GetArrayIndex, whose name the message carries.
    EXPECT_EQ(messageOf([] { GetTile(10, 10); }),
              "Error while searching for array index! ( GetArrayIndex() )");
    EXPECT_EQ(messageOf([] { GetArrayIndex(0); }),
              "Error while searching for array index! ( GetArrayIndex() )");
    // Done last, since from here on GetTile stops in its own search and would no longer reach
    // GetArrayIndex.
    for (TileRec& home : HomeTiles)
        home.Width = 0; // no home cell holds a point right of its left edge
    EXPECT_EQ(messageOf([] { GetTile(10, 10); }),
              "Error while searching for array index! ( GetTile() )");
    EXPECT_FALSE(platform::HasEnded());
}

} // namespace
