/*
 * Plays the game through its real window with simulated clicks and keys, then checks what the
 * player sees, the globals Tiles, MoveCount and Solved, the bytes of the high-score file and the
 * count of live graphics objects. A test puts the picture and, where it needs one, the high-score
 * file in place first, then calls StartUp(), which reads both, then acts through the helpers of
 * GameTest. Message and input boxes open inside the call that causes them, so their answer is set
 * up before that call. Most variations are tables of cases whose members are data or small
 * functions run by one parameterised test body.
 */
#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "platform/environment.h"
#include "platform/form.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/game_window.h"
#include "support/testkit.h"

#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QtEndian>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ::PrintTo;

// Extra bytes placed after the four that hold the best. A save that truncated or rewrote the whole
// file would lose them, so comparing the full contents shows that only the first four bytes
// changed.
const QByteArray kTail = "tail";
const std::string kNewGamePrompt = "Type in the path for the picture you want to use:\n"
                                   "(Press enter to use default)\n\n"
                                   "Picture must be 240x240)";

// The window is frmMain from its making until it goes, whether or not it ever ran.
TEST(FrmMainTest, IsTheWindowFromItsMakingUntilItGoes) {
    // Held by pointer so that reset() runs the destructor in the middle of the test, while frmMain
    // can still be looked at afterwards.
    auto form = std::make_unique<FrmMain>();
    EXPECT_EQ(frmMain, form.get());
    form.reset();
    EXPECT_EQ(frmMain, nullptr);
}

// Adds to the window fixture the steps a player takes and the checks that several tests share. It
// does not start the game on its own: each test calls StartUp() once its files are ready.
class GameTest : public GameWindowTest {
protected:
    QString Highscore() const { return FilePath("hscore.txt"); }
    QByteArray HighscoreBytes() const { return ReadFile(Highscore()); }
    void WriteHighscore(const QByteArray& bytes) const { WriteFile(Highscore(), bytes); }
    // Returns the file's time for a later comparison with HighscoreTime(). Bytes alone cannot show
    // a write that stores the value already there; a changed time can.
    std::filesystem::file_time_type AgeHighscore() const { return AgeFile(Highscore()); }
    std::filesystem::file_time_type HighscoreTime() const { return ModificationTime(Highscore()); }

    // QFile::copy does not overwrite, so this fails if puzzle.bmp is already there; use either
    // this or UsePieces() in a test, before StartUp(). A failed ASSERT leaves only this helper,
    // and the calling test runs on.
    void UseDefaultPicture() const {
        ASSERT_TRUE(QFile::copy(PLAQUOR_DEFAULT_PICTURE, FilePath("puzzle.bmp")));
    }
    // Gives back the same picture it writes, so that a test can hand it to ExpectBoardShown()
    // later. It has to run before StartUp(), which ends the program when puzzle.bmp cannot be
    // used.
    QImage UsePieces() const {
        WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture());
        return NinePiecePicture();
    }

    void StartUp() { platform::Start(form); }

    // Turns a cell into the window point at its centre, away from the borders with other cells.
    // With cells 80 pixels wide, column 2 and row 0 give the point (200, 40).
    void Press(Cell cell, Qt::MouseButton button = Qt::LeftButton) {
        PressAt(QPoint(cell.column * kCell + kCell / 2, cell.row * kCell + kCell / 2), button);
    }
    void PressAt(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(platform::WidgetOf(form), button, {}, point);
    }
    // Presses the piece that completes the picture and closes the congratulation box; during
    // the box, inside runs.
    void Win(Cell cell, std::function<void(QMessageBox*)> inside = {}) {
        // Set up before the press, because the congratulation box opens and closes within it. Once
        // Press() returns, the win has been fully handled and the caller can check its results.
        AcceptMessageBox(inside);
        Press(cell);
    }
    void ClickButton(platform::CommandButton& button) {
        QTest::mouseClick(platform::WidgetOf(button), Qt::LeftButton);
    }
    // Clicks "New Game"; answer gets the input box and must close it.
    void NewGame(std::function<void(platform::InputDialog*)> answer) {
        // The input box opens inside the click, so the answer has to be waiting already. An answer
        // that leaves the box open would keep the click from returning.
        AnswerInputBox(std::move(answer));
        ClickButton(form.cmdNewGame);
    }

    // True only if every pixel inside the frame has the background colour, so a single leftover
    // pixel of the thumbnail is enough to fail. The frame is left out through contentsRect(), and
    // the mask drops the alpha byte that QImage::pixel() puts above the 24 colour bits.
    bool ThumbnailCleared() {
        const QImage shown = platform::WidgetOf(form.picHint)->grab().toImage();
        const QRect inner = platform::WidgetOf(form.picHint)->contentsRect();
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                if ((shown.pixel(x, y) & 0xffffff) != form.picHint.BackColor())
                    return false;
            }
        }
        return true;
    }
    // The thumbnail of NinePiecePicture shows each piece's colour at the piece's centre.
    void ExpectThumbnailOfPieces() {
        const QImage shown = platform::WidgetOf(form.picHint)->grab().toImage();
        const QRect inner = platform::WidgetOf(form.picHint)->contentsRect();
        for (int n = 0; n < 9; ++n) {
            // Pieces are numbered down the columns: n / 3 is the column and n % 3 the row. The
            // centre of column c lies at (2c + 1) / 6 of the width, so piece 5, in column 1 and
            // row 2, is sampled at 3/6 across and 5/6 down. Multiplying before dividing keeps the
            // integer result from collapsing to zero.
            const QColor seen =
                shown.pixelColor(inner.left() + inner.width() * (2 * (n / 3) + 1) / 6,
                                 inner.top() + inner.height() * (2 * (n % 3) + 1) / 6);
            const QColor piece = QColor::fromRgb(PieceColor(n));
            EXPECT_NEAR(seen.red(), piece.red(), 2) << "piece " << n;
            EXPECT_NEAR(seen.green(), piece.green(), 2) << "piece " << n;
            EXPECT_NEAR(seen.blue(), piece.blue(), 2) << "piece " << n;
        }
    }
    // The window shows the board drawn from picture, the gap's cell covered unless the whole
    // picture is out.
    void ExpectBoardShown(const QImage& picture, bool whole) {
        // Compares a count for each cell with nine zeros instead of one total, so a failure prints
        // which cells are wrong and by how many pixels.
        EXPECT_EQ(WrongPixelsPerCell(platform::WidgetOf(form)->grab().toImage(),
                                     ExpectedBoard(picture, form.shpBlackTile.BackColor(), whole)),
                  std::vector<int>(9, 0));
    }
    // Checks the cover both as the game's own control and as the Qt widget on the screen, since
    // the first could say visible while the second is not shown.
    void ExpectCoverOnGap() {
        EXPECT_TRUE(form.shpBlackTile.Visible());
        EXPECT_TRUE(platform::WidgetOf(form.shpBlackTile)->isVisible());
        // Tile positions are in pixels, while Left and Top use a unit of which 15 make one pixel.
        // A gap at X = 160 therefore needs a cover with Left = 2400.
        EXPECT_EQ(form.shpBlackTile.Left(), Tiles[FindBlank()].X * 15.0f);
        EXPECT_EQ(form.shpBlackTile.Top(), Tiles[FindBlank()].Y * 15.0f);
    }
    // The fixture's form object outlives the end of the program, which is why its widget can still
    // be asked whether it is visible. That frmMain is already null here shows that ending the
    // program clears it without waiting for the form's destructor.
    void ExpectEndedAndReleased(int status) {
        EXPECT_TRUE(platform::HasEnded());
        EXPECT_EQ(platform::ExitStatus(), status);
        EXPECT_EQ(platform::LiveGdiObjects(), 0);
        EXPECT_TRUE(Tiles.empty());
        EXPECT_TRUE(HomeTiles.empty());
        EXPECT_TRUE(DealtTiles.empty());
        EXPECT_EQ(frmMain, nullptr);
        EXPECT_FALSE(platform::WidgetOf(form)->isVisible());
    }
};

struct StartUpCase {
    const char* name;
    std::optional<std::int32_t> best; // none: no high-score file
    const char* label;
};

class StartUpTest : public GameTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUpTest, ShowsAShuffledBoardWithTheGapCoveredAndTheStoredBest) {
    // With no value the file is left out altogether, which is a different case from a file that
    // holds zero.
    if (GetParam().best)
        WriteHighscore(LittleEndian(*GetParam().best));
    UseDefaultPicture();

    StartUp();

    EXPECT_FALSE(platform::HasEnded());
    EXPECT_TRUE(platform::WidgetOf(form)->isVisible());
    EXPECT_EQ(form.lblMoves.Caption(), GetParam().label);
    ASSERT_EQ(Tiles.size(), 9u);
    ASSERT_EQ(HomeTiles.size(), 9u);
    // The arrangement of the pieces and the Solved flag are checked separately: a shuffle must not
    // deal the finished picture, and the flag must not be left set.
    EXPECT_FALSE(IsSolved());
    EXPECT_FALSE(Solved);
    EXPECT_EQ(MoveCount, 0);
    ExpectCoverOnGap();
    ExpectBoardShown(QImage(PLAQUOR_DEFAULT_PICTURE), false);
    EXPECT_EQ(form.cmdHint.Caption(), "Show thumbnail");
    EXPECT_TRUE(ThumbnailCleared());
}

// With no high-score file the label shows a best of 0, the same text a stored zero would give.
INSTANTIATE_TEST_SUITE_P(Game, StartUpTest,
                         ::testing::Values(StartUpCase{.name = "NoHighscoreFile",
                                                       .best = std::nullopt,
                                                       .label = "# moves: 0\r\nHighscore: 0"},
                                           StartUpCase{.name = "StoredBest",
                                                       .best = 9,
                                                       .label = "# moves: 0\r\nHighscore: 9"}),
                         [](const auto& info) { return info.param.name; });

// A picture the game cannot start with. The function receives the path of puzzle.bmp and leaves
// there whatever the case calls for, which for the first case is nothing.
struct BadPicture {
    const char* name;
    std::function<void(const QString&)> make;
};

// The two wrong sizes each break one dimension only, 200 x 240 and 240 x 239, so width and height
// are both shown to be checked. The second is a single pixel row short, which rules out a tolerant
// comparison.
const std::vector<BadPicture> kBadPictures = {
    {.name = "Missing", .make = [](const QString&) {}},
    {.name = "NotABmp",
     .make = [](const QString& path) { WriteFile(path, "not a picture at all"); }},
    {.name = "TooNarrow",
     .make = [](const QString& path) { WriteBmp(path, NinePiecePicture().copy(0, 0, 200, 240)); }},
    {.name = "TooLow",
     .make = [](const QString& path) { WriteBmp(path, NinePiecePicture().copy(0, 0, 240, 239)); }},
};

class BadStartPictureTest : public GameTest, public ::testing::WithParamInterface<BadPicture> {};

TEST_P(BadStartPictureTest, IsFatalBeforeTheWindowShows) {
    GetParam().make(FilePath("puzzle.bmp"));
    // Counts show events from before the start. Asking isVisible() at the end would miss a window
    // that appeared briefly and was hidden again when the program ended.
    ShowCounter shows;
    platform::WidgetOf(form)->installEventFilter(&shows);
    SeenBox seen;
    AnswerMessageBox(&seen);

    StartUp();

    EXPECT_EQ(seen.text, "Error while loading bitmap. Quitting...");
    EXPECT_EQ(seen.title, "FATAL ERROR");
    EXPECT_EQ(shows.shows, 0);
    // Status 1 marks the failed start, whereas quitting from the window gives 0 in EndingTest.
    ExpectEndedAndReleased(1);
    // The best was read first, which creates the file empty.
    EXPECT_TRUE(QFile::exists(Highscore()));
    EXPECT_TRUE(HighscoreBytes().isEmpty());
}

TEST_P(BadStartPictureTest, LeavesAStoredBestAsItWas) {
    GetParam().make(FilePath("puzzle.bmp"));
    const QByteArray stored = LittleEndian(7) + kTail;
    WriteHighscore(stored);
    // Taken after the test's own write and before the start, so that any difference later can come
    // only from the game.
    const auto time = AgeHighscore();
    AnswerMessageBox();

    StartUp();

    EXPECT_TRUE(platform::HasEnded());
    EXPECT_EQ(HighscoreBytes(), stored);
    EXPECT_EQ(HighscoreTime(), time);
}

INSTANTIATE_TEST_SUITE_P(Game, BadStartPictureTest, ::testing::ValuesIn(kBadPictures),
                         [](const auto& info) { return info.param.name; });

// One finished game and what it should do to the stored best. The total is earlier + 1, because
// the winning slide counts as well.
struct WinCase {
    const char* name;
    std::optional<std::int32_t> best; // none: no high-score file when the game is won
    std::int32_t earlier;             // slides before the winning one
    bool thumbnailShown;
    bool stores;       // the total is written as the new best
    const char* label; // the moves label after the win
};

class WinTest : public GameTest, public ::testing::WithParamInterface<WinCase> {};

TEST_P(WinTest, ShowsThePictureCongratulatesAndAppliesTheHighscoreRule) {
    const WinCase& c = GetParam();
    if (c.best)
        WriteHighscore(LittleEndian(*c.best) + kTail);
    const QImage picture = UsePieces();
    StartUp();
    if (c.thumbnailShown)
        ClickButton(form.cmdHint);
    // Starting the game creates the high-score file when there is none, so the case without a file
    // has to delete it after StartUp(), not simply skip writing it. In the other cases the file's
    // time is set here, so the start itself cannot affect the later comparison.
    if (c.best)
        AgeHighscore();
    else
        ASSERT_TRUE(QFile::remove(Highscore()));
    const QByteArray before = HighscoreBytes();
    // Stays empty when there is no file, as there is then no modification time to ask for; the
    // checks of the time below are skipped in that case.
    const auto time = c.best ? std::optional(HighscoreTime()) : std::nullopt;
    const std::string labelBefore = form.lblMoves.Caption();
    // Rearranges the board so that pressing the returned cell completes the picture. It needs the
    // tiles that StartUp() deals, so it cannot come earlier.
    const Cell winning = OneSlideFromHome();
    // The earlier slides are set instead of played. This does not refresh the moves label, which
    // still shows its text from the start until the win is handled.
    MoveCount = c.earlier;
    const std::int32_t total = c.earlier + 1;

    QString text, title;
    Win(winning, [&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        // These checks run while the box is open and fix the order of a win: the player is
        // congratulated first, and only after the box is closed are the move counted, the best
        // written and the label renewed.
        EXPECT_EQ(form.lblMoves.Caption(), labelBefore);
        EXPECT_EQ(MoveCount, c.earlier);
        EXPECT_EQ(HighscoreBytes(), before);
        if (time) {
            EXPECT_EQ(HighscoreTime(), *time);
        }
    });

    EXPECT_EQ(text, "Woohoo!! You did it!");
    EXPECT_EQ(title, "Plaquor");
    EXPECT_TRUE(Solved);
    EXPECT_EQ(MoveCount, total);
    EXPECT_FALSE(form.shpBlackTile.Visible());
    EXPECT_FALSE(platform::WidgetOf(form.shpBlackTile)->isVisible());
    ExpectBoardShown(picture, true);
    // A win flips the thumbnail, just as a click on its button would: one that was shown is
    // cleared, and one that was hidden is drawn. The button's caption names the next action, so it
    // reads "Hide thumbnail" while the thumbnail is out.
    if (c.thumbnailShown) {
        EXPECT_EQ(form.cmdHint.Caption(), "Show thumbnail");
        EXPECT_TRUE(ThumbnailCleared());
    } else {
        EXPECT_EQ(form.cmdHint.Caption(), "Hide thumbnail");
        ExpectThumbnailOfPieces();
    }
    // A save replaces the first four bytes and keeps the rest. For a total of 12 the file becomes
    // 0C 00 00 00 followed by the tail; where no file existed it holds the four bytes alone.
    EXPECT_EQ(HighscoreBytes(),
              c.stores ? LittleEndian(total) + (c.best ? kTail : QByteArray()) : before);
    // For an equal total, 20 against 20, the contents are the same before and after, so the
    // changed time is the only sign that the file was written.
    if (time) {
        EXPECT_EQ(HighscoreTime() != *time, c.stores);
    }
    EXPECT_EQ(form.lblMoves.Caption(), c.label);
}

// Together these cases pin down the rule: the total is stored when it is at most the best, or when
// the best is zero or below. Against a best of 20, totals of 12 and 20 are written while 21 and 25
// are not; a best of 0 or -3 gives way to 31 or 41, since neither counts as a real record. A
// missing file behaves like a best of zero.
INSTANTIATE_TEST_SUITE_P(Game, WinTest,
                         ::testing::Values(WinCase{.name = "LowerTotalIsStored",
                                                   .best = 20,
                                                   .earlier = 11,
                                                   .thumbnailShown = false,
                                                   .stores = true,
                                                   .label = "# moves: 12\r\nHighscore: 12"},
                                           WinCase{.name = "EqualTotalIsWrittenAgain",
                                                   .best = 20,
                                                   .earlier = 19,
                                                   .thumbnailShown = true,
                                                   .stores = true,
                                                   .label = "# moves: 20\r\nHighscore: 20"},
                                           WinCase{.name = "HigherTotalWritesNothing",
                                                   .best = 20,
                                                   .earlier = 24,
                                                   .thumbnailShown = false,
                                                   .stores = false,
                                                   .label = "# moves: 25\r\nHighscore: 20"},
                                           WinCase{.name = "OneAboveTheBestWritesNothing",
                                                   .best = 20,
                                                   .earlier = 20,
                                                   .thumbnailShown = true,
                                                   .stores = false,
                                                   .label = "# moves: 21\r\nHighscore: 20"},
                                           WinCase{.name = "ZeroBestTakesTheTotal",
                                                   .best = 0,
                                                   .earlier = 30,
                                                   .thumbnailShown = true,
                                                   .stores = true,
                                                   .label = "# moves: 31\r\nHighscore: 31"},
                                           WinCase{.name = "NegativeBestTakesTheTotal",
                                                   .best = -3,
                                                   .earlier = 40,
                                                   .thumbnailShown = false,
                                                   .stores = true,
                                                   .label = "# moves: 41\r\nHighscore: 41"},
                                           WinCase{.name = "NoFileTakesTheTotal",
                                                   .best = std::nullopt,
                                                   .earlier = 5,
                                                   .thumbnailShown = true,
                                                   .stores = true,
                                                   .label = "# moves: 6\r\nHighscore: 6"},
                                           WinCase{.name = "FirstSlideWinStoresOne",
                                                   .best = 20,
                                                   .earlier = 0,
                                                   .thumbnailShown = false,
                                                   .stores = true,
                                                   .label = "# moves: 1\r\nHighscore: 1"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(GameTest, PressesAfterAWinChangeNothing) {
    UsePieces();
    StartUp();
    Win(OneSlideFromHome());
    const std::vector<TileRec> board = Tiles;
    const std::int32_t moves = MoveCount;
    const std::string label = form.lblMoves.Caption();

    // Covers all nine cells with both buttons, because the ones beside the gap would slide if the
    // game were still on.
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            Press({column, row}, Qt::LeftButton);
            Press({column, row}, Qt::RightButton);
        }
    }

    EXPECT_TRUE(SameBoard(Tiles, board));
    EXPECT_EQ(MoveCount, moves);
    EXPECT_EQ(form.lblMoves.Caption(), label);
    EXPECT_FALSE(platform::HasEnded());
}

class ButtonTest : public GameTest, public ::testing::WithParamInterface<Qt::MouseButton> {};

TEST_P(ButtonTest, APressBesideTheGapSlidesAndCounts) {
    const QImage picture = UsePieces();
    StartUp();
    // Picks a piece whose slide does not finish the picture. A winning slide would open the
    // congratulation box, and nothing here is set up to close it.
    const Cell cell = NonWinningNeighbour();
    // Worked out from the current tiles, so it has to be computed before the press moves them.
    const std::vector<TileRec> expected = AfterSlide(cell);

    Press(cell, GetParam());

    EXPECT_TRUE(SameBoard(Tiles, expected));
    EXPECT_EQ(MoveCount, 1);
    EXPECT_EQ(form.lblMoves.Caption(), "# moves: 1\r\nHighscore: 0");
    EXPECT_FALSE(Solved);
    ExpectCoverOnGap();
    ExpectBoardShown(picture, false);
}

INSTANTIATE_TEST_SUITE_P(Game, ButtonTest, ::testing::Values(Qt::LeftButton, Qt::RightButton),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in a case
                             // name, so the button is turned into a word.
                             return info.param == Qt::LeftButton ? "Left" : "Right";
                         });

TEST_F(GameTest, PressesBackAndForthCountEverySlide) {
    UsePieces();
    StartUp();
    // Remembered before the first press. After it, the moved piece sits in this cell and the gap
    // is where the piece was, so pressing here slides the same piece back. The board is then as it
    // began, but both slides count.
    const Cell gap = GapCell();
    const Cell cell = NonWinningNeighbour();
    const std::vector<TileRec> start = Tiles;

    Press(cell);
    Press(gap);

    EXPECT_TRUE(SameBoard(Tiles, start));
    EXPECT_EQ(MoveCount, 2);
    EXPECT_EQ(form.lblMoves.Caption(), "# moves: 2\r\nHighscore: 0");
}

// A press that must not move anything. The point is a function because the place of the gap is
// known only after StartUp() has shuffled; the test calls it after that.
struct IdlePress {
    const char* name;
    std::function<QPoint()> point;
};

// The last two points lie 5 pixels past the third column or row, level with the middle of the
// board, so they catch a press outside being taken for a cell at the edge.
const std::vector<IdlePress> kIdlePresses = {
    {.name = "OnTheGap",
     .point =
         [] {
             return QPoint(GapCell().column * kCell + kCell / 2, GapCell().row * kCell + kCell / 2);
         }},
    {.name = "FarFromTheGap",
     .point =
         [] {
             const Cell gap = GapCell();
             // Differs from the gap in both column and row, so it is never one of its neighbours.
             // For a gap at (1, 1) this gives (2, 2), which touches it only diagonally; for a gap
             // at (2, 0) it gives (0, 2).
             const Cell far{gap.column < 2 ? 2 : 0, gap.row < 2 ? 2 : 0};
             return QPoint(far.column * kCell + kCell / 2, far.row * kCell + kCell / 2);
         }},
    {.name = "RightOfTheBoard", .point = [] { return QPoint(3 * kCell + 5, kCell + kCell / 2); }},
    {.name = "BelowTheBoard", .point = [] { return QPoint(kCell + kCell / 2, 3 * kCell + 5); }},
};

class IdlePressTest : public GameTest, public ::testing::WithParamInterface<IdlePress> {};

TEST_P(IdlePressTest, DoesNotSlide) {
    UsePieces();
    StartUp();
    const std::vector<TileRec> board = Tiles;
    const std::string label = form.lblMoves.Caption();

    PressAt(GetParam().point());

    EXPECT_TRUE(SameBoard(Tiles, board));
    EXPECT_EQ(MoveCount, 0);
    EXPECT_EQ(form.lblMoves.Caption(), label);
    ExpectCoverOnGap();
}

INSTANTIATE_TEST_SUITE_P(Game, IdlePressTest, ::testing::ValuesIn(kIdlePresses),
                         [](const auto& info) { return info.param.name; });

TEST_F(GameTest, ThumbnailButtonDrawsAndClearsInTurn) {
    UsePieces();
    StartUp();

    ClickButton(form.cmdHint);
    EXPECT_EQ(form.cmdHint.Caption(), "Hide thumbnail");
    ExpectThumbnailOfPieces();

    ClickButton(form.cmdHint);
    EXPECT_EQ(form.cmdHint.Caption(), "Show thumbnail");
    EXPECT_TRUE(ThumbnailCleared());
}

struct NewGameCase {
    const char* name;
    bool afterWin;     // the game before was won by its first slide, else it had one slide
    const char* label; // after the first slide of the new game
};

class NewGameTest : public GameTest, public ::testing::WithParamInterface<NewGameCase> {};

TEST_P(NewGameTest, EnterOnTheDefaultStartsAFreshGame) {
    UsePieces();
    StartUp();
    if (GetParam().afterWin)
        Win(OneSlideFromHome());
    else
        Press(NonWinningNeighbour());
    // Counted while the first game holds its picture. The same number after the new game has begun
    // shows that the old picture was released when the new one took its place.
    const int handles = platform::LiveGdiObjects();
    const int decoded = platform::DecodedBmps();
    // A new game sets MoveCount to 0 but leaves the label alone, so the last game's text is
    // expected until the first slide rewrites it.
    const std::string label = form.lblMoves.Caption();

    QString title, prompt, text;
    NewGame([&](platform::InputDialog* dialog) {
        title = dialog->windowTitle();
        prompt = dialog->prompt()->text();
        text = dialog->field()->text();
        // Return is pressed without touching the field, which accepts the default path already
        // filled in.
        QTest::keyClick(dialog, Qt::Key_Return);
    });

    EXPECT_EQ(title, "Choose a picture");
    EXPECT_EQ(prompt.toStdString(), kNewGamePrompt);
    EXPECT_EQ(text.toStdString(), platform::AppPath() + "/puzzle.bmp");
    EXPECT_FALSE(platform::HasEnded());
    EXPECT_EQ(MoveCount, 0);
    EXPECT_FALSE(Solved);
    // An ASSERT, since the checks that follow index into Tiles and would read outside it if the
    // board were empty.
    ASSERT_EQ(Tiles.size(), 9u);
    EXPECT_FALSE(IsSolved());
    ExpectCoverOnGap();
    ExpectBoardShown(NinePiecePicture(), false);
    EXPECT_EQ(platform::LiveGdiObjects(), handles);
    // Checked and played from one decoding.
    EXPECT_EQ(platform::DecodedBmps() - decoded, 1);
    EXPECT_EQ(form.lblMoves.Caption(), label);

    const Cell cell = NonWinningNeighbour();
    const std::vector<TileRec> expected = AfterSlide(cell);
    Press(cell);
    EXPECT_TRUE(SameBoard(Tiles, expected));
    EXPECT_EQ(form.lblMoves.Caption(), GetParam().label);
}

// The game won by its first slide stored a total of 1, there being no earlier best, and so the
// next game's label shows a highscore of 1. A game that was dropped halfway stores nothing and
// leaves it at 0.
INSTANTIATE_TEST_SUITE_P(Game, NewGameTest,
                         ::testing::Values(NewGameCase{.name = "WhilePlaying",
                                                       .afterWin = false,
                                                       .label = "# moves: 1\r\nHighscore: 0"},
                                           NewGameCase{.name = "AfterAWin",
                                                       .afterWin = true,
                                                       .label = "# moves: 1\r\nHighscore: 1"}),
                         [](const auto& info) { return info.param.name; });

struct NoAnswer {
    const char* name;
    std::function<void(platform::InputDialog*)> answer;
};

class NoAnswerTest : public GameTest, public ::testing::WithParamInterface<NoAnswer> {};

TEST_P(NoAnswerTest, HidesTheThumbnailAndTheGameGoesOn) {
    UsePieces();
    StartUp();
    Press(NonWinningNeighbour());
    // The thumbnail is brought out first, because otherwise there would be nothing to see being
    // hidden.
    ClickButton(form.cmdHint);
    const std::vector<TileRec> board = Tiles;
    const std::string label = form.lblMoves.Caption();
    const int handles = platform::LiveGdiObjects();

    std::string captionWhileAsking;
    NewGame([&](platform::InputDialog* dialog) {
        // Read while the box is open: the thumbnail goes away before the question is asked, so it
        // stays hidden even when the player then gives no answer.
        captionWhileAsking = form.cmdHint.Caption();
        GetParam().answer(dialog);
    });

    EXPECT_EQ(captionWhileAsking, "Show thumbnail");
    EXPECT_EQ(form.cmdHint.Caption(), "Show thumbnail");
    EXPECT_TRUE(ThumbnailCleared());
    EXPECT_FALSE(platform::HasEnded());
    EXPECT_TRUE(SameBoard(Tiles, board));
    EXPECT_EQ(MoveCount, 1);
    EXPECT_EQ(form.lblMoves.Caption(), label);
    EXPECT_EQ(platform::LiveGdiObjects(), handles);
    ExpectCoverOnGap();
}

// Accepting an emptied field counts as no answer, just like Cancel; it does not fall back to the
// default picture.
INSTANTIATE_TEST_SUITE_P(
    Game, NoAnswerTest,
    ::testing::Values(NoAnswer{.name = "Cancel",
                               .answer = [](platform::InputDialog* d) { d->reject(); }},
                      NoAnswer{.name = "EmptiedField",
                               .answer =
                                   [](platform::InputDialog* d) {
                                       d->field()->clear();
                                       d->accept();
                                   }}),
    [](const auto& info) { return info.param.name; });

// The player's picture folder, as the test process's data home names it.
QString PictureFolder() {
    // XDG_DATA_HOME has to be set to a folder meant for tests. Unset, it reads as an empty string
    // and the path becomes /plaquor/pictures, which TypedPictureTest deletes.
    return qEnvironmentVariable("XDG_DATA_HOME") + "/plaquor/pictures";
}

// A small baseline JPEG whose frame header claims width x height.
QByteArray JpegClaiming(quint16 width, quint16 height) {
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(QColor(0x40, 0x80, 0xC0));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // An EXPECT, because ASSERT returns without a value and so cannot be used in a function that
    // returns one.
    EXPECT_TRUE(QImageWriter(&buffer, "jpeg").write(small));
    QByteArray jpeg = buffer.data();
    // Walks the header segments, starting after the two-byte start marker. Each segment is FF, a
    // marker byte and a big-endian length that counts itself but not the marker, hence the step of
    // 2 plus the length: a segment at 2 with length 16 leads to the next at 20. The bound keeps
    // both size fields, up to at + 8, inside the data.
    for (qsizetype at = 2; at + 9 < jpeg.size();
         at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2)) {
        if (static_cast<unsigned char>(jpeg[at + 1]) == 0xC0) {
            // In a baseline frame header the marker, the length and one precision byte take five
            // bytes; then comes the height, before the width.
            qToBigEndian(height, jpeg.data() + at + 5);
            qToBigEndian(width, jpeg.data() + at + 7);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return {};
}

// A path typed into the input box and its outcome. The test branches on whether refusal is set;
// where it is empty, played must be given, since calling an empty std::function throws.
struct Typed {
    const char* name;
    // Makes what is typed in the folder and gives the text typed.
    std::function<QString(const QString& folder)> make;
    // The box's message line, given the typed text; none when the game starts on it.
    std::function<QString(const QString& typed)> refusal;
    // The picture the new board is cut from, given the typed text.
    std::function<QImage(const QString& typed)> played = {};
};

QString Name(const QString& typed) {
    return QFileInfo(typed).fileName();
}

// Loads the picture the game saved in the player's folder, so it is called only once the new game
// has started. If nothing was saved the image is null, which the test checks before comparing.
QImage MadeOf(const char* name) {
    return QImage(PictureFolder() + "/" + name);
}

// Refusals for a missing file repeat the typed path in full, while the others name just the file,
// or the folder that could not be written. Among the playable ones, a board-sized BMP is used
// directly and anything else through a converted BMP in the picture folder. That copy is named
// after what was typed, not after a link's target: link.jpg pointing to holiday.jpg gives
// link.bmp.
const std::vector<Typed> kTyped = {
    {.name = "MissingFile",
     .make = [](const QString& folder) { return folder + "/other.bmp"; },
     .refusal = [](const QString& typed) { return "No such file: " + typed; }},
    {.name = "InAMissingFolder",
     .make = [](const QString& folder) { return folder + "/nowhere/other.bmp"; },
     .refusal = [](const QString& typed) { return "No such file: " + typed; }},
    {.name = "TextFile",
     .make =
         [](const QString& folder) {
             WriteFile(folder + "/other.bmp", "not a picture at all");
             return folder + "/other.bmp";
         },
     .refusal = [](const QString& typed) { return "Not a picture: " + Name(typed); }},
    // As long as a file's name may be: the message line wraps it within the screen.
    {.name = "LongName",
     .make =
         [](const QString& folder) {
             WriteFile(folder + "/" + QString(246, 'n') + ".txt", "not a picture at all");
             return folder + "/" + QString(246, 'n') + ".txt";
         },
     .refusal = [](const QString& typed) { return "Not a picture: " + Name(typed); }},
    {.name = "Folder",
     .make =
         [](const QString& folder) {
             // The path is typed with a slash at its end, for which QFileInfo::fileName() is
             // empty. The expected message therefore spells out "album" instead of using Name().
             QDir(folder).mkdir("album");
             return folder + "/album/";
         },
     .refusal = [](const QString&) { return QString("Not a picture: album"); }},
    {.name = "TooLargeAPhoto",
     .make =
         [](const QString& folder) {
             // The header claims 900 million pixels although the file holds a picture of only 16 x
             // 16, so the case stays small on disk.
             WriteFile(folder + "/huge.jpg", JpegClaiming(30000, 30000));
             return folder + "/huge.jpg";
         },
     .refusal = [](const QString& typed) { return "Too large a picture: " + Name(typed); }},
    {.name = "PictureFolderBlocked",
     .make =
         [](const QString& folder) {
             WriteJpeg(folder + "/holiday.jpg", GridPhoto({1024, 768}));
             // Makes the parent folder and then puts an ordinary file where the picture folder
             // belongs, so that the folder cannot be created. The photo itself is good, which
             // leaves saving as the one thing that can fail.
             EXPECT_TRUE(QDir().mkpath(QFileInfo(PictureFolder()).path()));
             WriteFile(PictureFolder(), "in the way");
             return folder + "/holiday.jpg";
         },
     .refusal = [](const QString&) { return "Cannot save in " + PictureFolder(); }},
    {.name = "BmpOfAnotherSize",
     .make =
         [](const QString& folder) {
             // The size that is fatal for puzzle.bmp at the start is accepted here, because a
             // typed picture is converted first.
             WriteBmp(folder + "/narrow.bmp", NinePiecePicture().copy(0, 0, 200, 240));
             return folder + "/narrow.bmp";
         },
     .refusal = {},
     .played = [](const QString&) { return MadeOf("narrow.bmp"); }},
    {.name = "Photo",
     .make =
         [](const QString& folder) {
             WriteJpeg(folder + "/holiday.jpg", GridPhoto({1024, 768}));
             return folder + "/holiday.jpg";
         },
     .refusal = {},
     .played = [](const QString&) { return MadeOf("holiday.bmp"); }},
    {.name = "LinkToABoardPicture",
     .make =
         [](const QString& folder) {
             WriteBmp(folder + "/board.bmp", Blocks());
             EXPECT_TRUE(QFile::link(folder + "/board.bmp", folder + "/link.bmp"));
             return folder + "/link.bmp";
         },
     .refusal = {},
     .played = [](const QString&) { return Blocks(); }},
    {.name = "LinkToAPhoto",
     .make =
         [](const QString& folder) {
             WriteJpeg(folder + "/holiday.jpg", GridPhoto({1024, 768}));
             EXPECT_TRUE(QFile::link(folder + "/holiday.jpg", folder + "/link.jpg"));
             return folder + "/link.jpg";
         },
     .refusal = {},
     .played = [](const QString&) { return MadeOf("link.bmp"); }},
};

class TypedPictureTest : public GameTest, public ::testing::WithParamInterface<Typed> {};

// What cannot be played is said in the box, which keeps the text; Escape then leaves the game
// as it was. What can be played starts a new game on it.
TEST_P(TypedPictureTest, IsSaidInTheBoxOrPlayed) {
    const QByteArray stored = LittleEndian(7) + kTail;
    WriteHighscore(stored);
    UsePieces();
    // The picture folder is shared by all the cases, so each begins by clearing it. Two calls are
    // needed: the first removes a folder, the second the plain file that PictureFolderBlocked
    // leaves in its place.
    QDir(PictureFolder()).removeRecursively();
    QFile::remove(PictureFolder());
    StartUp();
    Press(NonWinningNeighbour());
    const std::vector<TileRec> board = Tiles;
    const int handles = platform::LiveGdiObjects();
    const auto time = AgeHighscore();
    const QString typed = GetParam().make(dir_.path());

    bool open = false;
    int width = 0;
    QString field, message;
    NewGame([&](platform::InputDialog* dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        dialog->field()->setText(typed);
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        // After Return a refused path leaves the box open and an accepted one closes it. The box's
        // state is copied into locals here, while the dialog is certain to exist, and checked
        // after the click has returned.
        open = dialog->isVisible();
        width = dialog->frameGeometry().width();
        field = dialog->field()->text();
        message = dialog->message()->text();
        if (open)
            QTest::keyClick(dialog->field(), Qt::Key_Escape);
        // A fallback in case Escape did not close the box, so that the click on "New Game" can
        // still return and the test can report its failures.
        if (dialog->isVisible())
            dialog->reject();
    });

    EXPECT_FALSE(platform::HasEnded());
    // Neither outcome concerns the best, so the file must keep its bytes and its time, whichever
    // branch follows.
    EXPECT_EQ(HighscoreBytes(), stored);
    EXPECT_EQ(HighscoreTime(), time);
    if (GetParam().refusal) {
        EXPECT_TRUE(open);
        EXPECT_EQ(field, typed);
        EXPECT_EQ(message, GetParam().refusal(typed));
        EXPECT_LE(width, QGuiApplication::primaryScreen()->availableGeometry().width());
        EXPECT_TRUE(SameBoard(Tiles, board));
        EXPECT_EQ(MoveCount, 1);
        EXPECT_EQ(platform::LiveGdiObjects(), handles);
        ExpectBoardShown(NinePiecePicture(), false);
    } else {
        EXPECT_FALSE(open);
        EXPECT_EQ(MoveCount, 0);
        ASSERT_EQ(Tiles.size(), 9u);
        EXPECT_EQ(platform::LiveGdiObjects(), handles);
        // Asked for only now, because for converted pictures it reads the file the game has just
        // written.
        const QImage played = GetParam().played(typed);
        ASSERT_FALSE(played.isNull());
        ExpectBoardShown(played, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Game, TypedPictureTest, ::testing::ValuesIn(kTyped),
                         [](const auto& info) { return info.param.name; });

struct Ending {
    const char* name;
    std::function<void(FrmMain&)> end;
};

class EndingTest : public GameTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingTest, UnloadsReleasesAndEndsTheProgram) {
    UsePieces();
    StartUp();
    Press(NonWinningNeighbour());

    GetParam().end(form);

    ExpectEndedAndReleased(0);
}

// The button and the window's own close box must lead to the same end: everything released and
// exit status 0.
INSTANTIATE_TEST_SUITE_P(
    Game, EndingTest,
    ::testing::Values(Ending{.name = "Quit",
                             .end =
                                 [](FrmMain& form) {
                                     QTest::mouseClick(platform::WidgetOf(form.cmdEnd),
                                                       Qt::LeftButton);
                                 }},
                      Ending{.name = "CloseBox",
                             .end = [](FrmMain& form) { platform::WidgetOf(form)->close(); }}),
    [](const auto& info) { return info.param.name; });

struct Overflow {
    const char* name;
    bool winning;
};

class OverflowTest : public GameTest, public ::testing::WithParamInterface<Overflow> {};

TEST_P(OverflowTest, EndsTheProgramThroughTheErrorReport) {
    // A best of zero would give way to any total, so the file staying the same at the end shows
    // that the failed win never got as far as storing one.
    WriteHighscore(LittleEndian(0));
    UsePieces();
    StartUp();
    const Cell cell = GetParam().winning ? OneSlideFromHome() : NonWinningNeighbour();
    // One more slide would make 2147483648, which a 32-bit count cannot hold. It is set after the
    // board has been arranged and before the press that has to fail.
    MoveCount = std::numeric_limits<std::int32_t>::max();
    const std::string label = form.lblMoves.Caption();
    const QByteArray stored = HighscoreBytes();

    SeenBox error;
    if (GetParam().winning) {
        // On a win two boxes follow each other, as the count comes after the congratulation. The
        // answer to the error box is set up from inside the first one, so that it meets the second
        // box and not the first.
        Win(cell, [&](QMessageBox*) { AnswerMessageBox(&error); });
    } else {
        AnswerMessageBox(&error);
        Press(cell);
    }

    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_TRUE(platform::HasEnded());
    EXPECT_NE(platform::ExitStatus(), 0);
    // The count stays at its largest value instead of wrapping round to a negative number, and the
    // label is not renewed.
    EXPECT_EQ(MoveCount, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(form.lblMoves.Caption(), label);
    EXPECT_EQ(HighscoreBytes(), stored);
}

INSTANTIATE_TEST_SUITE_P(Game, OverflowTest,
                         ::testing::Values(Overflow{.name = "OnASlide", .winning = false},
                                           Overflow{.name = "OnTheWinningTotal", .winning = true}),
                         [](const auto& info) { return info.param.name; });

} // namespace
