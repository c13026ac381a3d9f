/*
 * Plays the game in its window on boards dealt from fixed seeds and compares the moves label's tip
 * with the fewest slides the test support's solver finds. The fixture writes the picture and sets
 * the random source before a test starts the form. The tests then click cells and read the board
 * from the global Tiles.
 */
#include "app/frmMain.h"
#include "app/game.h"
#include "board/par.h"
#include "board/tiles.h"
#include "platform/environment.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/game_window.h"
#include "support/solver.h"
#include "support/testkit.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::PrintTo;

// The game on a picture of its own, dealt by a generator of the test's seed.
class ParWindowTest : public GameWindowTest, public ::testing::WithParamInterface<unsigned> {
protected:
    ParWindowTest() {
        WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture());
        // The shift leaves 24 bits, which a float holds exactly, so the largest result is 16777215
        // / 16777216 and never rounds up to 1. The lambda is mutable because each draw advances
        // its own generator.
        platform::SetRandomSource([random = std::mt19937(GetParam())]() mutable {
            return static_cast<float>(random() >> 8) / 16777216.0f;
        });
    }

    // The moves label's tip, once the window has shown the board and set it.
    std::string Tip() {
        // Waiting runs the event loop, but ends at once if any tip is set, even an earlier one.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form.lblMoves.ToolTip().empty(); }));
        QWidget* label = platform::WidgetOf(form.lblMoves);
        // What hovering over the label shows.
        const QPoint inside = label->rect().center();
        QHelpEvent hover(QEvent::ToolTip, inside, label->mapToGlobal(inside));
        QApplication::sendEvent(label, &hover);
        EXPECT_EQ(QToolTip::text().toStdString(), form.lblMoves.ToolTip());
        // What a screen reader says of the label.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        // ASSERT_NE cannot be used in a function that returns a value, hence the check for null
        // below.
        EXPECT_NE(accessible, nullptr);
        if (accessible) {
            EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(),
                      form.lblMoves.ToolTip());
        }
        return form.lblMoves.ToolTip();
    }

    void Press(Cell cell) {
        QTest::mouseClick(platform::WidgetOf(form), Qt::LeftButton, {},
                          QPoint(cell.column * kCell + kCell / 2, cell.row * kCell + kCell / 2));
    }
    // Two slides that leave the board as it was: a piece into the gap and back.
    void SlideThereAndBack() {
        // Read before the first press, which moves the gap: the piece then stands in this cell,
        // and pressing it here sends it back.
        const Cell gap = GapCell();
        Press(NonWinningNeighbour());
        Press(gap);
    }
    void WinBySolver() {
        const std::optional<std::vector<int>> presses = SolvingPresses(Tiles);
        ASSERT_TRUE(presses && !presses->empty()) << "the board is home or cannot be won";
        // Set up before the presses, as the last of them wins the game.
        AnswerMessageBox();
        for (const int cell : *presses)
            Press({HomeColumn(cell), HomeRow(cell)});
        ASSERT_TRUE(Solved);
    }
};

std::string CanBeWon(int slides) {
    return "This board can be won in " + std::to_string(slides) + " moves.";
}

TEST_P(ParWindowTest, TheMovesLabelTellsTheDealtBoardsFewestSlidesAndAfterAWinTheGamesOwn) {
    platform::Start(form);
    const int fewest = SlidesFromHome(Tiles);
    ASSERT_GT(fewest, 0);
    // The search waits for the window's first paint.
    EXPECT_EQ(form.lblMoves.ToolTip(), "");

    EXPECT_EQ(Tip(), CanBeWon(fewest));
    SlideThereAndBack();
    EXPECT_EQ(Tip(), CanBeWon(fewest));

    WinBySolver();
    // The two slides there and back count as moves too: a board of 20 is won in 22.
    EXPECT_EQ(Tip(), "Won in " + std::to_string(fewest + 2) +
                         " moves; this board could be won in " + std::to_string(fewest) + ".");
}

TEST_P(ParWindowTest, ANewGameTellsItsOwnBoard) {
    platform::Start(form);
    WinBySolver();
    ASSERT_FALSE(Tip().empty());

    AnswerInputBox([](platform::InputDialog* dialog) { dialog->accept(); });
    QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);
    // Solved afresh, because the click has dealt another board into Tiles.
    const int fewest = SlidesFromHome(Tiles);
    ASSERT_GT(fewest, 0);

    // A tip left over from the win would be returned at once and fail here.
    EXPECT_EQ(Tip(), CanBeWon(fewest));
}

INSTANTIATE_TEST_SUITE_P(Par, ParWindowTest, ::testing::Values(1u, 2u, 3u));

} // namespace
