#include "app/frmMain.h"
#include "app/game.h"
#include "board/geometry.h"
#include "board/par.h"
#include "board/tiles.h"
#include "highscore/highscore.h"
#include "picture/picture.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/flag.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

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

// The dealt board's fewest slides, searched for once a deal.
bool parSearched = false;
std::optional<std::int32_t> fewestSlides;

std::optional<std::int32_t> GetPar() {
    if (!parSearched) {
        fewestSlides = CountFewestSlides(DealtTiles);
        parSearched = true;
    }
    return fewestSlides;
}

void HideThumbnail(FrmMain& form) {
    if (form.cmdHint.Caption() != kShowThumbnail)
        form.cmdHint_Click();
}

// A new shuffle of the loaded picture, drawn, with no slide made yet.
void DealBoard() {
    LastFilled.reset();
    InitBoard();
    frmMain->Cls();
    DrawBoard();
    MoveCount = 0;
    parSearched = false;
    frmMain->lblMoves.SetToolTip({});
    // The search waits until the new board is on the screen; a win that came first has set
    // the tip already.
    frmMain->AfterNextPaint([form = frmMain] {
        if (!Solved)
            form->ShowPar();
    });
}

// What the command line's picture waits for before the window is shown.
constexpr std::chrono::milliseconds kFirstPictureHoldBack{250};

// The command line's picture, once ready: its game, at once or in place of the default game
// dealt meanwhile. One that cannot be played is said, on the screen and on standard error,
// and the default is played instead.
void FirstPictureReady(const PuzzlePicture& ready) {
    if (ready.outcome == PuzzlePicture::kGivenUp)
        return;
    if (ready.bmp.empty()) {
        std::fprintf(stderr, "%s\n", ready.message.c_str());
        platform::MsgBox(ready.message);
    } else {
        HideThumbnail(*frmMain);
    }
    if ((ready.bmp.empty() || !StartChosenGame(ready)) && Tiles.empty())
        StartGame(DefaultPicture());
}
} // namespace

void StartGame(const std::string& path) {
    Solved = platform::kFalse;
    frmMain->shpBlackTile.SetVisible(true);
    if (!LoadTilePicture(path))
        platform::FatalErrorReport("Error while loading bitmap. Quitting...");
    DealBoard();
}

bool StartChosenGame(const PuzzlePicture& ready) {
    std::int32_t bitmap = 0;
    const std::int32_t dc = LoadBitmapIntoDC(ready.bmp, bitmap);
    platform::BITMAP info{};
    if (dc > 0)
        platform::GetObjectA(bitmap, sizeof info, &info);
    if (info.bmWidth != kBoardPixels || info.bmHeight != kBoardPixels) {
        FreeDC(dc);
        platform::DeleteObject(bitmap);
        platform::MsgBox("Not a picture: " + ready.path);
        return false;
    }
    CleanUp();
    PictureDC = dc;
    PictureBitmap = bitmap;
    PictureInfo = info;
    Solved = platform::kFalse;
    frmMain->shpBlackTile.SetVisible(true);
    DealBoard();
    return true;
}

void CleanUp() {
    FreeDC(PictureDC);
    PictureDC = 0;
    platform::DeleteObject(PictureBitmap);
    PictureBitmap = 0;
    Tiles.clear();
    HomeTiles.clear();
    DealtTiles.clear();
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
    DealtTiles.clear();
    parSearched = false;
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
    // The player chooses again: a picture still being made from the command line is let go.
    GiveUpPreparing();
    HideThumbnail(*this);
    // A typed name that cannot be played is said in the box, which stays open.
    std::optional<PuzzlePicture> chosen;
    const std::string path =
        platform::InputBox(kNewGamePrompt, "Choose a picture", DefaultPicture(), BrowsePicture,
                           [&chosen](const std::string& answer) {
                               if (answer.empty())
                                   return std::string();
                               PuzzlePicture ready = ChosenPicture(answer);
                               if (ready.bmp.empty())
                                   return ready.message;
                               chosen = std::move(ready);
                               return std::string();
                           });
    ForgetBrowsedPicture();
    if (path.empty() || !chosen)
        return;
    StartChosenGame(*chosen);
}

// Each is one step: the board, the count and the solved flag change together within one
// event; nothing is asked, no picture file is read, and the best is only read for the label.
void FrmMain::PlayBoardAgain() {
    // Without a dealt board and its picture there is nothing to play again.
    if (DealtTiles.empty() || PictureDC <= 0)
        return;
    RestoreDealtBoard();
    LastFilled.reset();
    Solved = platform::kFalse;
    shpBlackTile.SetVisible(true);
    Cls();
    DrawBoard();
    MoveCount = 0;
    lblMoves.SetCaption(MovesLabelText(MoveCount, GetHighscore()));
    ShowPar();
}

void FrmMain::DealAgain() {
    // Without a dealt board and its picture there is nothing to play again.
    if (DealtTiles.empty() || PictureDC <= 0)
        return;
    Solved = platform::kFalse;
    shpBlackTile.SetVisible(true);
    DealBoard();
    lblMoves.SetCaption(MovesLabelText(MoveCount, GetHighscore()));
}

void FrmMain::Form_Load() {
    LayOutControls();
    lblMoves.SetCaption(MovesLabelText(0, GetHighscore()));
    PlaceMovesLabel();
    if (firstPicture)
        PreparePictureLater(*firstPicture, PictureFolder(), kFirstPictureHoldBack,
                            FirstPictureReady);
    // Not ready yet: the default game is played until it is.
    if (Tiles.empty())
        StartGame(DefaultPicture());
}

void FrmMain::Form_DropFile(const std::string& path) {
    const PuzzlePicture ready = ReadyForBoard(path);
    if (ready.outcome == PuzzlePicture::kGivenUp)
        return;
    if (ready.bmp.empty()) {
        platform::MsgBox(ready.message);
        return;
    }
    HideThumbnail(*this);
    StartChosenGame(ready);
}

void FrmMain::Form_Unload(std::int16_t&) {
    CleanUp();
    frmMain = nullptr;
    platform::End();
}
