// Keyboard play through the real window: key events go to the window's QWindow, as the
// platform delivers a player's keys, so an open dialog keeps them from the board.
#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "platform/form.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/game_window.h"
#include "support/solver.h"
#include "support/testkit.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtEndian>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::PrintTo;

// Only the positions change hands. Each entry keeps its index and so its identity, which lets a
// test follow one piece through EntryAt and CellOf after the exchange.
void ExchangeCells(int a, int b) {
    std::swap(Tiles[a].X, Tiles[b].X);
    std::swap(Tiles[a].Y, Tiles[b].Y);
}

// Every piece at home but the gap, which stands at the cell, and two other pieces exchanged:
// a board that no slide completes, so any arrow is an ordinary move.
void LayBoardWithGapAt(Cell gap) {
    // The copy puts every entry back on its home cell, so whatever StartUp dealt no longer matters
    // and the layout depends on the gap argument alone.
    Tiles = HomeTiles;
    // The piece that was at home on the asked cell takes the gap's home cell. When the gap is
    // asked for at its own home, both arguments are the same entry and the exchange changes
    // nothing.
    ExchangeCells(FindBlank(), EntryAt(gap));
    std::vector<int> others;
    for (int i = 0; i < 9; ++i) {
        if (i != FindBlank())
            others.push_back(i);
    }
    // The first two entries that are not the gap change places. The gap entry is left out of the
    // list, so it stays on the cell chosen above.
    ExchangeCells(others[0], others[1]);
}

// Where the piece beside the gap comes from for each arrow: the arrow names the way it moves.
Cell SourceOf(Qt::Key arrow, Cell gap) {
    // The piece moves towards the gap, so it starts on the side opposite to the arrow's direction.
    // With the gap at column 1, row 1, Left takes the piece from column 2, row 1. Down is the
    // default branch, so any other key would be treated as Down. The result is not clipped to the
    // board: Left with the gap in column 2 gives column 3, which matches no real cell.
    switch (arrow) {
    case Qt::Key_Left:
        return {gap.column + 1, gap.row};
    case Qt::Key_Right:
        return {gap.column - 1, gap.row};
    case Qt::Key_Up:
        return {gap.column, gap.row + 1};
    default:
        return {gap.column, gap.row - 1};
    }
}

// The shortest run of arrows that brings the board home: the solver's presses, each named by
// the way its piece moves into the gap.
std::vector<Qt::Key> SolveByArrows() {
    // An unsolvable board and a board already at home both give an empty list, so a caller that
    // wants to play must check for that before it uses the last arrow.
    const std::optional<std::vector<int>> presses = SolvingPresses(Tiles);
    if (!presses)
        return {};
    std::vector<Qt::Key> arrows;
    Cell gap = GapCell();
    for (const int press : *presses) {
        // Presses number the cells column by column: press 5 is column 5 / 3 = 1, row 5 % 3 = 2.
        // With the gap at column 1, row 1, that cell lies below it, so the arrow found is Up.
        const Cell from{press / 3, press % 3};
        for (const Qt::Key arrow : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
            if (SourceOf(arrow, gap) == from)
                arrows.push_back(arrow);
        }
        // The pressed piece leaves its cell empty, so the next press has to be measured from
        // there. The board itself is not touched here; the gap is only followed in this local
        // copy.
        gap = from;
    }
    return arrows;
}

class KeyboardTest : public ActiveGameTest {
protected:
    // Offscreen has no window manager to give the window back its activation when a dialog
    // closes; this asks for it as one would.
    void ReactivateAfterDialog() {
        // Keys reach the shortcuts of the active window, so tests that go on typing after a dialog
        // call this first. The assertion below ends only this helper on failure, not the test that
        // called it.
        Window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    }
    // A press and a release are sent together. A key that opens a modal box does not return from
    // here until the box is closed, so the answer to the box must be arranged before the call.
    void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), key, modifiers);
    }
    // The best score is read as the file's first four bytes, little-endian: 05 00 00 00 gives 5. A
    // file shorter than that counts as 0, which also keeps the conversion from reading past the
    // end.
    std::int32_t StoredBest() const {
        QFile file(FilePath("hscore.txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        return bytes.size() < 4 ? 0 : qFromLittleEndian<std::int32_t>(bytes.constData());
    }
    // Nothing has slid since the board was laid out.
    void ExpectUnmoved(const std::vector<TileRec>& board, const std::string& label) {
        // Positions are compared entry by entry, so two pieces that had changed places would be
        // noticed even though the same nine cells were still filled.
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(Tiles[i].X, board[i].X) << "entry " << i;
            EXPECT_EQ(Tiles[i].Y, board[i].Y) << "entry " << i;
        }
        // The count must be zero and not merely unchanged, so this check suits only a board on
        // which no move has been made since the game started.
        EXPECT_EQ(MoveCount, 0);
        EXPECT_EQ(form.lblMoves.Caption(), label);
    }
};

struct ArrowCase {
    const char* name;
    // The key and the gap's cell are the input; the expected source cell below is written out by
    // hand, so the test does not lean on SourceOf.
    Qt::Key arrow;
    Cell gap;
    std::optional<Cell> slides; // the cell whose piece moves into the gap, if any
};

// The parameter interface is added beside the fixture, not a second test base, so GetParam and the
// keyboard helpers are available in one class.
class ArrowTest : public KeyboardTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowTest, SlidesThePieceThatMovesThatWayIntoTheGap) {
    const ArrowCase& c = GetParam();
    StartUp();
    LayBoardWithGapAt(c.gap);
    const std::vector<TileRec> board = Tiles;
    const std::string label = form.lblMoves.Caption();
    // The piece is looked up before the key is sent, because afterwards the same cell holds the
    // gap. An entry of -1 stands for a case that expects no slide and is not used there.
    const int piece = c.slides ? EntryAt(*c.slides) : -1;

    Type(c.arrow);

    if (!c.slides) {
        ExpectUnmoved(board, label);
        return;
    }
    // The piece and the gap must have exchanged cells. Checking both tells a true slide from one
    // that moved only the piece or only the gap.
    EXPECT_EQ(CellOf(piece), c.gap);
    EXPECT_EQ(GapCell(), *c.slides);
    EXPECT_EQ(MoveCount, 1);
    EXPECT_EQ(form.lblMoves.Caption(), "# moves: 1\r\nHighscore: 0");
    // The black tile's position is expected at 15 units for each pixel of the board: a piece that
    // came from column 2 puts Left at 2 * kCell * 15, and one from column 0 puts it at 0.
    EXPECT_EQ(form.shpBlackTile.Left(), static_cast<float>(c.slides->column * kCell * 15));
    EXPECT_EQ(form.shpBlackTile.Top(), static_cast<float>(c.slides->row * kCell * 15));
}

// The top left corner refuses Right and Down, the bottom right corner refuses Left and Up, so each
// arrow is met at an edge where it finds no piece. The top edge refuses only Down, and the centre
// refuses none. The case names become part of the test names, so they must stay unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, ArrowTest,
    ::testing::Values(
        ArrowCase{.name = "LeftTopLeftCorner",
                  .arrow = Qt::Key_Left,
                  .gap = {0, 0},
                  .slides = Cell{1, 0}},
        ArrowCase{.name = "RightTopLeftCorner",
                  .arrow = Qt::Key_Right,
                  .gap = {0, 0},
                  .slides = std::nullopt},
        ArrowCase{
            .name = "UpTopLeftCorner", .arrow = Qt::Key_Up, .gap = {0, 0}, .slides = Cell{0, 1}},
        ArrowCase{.name = "DownTopLeftCorner",
                  .arrow = Qt::Key_Down,
                  .gap = {0, 0},
                  .slides = std::nullopt},
        ArrowCase{.name = "LeftBottomRightCorner",
                  .arrow = Qt::Key_Left,
                  .gap = {2, 2},
                  .slides = std::nullopt},
        ArrowCase{.name = "RightBottomRightCorner",
                  .arrow = Qt::Key_Right,
                  .gap = {2, 2},
                  .slides = Cell{1, 2}},
        ArrowCase{.name = "UpBottomRightCorner",
                  .arrow = Qt::Key_Up,
                  .gap = {2, 2},
                  .slides = std::nullopt},
        ArrowCase{.name = "DownBottomRightCorner",
                  .arrow = Qt::Key_Down,
                  .gap = {2, 2},
                  .slides = Cell{2, 1}},
        ArrowCase{
            .name = "LeftTopEdge", .arrow = Qt::Key_Left, .gap = {1, 0}, .slides = Cell{2, 0}},
        ArrowCase{
            .name = "RightTopEdge", .arrow = Qt::Key_Right, .gap = {1, 0}, .slides = Cell{0, 0}},
        ArrowCase{.name = "UpTopEdge", .arrow = Qt::Key_Up, .gap = {1, 0}, .slides = Cell{1, 1}},
        ArrowCase{
            .name = "DownTopEdge", .arrow = Qt::Key_Down, .gap = {1, 0}, .slides = std::nullopt},
        ArrowCase{.name = "LeftCentre", .arrow = Qt::Key_Left, .gap = {1, 1}, .slides = Cell{2, 1}},
        ArrowCase{
            .name = "RightCentre", .arrow = Qt::Key_Right, .gap = {1, 1}, .slides = Cell{0, 1}},
        ArrowCase{.name = "UpCentre", .arrow = Qt::Key_Up, .gap = {1, 1}, .slides = Cell{1, 2}},
        ArrowCase{
            .name = "DownCentre", .arrow = Qt::Key_Down, .gap = {1, 1}, .slides = Cell{1, 0}}),
    [](const auto& info) { return info.param.name; });

TEST_F(KeyboardTest, AWholeGameWonByArrowsEndsAsAMouseWinDoes) {
    StartUp();
    const std::vector<Qt::Key> arrows = SolveByArrows();
    // The loop bound and the final key both rely on at least one arrow, so an empty solution has
    // to stop the test here.
    ASSERT_FALSE(arrows.empty());
    const auto total = static_cast<std::int32_t>(arrows.size());
    // The last arrow is held back: it wins the game and opens the congratulation, which needs its
    // answer arranged first.
    for (std::size_t k = 0; k + 1 < arrows.size(); ++k)
        Type(arrows[k]);
    ASSERT_EQ(MoveCount, total - 1);
    ASSERT_FALSE(Solved);

    QString text, title;
    std::string labelDuringBox;
    // The label is read while the box is still open, which is the only time the order of the final
    // steps can be seen from outside.
    AnswerModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        labelDuringBox = form.lblMoves.Caption();
        box->accept();
    });
    Type(arrows.back());

    EXPECT_EQ(text, "Woohoo!! You did it!");
    EXPECT_EQ(title, "Plaquor");
    // The congratulation comes before the label is brought up to date. For a game of 3 moves the
    // label still reads 2 moves and highscore 0 behind the box, and reads 3 and 3 once the box is
    // closed.
    EXPECT_EQ(labelDuringBox, "# moves: " + std::to_string(total - 1) + "\r\nHighscore: 0");
    EXPECT_TRUE(Solved);
    EXPECT_TRUE(IsSolved());
    EXPECT_EQ(MoveCount, total);
    // The best score must have reached the file as well as the label.
    EXPECT_EQ(StoredBest(), total);
    EXPECT_EQ(form.lblMoves.Caption(),
              "# moves: " + std::to_string(total) + "\r\nHighscore: " + std::to_string(total));
    // A won board shows no gap, so the black tile is hidden, and the button's caption tells that
    // the thumbnail is showing.
    EXPECT_FALSE(form.shpBlackTile.Visible());
    EXPECT_EQ(form.cmdHint.Caption(), "Hide thumbnail");
}

TEST_F(KeyboardTest, ArrowsAfterAWinChangeNothingWhileTheOtherKeysStillWork) {
    StartUp();
    // The pieces are put at home directly, without a slide, so the game is not yet counted as won.
    // One move away and one back then win it in two moves wherever the gap's home is.
    Tiles = HomeTiles;
    const Cell gap = GapCell();
    // The first arrow must find a piece. With the gap in column 0 or 1, Left brings one from the
    // right; in column 2 there is none, so Right is used. The opposite arrow returns the same
    // piece.
    const Qt::Key away = gap.column < 2 ? Qt::Key_Left : Qt::Key_Right;
    const Qt::Key back = away == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    Type(away);
    // The second arrow completes the board and opens the message box, so the answer has to be
    // waiting before that key is sent.
    AnswerMessageBox();
    Type(back);
    ASSERT_TRUE(Solved);
    ReactivateAfterDialog();
    // The picture of the board is taken after the win, so the comparisons below cover only the
    // keys that follow it.
    const std::vector<TileRec> board = Tiles;
    const std::string label = form.lblMoves.Caption();

    for (const Qt::Key arrow : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        Type(arrow);
    // A win leaves the caption at "Hide thumbnail". One T turns it to "Show thumbnail", which
    // proves that keys still reach the window and that the arrows were refused by the game, not
    // lost on the way.
    Type(Qt::Key_T);

    EXPECT_EQ(MoveCount, 2);
    EXPECT_EQ(form.lblMoves.Caption(), label);
    // Dividing the stored pixel positions by kCell gives the column and row: an X of 2 * kCell is
    // column 2.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(CellOf(i), (Cell{board[i].X / kCell, board[i].Y / kCell})) << "entry " << i;
    EXPECT_EQ(form.cmdHint.Caption(), "Show thumbnail");
}

struct FocusCase {
    const char* name;
    // Pointers to members are used because the cases are built before any form exists; each test
    // applies them to its own form.
    platform::CommandButton FrmMain::*button;
    platform::CommandButton FrmMain::*next; // where Tab takes the focus; null for the board
    bool asks;                              // a press opens the input box
};

class FocusTest : public KeyboardTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FocusTest, ArrowsSlideAndLeaveTheFocusWhileTabAndSpaceStillServeTheButton) {
    const FocusCase& c = GetParam();
    StartUp();
    LayBoardWithGapAt({1, 1});
    // Focus belongs to the widget behind the form's button, so the checks below compare widgets.
    QWidget* button = platform::WidgetOf(form.*c.button);
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);

    // Round the centre: every arrow finds a piece.
    for (const Qt::Key arrow : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
        Type(arrow);
        EXPECT_EQ(QApplication::focusWidget(), button)
            << QKeySequence(arrow).toString().toStdString();
    }
    // The gap goes from (1,1) to (2,1) with Left, (2,2) with Up, (1,2) with Right and back to
    // (1,1) with Down. Four moves and a gap in the centre show that no arrow was swallowed by the
    // focused button or used to change the focus.
    EXPECT_EQ(MoveCount, 4);
    EXPECT_EQ(GapCell(), (Cell{1, 1}));

    Type(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(),
              c.next ? platform::WidgetOf(form.*c.next) : platform::TableWidgetOf(form));
    // Going back with Shift+Tab restores the focus that the press of Space below depends on.
    Type(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), button);

    // The spy counts the widget's own clicked signal, so exactly one click is asked of Space
    // whatever the button goes on to do.
    QSignalSpy clicks(static_cast<QPushButton*>(button), &QPushButton::clicked);
    bool asked = false;
    // The answer is arranged only for the button that opens a box. It must be in place before
    // Space, because the open box holds up that key's return.
    if (c.asks) {
        AnswerModal([&asked](QWidget* modal) {
            asked = true;
            modal->close();
        });
    }
    Type(Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(asked, c.asks);
}

// Together the cases walk the whole Tab order: New Game, Quit, Thumbnail, then the board.
INSTANTIATE_TEST_SUITE_P(Keyboard, FocusTest,
                         ::testing::Values(FocusCase{.name = "NewGame",
                                                     .button = &FrmMain::cmdNewGame,
                                                     .next = &FrmMain::cmdEnd,
                                                     .asks = true},
                                           FocusCase{.name = "Quit",
                                                     .button = &FrmMain::cmdEnd,
                                                     .next = &FrmMain::cmdHint,
                                                     .asks = false},
                                           FocusCase{.name = "Thumbnail",
                                                     .button = &FrmMain::cmdHint,
                                                     .next = nullptr,
                                                     .asks = false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(KeyboardTest, KeysGoToTheOpenInputBoxAloneAndReachTheWindowAgainAfterIt) {
    StartUp();
    LayBoardWithGapAt({1, 1});
    const std::vector<TileRec> board = Tiles;
    const std::string label = form.lblMoves.Caption();
    // These are keys the window itself acts on, so one that slipped past the dialog would move a
    // piece, flip the thumbnail or end the program.
    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Right, Qt::NoModifier},
        {Qt::Key_Up, Qt::NoModifier},   {Qt::Key_Down, Qt::NoModifier},
        {Qt::Key_T, Qt::NoModifier},    {Qt::Key_Q, Qt::ControlModifier}};

    bool asked = false;
    AnswerInputBox([&](platform::InputDialog* dialog) {
        asked = true;
        for (const auto& [key, modifiers] : keys) {
            // Each key is sent both to the blocked window and to the dialog: the first must be
            // held back by the modal dialog, the second must not be passed on to the window behind
            // it.
            QTest::keyClick(Window(), key, modifiers);
            QTest::keyClick(dialog->windowHandle(), key, modifiers);
        }
        // None of the keys may have closed the dialog. Only then is it rejected, which must leave
        // the old board in play.
        EXPECT_EQ(QApplication::activeModalWidget(), dialog);
        dialog->reject();
    });
    QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);

    // Without this check the test would pass with no dialog at all, since an untouched board is
    // just what the next lines expect.
    ASSERT_TRUE(asked);
    ExpectUnmoved(board, label);
    EXPECT_EQ(form.cmdHint.Caption(), "Show thumbnail");
    EXPECT_FALSE(platform::HasEnded());
    ReactivateAfterDialog();
    // The gap is still in the centre, so Left has a piece to move; a count of 1 shows that the
    // window takes keys again.
    Type(Qt::Key_Left);
    EXPECT_EQ(MoveCount, 1);
}

// With no screen reader to take them first, the keypad's arrows slide as the arrows do, and a
// press reaches the window's keys whichever control or the board has the focus.
TEST_F(KeyboardTest, KeypadArrowsSlideAsTheArrowsDoFromEveryFocus) {
    StartUp();
    LayBoardWithGapAt({1, 1});
    for (QWidget* focus : {platform::WidgetOf(form.cmdNewGame), platform::WidgetOf(form.cmdHint),
                           platform::TableWidgetOf(form)}) {
        focus->setFocus();
        // Left and Right undo each other, so every focus starts with the gap in the centre. Three
        // focuses with two moves each give the 6 moves expected below.
        Type(Qt::Key_Left, Qt::KeypadModifier);
        Type(Qt::Key_Right, Qt::KeypadModifier);
        EXPECT_EQ(QApplication::focusWidget(), focus);
    }
    EXPECT_EQ(MoveCount, 6);
    EXPECT_EQ(GapCell(), (Cell{1, 1}));
}

TEST_F(KeyboardTest, EachAutoRepeatOfAHeldArrowIsAMove) {
    StartUp();
    LayBoardWithGapAt({0, 1});

    // The events are sent singly because a key click would add a release after every press and
    // could not mark a repeat. The last argument marks the event as an auto-repeat.
    qt_handleKeyEvent(Window(), QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    qt_handleKeyEvent(Window(), QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, {}, true);
    // The gap has reached the right edge: this repeat finds no piece.
    qt_handleKeyEvent(Window(), QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, {}, true);
    qt_handleKeyEvent(Window(), QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);

    // The press takes the gap from column 0 to 1 and the first repeat takes it to 2. The second
    // repeat would need a piece from column 3, so the count stays at 2.
    EXPECT_EQ(GapCell(), (Cell{2, 1}));
    EXPECT_EQ(MoveCount, 2);
    EXPECT_EQ(form.lblMoves.Caption(), "# moves: 2\r\nHighscore: 0");
}

TEST_F(KeyboardTest, CtrlNDoesWhatNewGameDoes) {
    StartUp();
    LayBoardWithGapAt({1, 1});
    // The thumbnail is turned on and a move is made first, so that the reset of both can be seen;
    // on a fresh game the checks below would hold without any reset.
    Type(Qt::Key_T);
    ASSERT_EQ(form.cmdHint.Caption(), "Hide thumbnail");
    Type(Qt::Key_Left);
    ASSERT_EQ(MoveCount, 1);

    QString title;
    std::string captionWhileAsking;
    AnswerInputBox([&](platform::InputDialog* dialog) {
        title = dialog->windowTitle();
        // The caption is read with the box open: the thumbnail is put away before the player is
        // asked, not after the answer.
        captionWhileAsking = form.cmdHint.Caption();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    Type(Qt::Key_N, Qt::ControlModifier);

    EXPECT_EQ(title, "Choose a picture");
    EXPECT_EQ(captionWhileAsking, "Show thumbnail");
    // Accepting the box with Return starts a game, so the one move made above no longer counts.
    EXPECT_EQ(MoveCount, 0);
    EXPECT_FALSE(platform::HasEnded());
}

TEST_F(KeyboardTest, CtrlQEndsTheProgramWithStatusZero) {
    QTimer press;
    press.setSingleShot(true);
    // Run does not return until the program ends, so the key has to come from a timer inside its
    // event loop. The window must be active by then, or the shortcut would not be found.
    QObject::connect(&press, &QTimer::timeout, [this] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
        Type(Qt::Key_Q, Qt::ControlModifier);
    });
    press.start(0);
    // Leaves the event loop should the key not end the program.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] {
        ADD_FAILURE() << "Ctrl+Q did not end the program";
        // A status of 2 cannot be taken for the 0 that the test expects.
        QCoreApplication::exit(2);
    });
    stuck.start(5000);

    EXPECT_EQ(platform::Run(form), 0);
    EXPECT_TRUE(platform::HasEnded());
    // Ending the program also clears the board and the global form pointer, so nothing may use
    // either after Run has returned.
    EXPECT_TRUE(Tiles.empty());
    EXPECT_EQ(frmMain, nullptr);
}

TEST_F(KeyboardTest, TTogglesTheThumbnailOncePerPress) {
    StartUp();

    Type(Qt::Key_T);
    EXPECT_EQ(form.cmdHint.Caption(), "Hide thumbnail");
    // Holding T does not make the thumbnail flicker.
    qt_handleKeyEvent(Window(), QEvent::KeyPress, Qt::Key_T, Qt::NoModifier, "t", true);
    EXPECT_EQ(form.cmdHint.Caption(), "Hide thumbnail");
    Type(Qt::Key_T);
    EXPECT_EQ(form.cmdHint.Caption(), "Show thumbnail");
}

TEST_F(KeyboardTest, ToolTipsNameTheKeysAndCaptionsStayAsTheyAre) {
    StartUp();
    // With the thumbnail showing, its button reads "Hide thumbnail" while its tip must still name
    // both directions, so the tip does not follow the caption.
    Type(Qt::Key_T);

    struct Tip {
        platform::CommandButton& button;
        QString caption;
        QString tip;
    };
    for (const Tip& t : {Tip{form.cmdNewGame, "New Game",
                             "New Game (Ctrl+N)\nPlay this board again (Ctrl+R)\nDeal again "
                             "with this picture (Ctrl+Shift+N)"},
                         Tip{form.cmdEnd, "Quit", "Quit (Ctrl+Q)"},
                         Tip{form.cmdHint, "Hide thumbnail", "Show or hide the thumbnail (T)"}}) {
        const auto* widget = static_cast<const QPushButton*>(platform::WidgetOf(t.button));
        // The caption is compared in full, so a key name or a shortcut mark added to the button's
        // text would fail here. The tip is then checked on the widget and through the form's own
        // property.
        EXPECT_EQ(widget->text(), t.caption);
        EXPECT_EQ(widget->toolTip(), t.tip);
        EXPECT_EQ(QString::fromStdString(t.button.ToolTip()), t.tip);
    }
}

// Tables that have lost their shape: whichever way the player asks for a slide, the lookup's
// failure is the fatal error report, and nothing of the slide is made.
struct LostShapeCase {
    const char* name;
    bool byKey;     // the arrow that slides the piece right of the gap, else a press on it
    bool homeTable; // HomeTiles lose their shape, else the entry right of the gap moves a pixel
    const char* message;
};

class LostShapeTest : public KeyboardTest, public ::testing::WithParamInterface<LostShapeCase> {};

TEST_P(LostShapeTest, ALookupThatFindsNoEntryIsAFatalError) {
    const LostShapeCase& c = GetParam();
    StartUp();
    LayBoardWithGapAt({0, 0});
    const std::string label = form.lblMoves.Caption();
    if (c.homeTable) {
        // Every home entry is shifted, so the search has no cell left that fits the press.
        // Shifting only some would leave the result to the cell that was pressed.
        for (TileRec& home : HomeTiles)
            home.X += 241;
    } else {
        // The entry is found before it is moved. One pixel is enough, because the lookup wants the
        // exact position of the cell and no longer finds it.
        Tiles[EntryAt({1, 0})].X += 1;
    }
    SeenBox seen;
    AnswerMessageBox(&seen);

    // Both ways ask for the same piece. With the gap at column 0, row 0, Left takes it from column
    // 1, row 0, and the mouse presses the middle of that cell.
    if (c.byKey)
        Type(Qt::Key_Left);
    else
        QTest::mouseClick(platform::WidgetOf(form), Qt::LeftButton, {},
                          QPoint(kCell + kCell / 2, kCell / 2));

    EXPECT_EQ(seen.text.toStdString(), c.message);
    EXPECT_EQ(seen.title.toStdString(), "FATAL ERROR");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // The error ends the program with status 1, unlike the 0 of an ordinary quit, and the
    // unchanged count and label show that it stopped before any part of the move was recorded.
    EXPECT_TRUE(platform::HasEnded());
    EXPECT_EQ(platform::ExitStatus(), 1);
    EXPECT_EQ(MoveCount, 0);
    EXPECT_EQ(form.lblMoves.Caption(), label);
}

// The message names the lookup that failed, so the cases tell the two apart: a shifted home table
// is reported from GetTile(), an entry off its cell from GetArrayIndex(), by mouse and by key
// alike.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, LostShapeTest,
    ::testing::Values(
        LostShapeCase{.name = "PressOnAnEntryOffItsCell",
                      .byKey = false,
                      .homeTable = false,
                      .message = "Error while searching for array index! ( GetArrayIndex() )"},
        LostShapeCase{.name = "PressOnNoHomeCell",
                      .byKey = false,
                      .homeTable = true,
                      .message = "Error while searching for array index! ( GetTile() )"},
        LostShapeCase{.name = "ArrowToAnEntryOffItsCell",
                      .byKey = true,
                      .homeTable = false,
                      .message = "Error while searching for array index! ( GetArrayIndex() )"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
