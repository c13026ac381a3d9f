// A long game on the real window: many random presses anywhere in the client area with any
// mouse button, and many new games, after which nothing has leaked or drifted.
#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "board_support.h"
#include "platform/gdi.h"
#include "platform/qtaccess.h"
#include "platform/toolkit.h"
#include "support/testkit.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int kPresses = 100000;
constexpr int kNewGames = 200;

class SoakTest : public AppDirTest {};

QByteArray ScoreBytes(std::int32_t value, const QByteArray& tail) {
    const auto bits = static_cast<std::uint32_t>(value);
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((bits >> shift) & 0xFF));
    return bytes + tail;
}

} // namespace

TEST_F(SoakTest, RandomPressesAndNewGamesKeepEverythingSound) {
    ASSERT_TRUE(QFile::copy(PLAQUOR_DEFAULT_PICTURE, FilePath("puzzle.bmp")));
    const std::int32_t startBest = 1000000;
    const QByteArray tail("tail that stays");
    {
        QFile file(FilePath("hscore.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ScoreBytes(startBest, tail));
    }

    FrmMain form;
    frmMain = &form;
    platform::Start(form);
    ASSERT_FALSE(platform::HasEnded());
    const int liveAtStart = platform::LiveGdiObjects();

    // Answers every congratulation that a random win opens, noting the game's total.
    std::vector<std::int32_t> winningTotals;
    QTimer congratulations;
    QObject::connect(&congratulations, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        EXPECT_EQ(box->text(), "Woohoo!! You did it!");
        winningTotals.push_back(MoveCount + 1);
        box->accept();
    });
    congratulations.start(1);

    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> xs(0, platform::WidgetOf(form)->width() - 1);
    std::uniform_int_distribution<int> ys(0, platform::WidgetOf(form)->height() - 1);
    const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    std::uniform_int_distribution<int> whichButton(0, 2);
    const QWidget* newGame = platform::WidgetOf(form.cmdNewGame);
    const QWidget* quit = platform::WidgetOf(form.cmdEnd);

    std::int32_t slides = 0;
    int allSlides = 0;
    int presses = 0;
    for (int game = 0; game < kNewGames; ++game) {
        while (presses < (game + 1) * kPresses / kNewGames) {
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

        AnswerModal([](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->accept();
        });
        QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);
        ASSERT_FALSE(platform::HasEnded());
        ASSERT_EQ(MoveCount, 0);
        slides = 0;
        ASSERT_EQ(platform::LiveGdiObjects(), liveAtStart);
    }
    congratulations.stop();
    // The presses really played: a fair share of them slid a piece.
    EXPECT_GT(allSlides, kPresses / 50);

    EXPECT_TRUE(InvariantsHold());
    EXPECT_EQ(platform::LiveGdiObjects(), liveAtStart);
    QFile file(FilePath("hscore.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::int32_t best =
        std::min(startBest, winningTotals.empty()
                                ? startBest
                                : *std::min_element(winningTotals.begin(), winningTotals.end()));
    EXPECT_EQ(file.readAll(), ScoreBytes(best, tail));

    QTest::mouseClick(platform::WidgetOf(form.cmdEnd), Qt::LeftButton);
    EXPECT_TRUE(platform::HasEnded());
    EXPECT_EQ(platform::LiveGdiObjects(), 0);
}
