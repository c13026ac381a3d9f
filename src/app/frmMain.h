// The game's only window: its controls and their layout. The handlers that drive the game are
// defined in the files above this one.
#pragma once

#include "board/click.h"
#include "platform/form.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class FrmMain : public platform::Form {
public:
    // The window is frmMain from its making until it unloads or goes.
    FrmMain();
    ~FrmMain() override;

    void cmdEnd_Click();
    void cmdHint_Click();
    void cmdNewGame_Click();
    void Form_Load() override;
    void Form_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) override;
    void Form_Unload(std::int16_t& cancel) override;
    // A dropped picture starts a new game on it, as one chosen by "Browse…" in "New Game" would.
    void Form_DropFile(const std::string& path) override;
    // An arrow key: the piece beside the gap that moves that way slides, as if pressed.
    void Form_ArrowKey(const SlideDirection& direction);
    // "Play this board again": the board as it was dealt, with no slide made yet, after a win
    // too.
    void PlayBoardAgain();
    // "Deal again with this picture": a new shuffle of the picture being played, as "New Game"
    // with it would deal, without asking.
    void DealAgain();

    // The solved test, the redraw, a win's congratulation and high score, and the move count,
    // after a piece has slid.
    void ReactToSlide();
    // The moves label's tip: the fewest slides that win the board as dealt, and once it is
    // won the game's own count beside them.
    void ShowPar();

    // Layout steps run by Load: the board frame, buffer, window size and buttons, then the
    // moves label once its text is set.
    void LayOutControls();
    void PlaceMovesLabel();

    // The picture named on the command line, played instead of the default by the first game.
    std::optional<std::string> firstPicture;

    platform::CommandButton cmdHint{*this};
    platform::PictureBox picHint{*this};
    platform::CommandButton cmdEnd{*this};
    platform::CommandButton cmdNewGame{*this};
    // Hidden: the board is composed here, then copied onto the window in one piece.
    platform::PictureBox Buf{*this};
    platform::Label lblMoves{*this};
    platform::Shape shpBlackTile{*this};
    // The board's outline (Shape1), and the strips along its bottom (Shape2) and right
    // (Shape3) edges that frame it.
    platform::Shape Shape3{*this};
    platform::Shape Shape2{*this};
    platform::Shape Shape1{*this};
};

// The one window; cleared when it unloads.
extern FrmMain* frmMain;

// "# moves: N", CR LF, "Highscore: B".
std::string MovesLabelText(std::int32_t moves, std::int32_t best);

// The program: its command line, then the window until it ends; returns the exit status.
// beforeRun, when given, gets the window before its Load event.
int RunProgram(int argc, char** argv, const std::function<void(FrmMain&)>& beforeRun = {});
