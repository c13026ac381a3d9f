// Playing again from the keyboard, through the real window: Ctrl+R plays the dealt board once
// more, Ctrl+Shift+N deals the picture being played again, and neither asks anything.
#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "picture/picture.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/form.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/game_window.h"
#include "support/solver.h"
#include "support/testkit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using ::PrintTo;

constexpr unsigned kSeed = 7;

std::string CanBeWon(int slides) {
    return "This board can be won in " + std::to_string(slides) + " moves.";
}

std::string Label(int moves, int best) {
    return "# moves: " + std::to_string(moves) + "\r\nHighscore: " + std::to_string(best);
}

// Deals from here on come from a generator of the test's seed, the same each time it is set.
void DealFromSeed(unsigned seed) {
    platform::SetRandomSource([random = std::mt19937(seed)]() mutable {
        return static_cast<float>(random() >> 8) / 16777216.0f;
    });
}

class PlayAgainTest : public ActiveGameTest {
public:
    PlayAgainTest() { DealFromSeed(kSeed); }

    void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), key, modifiers);
    }
    void PlayThisBoardAgain() { Type(Qt::Key_R, Qt::ControlModifier); }
    void DealAgainWithThisPicture() { Type(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier); }
    // Offscreen has no window manager to give the window back its activation when a dialog
    // closes; this asks for it as one would.
    void ReactivateAfterDialog() {
        Window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    }

    void Press(Cell cell) {
        QTest::mouseClick(platform::WidgetOf(form), Qt::LeftButton, {},
                          QPoint(cell.column * kCell + kCell / 2, cell.row * kCell + kCell / 2));
    }
    // Slides that leave the board unsolved; an odd number always leaves it changed.
    void SlideWithoutWinning(int slides) {
        for (int i = 0; i < slides; ++i)
            Press(NonWinningNeighbour());
    }
    // The solver's fewest presses, the congratulation closed; returns how many there were.
    int WinBySolver() {
        const std::optional<std::vector<int>> presses = SolvingPresses(Tiles);
        EXPECT_TRUE(presses && !presses->empty()) << "the board is home or cannot be won";
        if (!presses || presses->empty())
            return 0;
        AnswerMessageBox();
        for (const int cell : *presses)
            Press({HomeColumn(cell), HomeRow(cell)});
        EXPECT_TRUE(Solved);
        ReactivateAfterDialog();
        return static_cast<int>(presses->size());
    }

    // The board as the window shows it, the gap cover included.
    QImage BoardShown() const {
        return platform::WidgetOf(form)->grab().toImage().copy(0, 0, 240, 240);
    }
    // The moves label's tip, once the window has shown the board and set it.
    std::string Tip() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form.lblMoves.ToolTip().empty(); }));
        return form.lblMoves.ToolTip();
    }
    QByteArray HighscoreBytes() const { return ReadFile(FilePath("hscore.txt")); }
    std::filesystem::file_time_type HighscoreTime() const {
        return ModificationTime(FilePath("hscore.txt"));
    }
    QStringList FilesBeside() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    void ExpectCoverOnGap() {
        EXPECT_TRUE(form.shpBlackTile.Visible());
        EXPECT_EQ(form.shpBlackTile.Left(), static_cast<float>(GapCell().column * kCell * 15));
        EXPECT_EQ(form.shpBlackTile.Top(), static_cast<float>(GapCell().row * kCell * 15));
    }
};

TEST_F(PlayAgainTest, CtrlRAfterSlidesPutsBackTheDealtBoardWithTheCountAtZero) {
    StartUp();
    const std::vector<TileRec> dealt = Tiles;
    const int fewest = SlidesFromHome(dealt);
    ASSERT_GT(fewest, 0);
    ASSERT_EQ(Tip(), CanBeWon(fewest));
    const QImage dealtShown = BoardShown();
    Type(Qt::Key_T);
    SlideWithoutWinning(3);
    ASSERT_FALSE(SameBoard(Tiles, dealt));
    ASSERT_EQ(form.lblMoves.Caption(), Label(3, 0));
    AgeFile(FilePath("hscore.txt"));
    const auto written = HighscoreTime();
    const QStringList files = FilesBeside();

    PlayThisBoardAgain();

    EXPECT_TRUE(SameBoard(Tiles, dealt));
    EXPECT_EQ(BoardShown(), dealtShown);
    ExpectCoverOnGap();
    EXPECT_EQ(MoveCount, 0);
    EXPECT_EQ(form.lblMoves.Caption(), Label(0, 0));
    EXPECT_EQ(form.lblMoves.ToolTip(), CanBeWon(fewest));
    EXPECT_EQ(form.cmdHint.Caption(), "Hide thumbnail");
    EXPECT_EQ(HighscoreTime(), written);
    EXPECT_EQ(FilesBeside(), files);
    // Play goes on from the dealt board.
    SlideWithoutWinning(1);
    EXPECT_EQ(MoveCount, 1);
}

TEST_F(PlayAgainTest, CtrlRAfterAWinPlaysTheSameBoardAgain) {
    StartUp();
    const std::vector<TileRec> dealt = Tiles;
    const int fewest = SlidesFromHome(dealt);
    const QImage dealtShown = BoardShown();
    const int total = WinBySolver();
    ASSERT_EQ(total, fewest);
    ASSERT_EQ(form.cmdHint.Caption(), "Hide thumbnail");
    ASSERT_FALSE(form.shpBlackTile.Visible());

    PlayThisBoardAgain();

    EXPECT_FALSE(Solved);
    EXPECT_TRUE(SameBoard(Tiles, dealt));
    EXPECT_EQ(BoardShown(), dealtShown);
    ExpectCoverOnGap();
    EXPECT_EQ(MoveCount, 0);
    EXPECT_EQ(form.lblMoves.Caption(), Label(0, total));
    EXPECT_EQ(form.lblMoves.ToolTip(), CanBeWon(fewest));
    // The thumbnail that the win showed stays shown.
    EXPECT_EQ(form.cmdHint.Caption(), "Hide thumbnail");
    // Presses slide pieces again.
    SlideWithoutWinning(1);
    EXPECT_EQ(MoveCount, 1);
    EXPECT_EQ(form.lblMoves.Caption(), Label(1, total));
}

// A win after a restart counts its slides from the restart, and the best follows the rule of
// any win: a total at most the stored best, or any total over no best, is stored.
struct RestartWinCase {
    const char* name;
    std::optional<int> bestOverTotal; // the stored best less the total; none: 0 stored
    bool stored;
};

class RestartWinTest : public PlayAgainTest,
                       public ::testing::WithParamInterface<RestartWinCase> {};

TEST_P(RestartWinTest, StoresTheBestByTheRuleOfEveryWin) {
    const RestartWinCase& c = GetParam();
    StartUp();
    const int total = SlidesFromHome(Tiles);
    ASSERT_GT(total, 1) << "the seed deals a board too short for every case";
    SlideWithoutWinning(3);
    PlayThisBoardAgain();
    const int best = c.bestOverTotal ? total + *c.bestOverTotal : 0;
    WriteFile(FilePath("hscore.txt"), LittleEndian(best));
    AgeFile(FilePath("hscore.txt"));
    const auto before = HighscoreTime();

    ASSERT_EQ(WinBySolver(), total);

    const int kept = c.stored ? total : best;
    EXPECT_EQ(HighscoreBytes(), LittleEndian(kept));
    EXPECT_EQ(HighscoreTime() != before, c.stored);
    EXPECT_EQ(MoveCount, total);
    EXPECT_EQ(form.lblMoves.Caption(), Label(total, kept));
}

INSTANTIATE_TEST_SUITE_P(
    PlayAgain, RestartWinTest,
    ::testing::Values(
        RestartWinCase{.name = "NoBestYet", .bestOverTotal = std::nullopt, .stored = true},
        RestartWinCase{.name = "BestAboveTotal", .bestOverTotal = 3, .stored = true},
        RestartWinCase{.name = "BestEqualToTotal", .bestOverTotal = 0, .stored = true},
        RestartWinCase{.name = "BestBelowTotal", .bestOverTotal = -1, .stored = false}),
    [](const auto& info) { return info.param.name; });

TEST_F(PlayAgainTest, CtrlShiftNDealsThePictureBeingPlayedAsNewGameWould) {
    // A picture of the player's own, unlike the default one in every piece.
    QImage own = NinePiecePicture();
    own.invertPixels();
    WriteBmp(FilePath("own.bmp"), own);
    const std::string ownPath = Path("own.bmp");
    StartUp();
    AnswerInputBox([&](platform::InputDialog* dialog) {
        dialog->field()->setText(QString::fromStdString(ownPath));
        dialog->accept();
    });
    Type(Qt::Key_N, Qt::ControlModifier);
    ReactivateAfterDialog();
    Type(Qt::Key_T);
    SlideWithoutWinning(1);
    const std::vector<TileRec> before = Tiles;
    const QStringList files = FilesBeside();
    AgeFile(FilePath("hscore.txt"));
    const auto written = HighscoreTime();

    DealFromSeed(kSeed + 1);
    DealAgainWithThisPicture();

    const std::vector<TileRec> dealt = Tiles;
    EXPECT_FALSE(SameBoard(dealt, before));
    const int fewest = SlidesFromHome(dealt);
    EXPECT_GT(fewest, 0);
    EXPECT_EQ(Tip(), CanBeWon(fewest));
    // The pieces are the own picture's, the gap covered.
    const std::vector<int> shown = PiecesShown(BoardShown(), own);
    EXPECT_TRUE(IsShuffledBoard(shown));
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(shown[IndexOf(CellOf(i))], Tiles[i].Number == 0 ? kGapShown : i) << "entry " << i;
    }
    ExpectCoverOnGap();
    EXPECT_FALSE(Solved);
    EXPECT_EQ(MoveCount, 0);
    EXPECT_EQ(form.lblMoves.Caption(), Label(0, 0));
    EXPECT_EQ(form.cmdHint.Caption(), "Hide thumbnail");
    EXPECT_EQ(HighscoreTime(), written);
    EXPECT_EQ(FilesBeside(), files);

    // "New Game" with that picture, from the same draws, deals the same board.
    DealFromSeed(kSeed + 1);
    AnswerInputBox([&](platform::InputDialog* dialog) {
        dialog->field()->setText(QString::fromStdString(ownPath));
        dialog->accept();
    });
    Type(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(SameBoard(Tiles, dealt));
}

TEST_F(PlayAgainTest, CtrlShiftNAfterAWinDealsAGameToPlay) {
    StartUp();
    const int total = WinBySolver();
    ASSERT_GT(total, 0);

    DealAgainWithThisPicture();

    EXPECT_FALSE(Solved);
    EXPECT_FALSE(IsSolved());
    ExpectCoverOnGap();
    EXPECT_EQ(form.lblMoves.Caption(), Label(0, total));
    EXPECT_EQ(Tip(), CanBeWon(SlidesFromHome(Tiles)));
    SlideWithoutWinning(1);
    EXPECT_EQ(MoveCount, 1);
}

// What the game shows and holds, to tell whether a key changed any of it.
struct GameSeen {
    std::vector<TileRec> tiles;
    std::vector<TileRec> dealt;
    std::int32_t moves;
    bool solved;
    std::string label;
    std::string tip;
    std::string thumbnail;
    bool cover;
};

GameSeen See(FrmMain& form) {
    return {Tiles,
            DealtTiles,
            MoveCount,
            Solved != 0,
            form.lblMoves.Caption(),
            form.lblMoves.ToolTip(),
            form.cmdHint.Caption(),
            form.shpBlackTile.Visible()};
}

void ExpectSame(const GameSeen& seen, const GameSeen& before) {
    EXPECT_TRUE(SameBoard(seen.tiles, before.tiles));
    EXPECT_TRUE(SameBoard(seen.dealt, before.dealt));
    EXPECT_EQ(seen.moves, before.moves);
    EXPECT_EQ(seen.solved, before.solved);
    EXPECT_EQ(seen.label, before.label);
    EXPECT_EQ(seen.tip, before.tip);
    EXPECT_EQ(seen.thumbnail, before.thumbnail);
    EXPECT_EQ(seen.cover, before.cover);
}

// Neither key has anything to play again without a dealt board or without its picture.
TEST_F(PlayAgainTest, NeitherKeyDoesAnythingWithoutADealtBoardOrItsPicture) {
    StartUp();
    SlideWithoutWinning(1);
    ASSERT_FALSE(Tip().empty());
    const std::vector<TileRec> dealt = DealtTiles;
    const std::int32_t picture = PictureDC;
    for (const bool withoutBoard : {true, false}) {
        SCOPED_TRACE(withoutBoard ? "no dealt board" : "no picture");
        if (withoutBoard)
            DealtTiles.clear();
        else
            PictureDC = 0;
        const GameSeen before = See(form);

        PlayThisBoardAgain();
        DealAgainWithThisPicture();

        ExpectSame(See(form), before);
        DealtTiles = dealt;
        PictureDC = picture;
    }
}

// Each kind of box the game opens.
struct BoxCase {
    const char* name;
    // Opens the box and calls inside with it, from the box's own event loop; inside closes it.
    std::function<void(PlayAgainTest&, FrmMain&, std::function<void(QWidget*)>)> open;
};

class DeadKeysTest : public PlayAgainTest, public ::testing::WithParamInterface<BoxCase> {
public:
    // Both keys, at the window and at the box.
    void PressBothKeys(QWidget* box) {
        for (QWindow* window : {Window(), box->windowHandle()}) {
            QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
            QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        }
    }
};

TEST_P(DeadKeysTest, NeitherKeyDoesAnythingWhileTheBoxIsOpen) {
    StartUp();
    Type(Qt::Key_T);
    SlideWithoutWinning(1);
    ASSERT_EQ(Tip().empty(), false);
    GameSeen during{};
    GameSeen atOpen{};
    bool opened = false;

    GetParam().open(*this, form, [&](QWidget* box) {
        opened = true;
        atOpen = See(form);
        PressBothKeys(box);
        EXPECT_EQ(QApplication::activeModalWidget(), box);
        during = See(form);
        box->close();
    });

    ASSERT_TRUE(opened);
    ExpectSame(during, atOpen);
    EXPECT_FALSE(platform::HasEnded());
}

// The New Game box, answered with Cancel.
void OpenInputBox(PlayAgainTest&, FrmMain& form, std::function<void(QWidget*)> inside) {
    AnswerInputBox([inside](platform::InputDialog* dialog) { inside(dialog); });
    QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);
}

// The file dialog of "Browse…", over the New Game box.
void OpenFileDialog(PlayAgainTest&, FrmMain& form, std::function<void(QWidget*)> inside) {
    AnswerInputBox([inside](platform::InputDialog* dialog) {
        AnswerModal([inside](QWidget* modal) {
            ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
            inside(modal);
        });
        QTest::mouseClick(dialog->browseButton(), Qt::LeftButton);
        dialog->reject();
    });
    QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);
}

// The congratulation, opened by the winning slide.
void OpenMessageBox(PlayAgainTest& test, FrmMain&, std::function<void(QWidget*)> inside) {
    const std::optional<std::vector<int>> presses = SolvingPresses(Tiles);
    ASSERT_TRUE(presses && !presses->empty());
    for (std::size_t k = 0; k + 1 < presses->size(); ++k)
        test.Press(CellAt((*presses)[k]));
    AnswerModal([inside](QWidget* modal) {
        ASSERT_NE(qobject_cast<QMessageBox*>(modal), nullptr);
        inside(modal);
    });
    test.Press(CellAt(presses->back()));
}

INSTANTIATE_TEST_SUITE_P(PlayAgain, DeadKeysTest,
                         ::testing::Values(BoxCase{.name = "InputBox", .open = OpenInputBox},
                                           BoxCase{.name = "FileDialog", .open = OpenFileDialog},
                                           BoxCase{.name = "MessageBox", .open = OpenMessageBox}),
                         [](const auto& info) { return info.param.name; });

} // namespace
