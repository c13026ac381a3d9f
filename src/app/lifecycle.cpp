#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "highscore/highscore.h"
#include "picture/picture.h"
#include "platform/gdi.h"
#include "platform/toolkit.h"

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
} // namespace

void StartGame(const std::string& path) {
    Solved = platform::kFalse;
    frmMain->shpBlackTile.SetVisible(true);
    if (!LoadTilePicture(path))
        platform::FatalErrorReport("Error while loading bitmap. Quitting...");
    InitBoard();
    frmMain->Cls();
    DrawBoard();
    MoveCount = 0;
}

void CleanUp() {
    FreeDC(PictureDC);
    PictureDC = 0;
    platform::DeleteObject(PictureBitmap);
    PictureBitmap = 0;
    Tiles.clear();
    HomeTiles.clear();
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
    if (cmdHint.Caption() != kShowThumbnail)
        cmdHint_Click();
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
    StartGame(DefaultPicture());
}

void FrmMain::Form_Unload(std::int16_t&) {
    CleanUp();
    frmMain = nullptr;
    platform::End();
}
