// A long game on the real window: many random presses anywhere in the client area with any
// mouse button, and many new games, some of them steered to a win by the solver, after which
// nothing has leaked or drifted and the best score has moved only with real wins.
#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "platform/environment.h"
#include "platform/flag.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/game_window.h"
#include "support/solver.h"
#include "support/testkit.h"

#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr int kPresses = 100000;
constexpr int kNewGames = 200;
// Every tenth game ends in a win of more slides than any board needs; the one halfway is won at
// once, so its total is lower than every steered win's, and the best is lowered by the first win
// and by the quick one whatever boards the shuffle gives.
constexpr int kSteerEvery = 10;
constexpr int kQuickGame = kNewGames / 2 - 1;
constexpr int kSteeredGames = kNewGames / kSteerEvery;
// More slides than any board needs, so that no steered win can beat the quick one.
constexpr int kLongestSolution = 31;

class SoakTest : public GameWindowTest {
protected:
    void PressCell(int cell) {
        QTest::mouseClick(
            platform::WidgetOf(form), Qt::LeftButton, {},
            QPoint(kCell * HomeColumn(cell) + kCell / 2, kCell * HomeRow(cell) + kCell / 2));
    }

    // Slides back and forth until the game has at least the given number of slides.
    void SlideUntil(std::int32_t slides) {
        while (MoveCount < slides && !HasFailure()) {
            const Cell gap = GapCell();
            PressCell(IndexOf(NonWinningNeighbour()));
            PressCell(IndexOf(gap));
        }
    }

    // Presses the cells that the solver gives, the last of which wins the game.
    void SolveByPresses() {
        const std::optional<std::vector<int>> presses = SolvingPresses(Tiles);
        ASSERT_TRUE(presses.has_value()) << "the board cannot be brought home";
        ASSERT_FALSE(presses->empty()) << "the board is home before a win";
        for (const int cell : *presses)
            PressCell(cell);
        ASSERT_TRUE(Solved);
    }
};

} // namespace

TEST_F(SoakTest, RandomPressesNewGamesAndWinsKeepEverythingSound) {
    ASSERT_TRUE(QFile::copy(PLAQUOR_DEFAULT_PICTURE, FilePath("puzzle.bmp")));
    const std::int32_t startBest = 1000000;
    const QByteArray tail("tail that stays");
    WriteFile(FilePath("hscore.txt"), LittleEndian(startBest) + tail);

    // The deals come from a generator of the test's own, as the presses do, so that the soak
    // plays the same games each run: a clock-seeded deal could let random presses win an early
    // game in fewer slides than the quick one takes.
    platform::SetRandomSource([deal = std::mt19937(20261225)]() mutable {
        return static_cast<float>(deal() >> 8) / 16777216.0f;
    });
    platform::Start(form);
    ASSERT_FALSE(platform::HasEnded());
    const int liveAtStart = platform::LiveGdiObjects();

    // Answers every congratulation, noting the game's total.
    std::vector<std::int32_t> winningTotals;
    const StandingAnswer congratulations([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // The input box of a new game has an answer of its own.
        if (!box)
            return;
        EXPECT_EQ(box->text(), "Woohoo!! You did it!");
        winningTotals.push_back(MoveCount + 1);
        box->accept();
    });

    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> xs(0, platform::WidgetOf(form)->width() - 1);
    std::uniform_int_distribution<int> ys(0, platform::WidgetOf(form)->height() - 1);
    const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    std::uniform_int_distribution<int> whichButton(0, 2);
    const QWidget* newGame = platform::WidgetOf(form.cmdNewGame);
    const QWidget* quit = platform::WidgetOf(form.cmdEnd);

    std::int32_t best = startBest;
    int allSlides = 0;
    int presses = 0;
    int solvedGames = 0;
    int lowered = 0;
    int kept = 0;
    for (int game = 0; game < kNewGames; ++game) {
        SCOPED_TRACE(game);
        const bool quick = game == kQuickGame;
        const bool steered = game % kSteerEvery == kSteerEvery - 1;
        const std::size_t winsBefore = winningTotals.size();
        std::int32_t slides = 0;
        while (!quick && presses < (game + 1) * kPresses / kNewGames) {
            const QPoint at(xs(random), ys(random));
            QWidget* target = platform::WidgetOf(form)->childAt(at);
            // New games come in their own cycles below, and quitting would end the soak.
            if (target == newGame || target == quit)
                continue;
            if (!target)
                target = platform::WidgetOf(form);
            const std::vector<TileRec> before = Tiles;
            QTest::mouseClick(target, buttons[whichButton(random)], {},
                              target->mapFrom(platform::WidgetOf(form), at));
            slides += !SameBoard(before, Tiles);
            ++presses;
        }
        ASSERT_FALSE(platform::HasEnded());
        ASSERT_TRUE(InvariantsHold());
        ASSERT_EQ(MoveCount, slides);
        allSlides += slides;
        if (steered && !Solved) {
            if (!quick) {
                ASSERT_NO_FATAL_FAILURE(SlideUntil(kLongestSolution + 1));
            }
            ASSERT_NO_FATAL_FAILURE(SolveByPresses());
        }
        solvedGames += Solved != platform::kFalse;
        ASSERT_EQ(winningTotals.size(), winsBefore + (Solved ? 1 : 0));
        if (winningTotals.size() > winsBefore) {
            const std::int32_t total = winningTotals.back();
            ++(total < best ? lowered : kept);
            best = std::min(best, total);
        }
        // The best moves only with a win, and the bytes after it never.
        ASSERT_EQ(ReadFile(FilePath("hscore.txt")), LittleEndian(best) + tail);

        AnswerInputBox([](platform::InputDialog* dialog) { dialog->accept(); });
        QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);
        ASSERT_FALSE(platform::HasEnded());
        ASSERT_EQ(MoveCount, 0);
        ASSERT_EQ(platform::LiveGdiObjects(), liveAtStart);
    }
    // The presses really played: a fair share of them slid a piece.
    EXPECT_GT(allSlides, kPresses / 50);
    // Every steered game and any game that random presses happened to win, each congratulated
    // once; the first win and the quick one lowered the best, every one after it left it alone.
    EXPECT_GE(solvedGames, kSteeredGames);
    EXPECT_EQ(static_cast<int>(winningTotals.size()), solvedGames);
    EXPECT_GE(lowered, 2);
    EXPECT_GE(kept, (kNewGames - kQuickGame - 1) / kSteerEvery);
    EXPECT_LE(best, kLongestSolution);

    EXPECT_TRUE(InvariantsHold());
    EXPECT_EQ(platform::LiveGdiObjects(), liveAtStart);

    QTest::mouseClick(platform::WidgetOf(form.cmdEnd), Qt::LeftButton);
    EXPECT_TRUE(platform::HasEnded());
    EXPECT_EQ(platform::LiveGdiObjects(), 0);
}
