#include "app/frmMain.h"
#include "app/game.h"
#include "board/par.h"
#include "board/tiles.h"
#include "highscore/highscore.h"
#include "picture/picture.h"
#include "platform/gdi.h"
#include "platform/toolkit.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

std::int32_t MoveCount = 0;

namespace {
constexpr const char* kShowThumbnail = "Show thumbnail";
constexpr const char* kHideThumbnail = "Hide thumbnail";
constexpr const char* kNewGamePrompt = "Type in the path for the picture you want to use:\r\n"
                                       "(Press enter to use default)\r\n"
                                       "\r\n"
                                       "Picture must be 240x240)";

std::string DefaultPicture() {
    return platform::AppPath() + "/puzzle.bmp";
}

// The board as the shuffle dealt it, kept until its fewest slides have been searched for.
std::vector<TileRec> dealtTiles;
std::optional<std::int32_t> fewestSlides;

std::optional<std::int32_t> GetPar() {
    if (!dealtTiles.empty()) {
        fewestSlides = CountFewestSlides(dealtTiles);
        dealtTiles.clear();
    }
    return fewestSlides;
}

// The command line's picture made ready for the board; one that cannot be is said, on the
// screen and on standard error, and the default is played instead.
std::string FirstPicture(const std::optional<std::string>& chosen) {
    if (!chosen)
        return DefaultPicture();
    const PuzzlePicture ready = ReadyForBoard(*chosen);
    if (!ready.path.empty())
        return ready.path;
    std::fprintf(stderr, "%s\n", ready.message.c_str());
    platform::MsgBox(ready.message);
    return DefaultPicture();
}

void HideThumbnail(FrmMain& form) {
    if (form.cmdHint.Caption() != kShowThumbnail)
        form.cmdHint_Click();
}
} // namespace

void StartGame(const std::string& path) {
    Solved = platform::kFalse;
    LastFilled.reset();
    frmMain->shpBlackTile.SetVisible(true);
    if (!LoadTilePicture(path))
        platform::FatalErrorReport("Error while loading bitmap. Quitting...");
    InitBoard();
    frmMain->Cls();
    DrawBoard();
    MoveCount = 0;
    dealtTiles = Tiles;
    fewestSlides.reset();
    frmMain->lblMoves.SetToolTip({});
    // The search waits until the new board is on the screen; a win that came first has set
    // the tip already.
    frmMain->AfterNextPaint([form = frmMain] {
        if (!Solved)
            form->ShowPar();
    });
}

void CleanUp() {
    FreeDC(PictureDC);
    PictureDC = 0;
    platform::DeleteObject(PictureBitmap);
    PictureBitmap = 0;
    Tiles.clear();
    HomeTiles.clear();
}

void ResetGameState() {
    frmMain = nullptr;
    Tiles.clear();
    HomeTiles.clear();
    Solved = platform::kFalse;
    LastFilled.reset();
    MoveCount = 0;
    PictureDC = 0;
    PictureBitmap = 0;
    PictureInfo = {};
    dealtTiles.clear();
    fewestSlides.reset();
    ForgetHighscoreFile();
}

void FrmMain::ShowPar() {
    const std::optional<std::int32_t> fewest = GetPar();
    // The shuffle deals no board that slides cannot win.
    if (!fewest) {
        lblMoves.SetToolTip({});
        return;
    }
    const std::string par = std::to_string(*fewest);
    lblMoves.SetToolTip(Solved ? "Won in " + std::to_string(MoveCount) +
                                     " moves; this board could be won in " + par + "."
                               : "This board can be won in " + par + " moves.");
}

void FrmMain::cmdEnd_Click() {
    platform::Unload(*this);
}

void FrmMain::cmdHint_Click() {
    if (cmdHint.Caption() == kShowThumbnail) {
        cmdHint.SetCaption(kHideThumbnail);
        DrawThumbnail(picHint);
        picHint.SetAccessibleDescription("The whole picture");
    } else if (cmdHint.Caption() == kHideThumbnail) {
        cmdHint.SetCaption(kShowThumbnail);
        picHint.Cls();
        picHint.SetAccessibleDescription("");
    }
}

void FrmMain::cmdNewGame_Click() {
    HideThumbnail(*this);
    const std::string path =
        platform::InputBox(kNewGamePrompt, "Choose a picture", DefaultPicture(), BrowsePicture);
    if (path.empty())
        return;
    CleanUp();
    StartGame(path);
}

void FrmMain::Form_Load() {
    LayOutControls();
    lblMoves.SetCaption(MovesLabelText(0, GetHighscore()));
    PlaceMovesLabel();
    StartGame(FirstPicture(firstPicture));
}

void FrmMain::Form_DropFile(const std::string& path) {
    const PuzzlePicture ready = ReadyForBoard(path);
    if (ready.path.empty()) {
        platform::MsgBox(ready.message);
        return;
    }
    HideThumbnail(*this);
    CleanUp();
    StartGame(ready.path);
}

void FrmMain::Form_Unload(std::int16_t&) {
    CleanUp();
    frmMain = nullptr;
    platform::End();
}
