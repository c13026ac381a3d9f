// Plays a game that runs as a process of its own, through the X server as a player would: the
// board is read off the screen by the pieces of the picture, the pieces that the test support's
// solver names are pressed one by one, each slide is checked on the screen, and the
// congratulation is closed.
//   PLAQUOR_WINDOW=ID PLAQUOR_PICTURE=BMP PLAQUOR_MOVES=OUT play_installed
// ID is the game's window, BMP the picture it plays; the won game's moves are written to OUT.
#include "support/board_support.h"
#include "support/solver.h"
#include "support/testkit.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <optional>

namespace {

QStringList Xdotool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start("xdotool", arguments);
    EXPECT_TRUE(xdotool.waitForFinished(10000)) << arguments.join(' ').toStdString();
    return QString::fromLatin1(xdotool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The middle of a cell, away from the frame and the gap cover's edges.
QRect MiddleOf(Cell cell) {
    return {kCell * cell.column + 20, kCell * cell.row + 20, kCell - 40, kCell - 40};
}

Cell CellAt(int index) {
    return {HomeColumn(index), HomeRow(index)};
}

QPoint CentreOf(Cell cell) {
    return {kCell * cell.column + kCell / 2, kCell * cell.row + kCell / 2};
}

class Player {
public:
    Player(WId window, const QImage& picture) : window_(window), picture_(picture) {}

    // The entry of the picture's piece shown at each cell, -1 where none is.
    std::array<int, 9> Shown() const {
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(window_, 0, 0, 3 * kCell, 3 * kCell)
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        std::array<int, 9> shown;
        for (int cell = 0; cell < 9; ++cell) {
            shown[cell] = -1;
            for (int n = 0; n < 9; ++n) {
                if (shot.copy(MiddleOf(CellAt(cell))) == picture_.copy(MiddleOf(CellAt(n))))
                    shown[cell] = n;
            }
        }
        return shown;
    }

    // Tiles as the screen shows a game in progress: eight pieces and the gap.
    std::optional<std::vector<TileRec>> ShownBoard() const {
        const std::array<int, 9> shown = Shown();
        std::vector<TileRec> board(9, TileRec{});
        std::vector<bool> seen(9, false);
        int gapCell = -1;
        for (int cell = 0; cell < 9; ++cell) {
            const int n = shown[cell];
            if (n < 0 ? gapCell >= 0 : seen[n])
                return std::nullopt;
            if (n < 0) {
                gapCell = cell;
                continue;
            }
            seen[n] = true;
            const Cell at = CellAt(cell);
            board[n] = {kCell * at.column, kCell * at.row, kCell, kCell,
                        static_cast<std::uint8_t>(n + 1)};
        }
        if (gapCell < 0)
            return std::nullopt;
        const int gap = static_cast<int>(std::find(seen.begin(), seen.end(), false) - seen.begin());
        const Cell at = CellAt(gapCell);
        board[gap] = {kCell * at.column, kCell * at.row, kCell, kCell, 0};
        return board;
    }

    // Waits for the board to show a game, which Tiles then holds.
    bool WaitForGame() const {
        std::optional<std::vector<TileRec>> board;
        if (!QTest::qWaitFor([&] { return (board = ShownBoard()).has_value(); }, 13000))
            return false;
        Tiles = *board;
        return true;
    }

    void PressAt(QPoint at) const {
        Xdotool({"mousemove", "--window", QString::number(window_), QString::number(at.x()),
                 QString::number(at.y()), "click", "1"});
    }

    // Presses the piece at the cell and waits for the screen to show it slid into the gap.
    void Slide(Cell cell) const {
        const std::vector<TileRec> expected = AfterSlide(cell);
        PressAt(CentreOf(cell));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::optional<std::vector<TileRec>> board = ShownBoard();
                return board && SameBoard(*board, expected);
            },
            5000))
            << "the piece at column " << cell.column << ", row " << cell.row
            << " did not slide into the gap";
        Tiles = expected;
    }

    // The windows of the game but its main one: a message box or the input box.
    QStringList Dialogs() const {
        QStringList found = Xdotool({"search", "--onlyvisible", "--class", "^plaquor$"});
        found.removeAll(QString::number(window_));
        return found;
    }

    // Waits for one dialog and answers it with Enter.
    void PressEnterIn() const {
        QStringList dialogs;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(dialogs = Dialogs()).isEmpty(); }, 10000))
            << "no dialog opened";
        ASSERT_EQ(dialogs.size(), 1) << dialogs.join(' ').toStdString();
        Xdotool({"windowfocus", "--sync", dialogs[0]});
        Xdotool({"key", "--clearmodifiers", "Return"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return Dialogs().isEmpty(); }, 10000))
            << "the dialog stayed open";
    }

private:
    WId window_;
    QImage picture_;
};

TEST(PlayInstalled, SlidesPiecesAndWinsByTheSolver) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const Player player(
        qEnvironmentVariable("PLAQUOR_WINDOW").toULongLong(),
        QImage(qEnvironmentVariable("PLAQUOR_PICTURE")).convertToFormat(QImage::Format_RGB32));

    ASSERT_TRUE(player.WaitForGame()) << "the board shows no game";
    // Every deal can be won, and none is dealt at home.
    const std::optional<std::vector<int>> solved = SolvingPresses(Tiles);
    ASSERT_TRUE(solved) << "the game dealt a board that no slides win";
    ASSERT_FALSE(solved->empty()) << "the game dealt the board at home";
    const std::vector<int> presses = *solved;
    int moves = 0;
    for (std::size_t i = 0; i + 1 < presses.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(player.Slide(CellAt(presses[i])));
        ++moves;
    }
    player.PressAt(CentreOf(CellAt(presses.back())));
    ++moves;
    ASSERT_NO_FATAL_FAILURE(player.PressEnterIn()); // the congratulation
    const std::array<int, 9> whole{0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.Shown() == whole; }, 5000))
        << "the won board does not show the whole picture";
    WriteFile(qEnvironmentVariable("PLAQUOR_MOVES"), QByteArray::number(moves));
}

} // namespace
