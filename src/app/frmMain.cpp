#include "app/frmMain.h"

#include "board/cellname.h"
#include "board/geometry.h"
#include "platform/dialogs.h"

#include <string>

FrmMain* frmMain = nullptr;

FrmMain::FrmMain() {
    frmMain = this;
    SetCaption("Plaquor");
    SetBackColor(platform::SystemColorReference(platform::kColorActiveBorder));
    SetAutoRedraw(true);
    // Stored client area 8790 x 3765 twips inside a frame of 45 twips at the sides and bottom
    // and 330 at the top; Load sets the real size.
    SetWidth(8790 + 90);
    SetHeight(3765 + 375);

    cmdHint.Move(3960, 840, 1215, 495);
    cmdHint.SetCaption("Show thumbnail");
    cmdHint.SetTabIndex(4);
    cmdHint.OnClick([this] { cmdHint_Click(); });
    // The caption tells the thumbnail's state; the tip names the button's key whatever it is.
    cmdHint.SetToolTip("Show or hide the thumbnail (" + platform::KeyText(platform::Key::kT) + ")");

    picHint.Move(3960, 600, 975, 255);
    picHint.SetTabIndex(3);
    picHint.SetAutoRedraw(false);

    cmdEnd.Move(3960, 2040, 1215, 495);
    cmdEnd.SetCaption("Quit");
    cmdEnd.SetTabIndex(2);
    cmdEnd.OnClick([this] { cmdEnd_Click(); });
    cmdEnd.SetToolTip("Quit (" + platform::KeyText(platform::Key::kQuit) + ")");

    cmdNewGame.Move(3960, 1440, 1215, 495);
    cmdNewGame.SetCaption("New Game");
    cmdNewGame.SetTabIndex(1);
    cmdNewGame.OnClick([this] { cmdNewGame_Click(); });
    // Playing again is a new game without the box, so its keys are told here.
    cmdNewGame.SetToolTip("New Game (" + platform::KeyText(platform::Key::kNew) +
                          ")\nPlay this board again (" + platform::KeyText(platform::Key::kCtrlR) +
                          ")\nDeal again with this picture (" +
                          platform::KeyText(platform::Key::kCtrlShiftN) + ")");

    Buf.Move(4800, 1080, 3495, 3135);
    Buf.SetVisible(false);
    Buf.SetAutoRedraw(true);
    Buf.SetTabIndex(0);

    lblMoves.Move(3840, 1680, 480, 195);
    lblMoves.SetTabIndex(5);

    shpBlackTile.Move(4320, 2640, 1215, 495);
    shpBlackTile.SetBackStyle(platform::Shape::kOpaque);
    shpBlackTile.SetBackColor(platform::SystemColor(platform::kColorWindowFrame));

    // The board is drawn on the window, so screen readers are told it as a table of its cells.
    constexpr float kBoardTwips = kBoardPixels * platform::kTwipsPerPixel;
    const std::string boardHelp =
        "Arrow keys slide the piece beside the gap into it; " +
        platform::KeyText(platform::Key::kCtrlR) + " plays this board again, " +
        platform::KeyText(platform::Key::kCtrlShiftN) + " deals again with this picture";
    // Beside a cell's name readers hear where the gap is and the moves, and their focus follows
    // each slide.
    auto describeCell = [this](int row, int column) {
        try {
            return DescribeCell(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row),
                                lblMoves.Caption(), lblMoves.ToolTip());
        } catch (const LookupFailure& failure) {
            platform::FatalErrorReport(failure.what());
        }
    };
    SetAccessibleTable({.name = "Board",
                        .description = boardHelp,
                        .rows = kCellsPerSide,
                        .columns = kCellsPerSide,
                        .left = 0,
                        .top = 0,
                        .width = kBoardTwips,
                        .height = kBoardTwips,
                        .cellName =
                            [](int row, int column) {
                                try {
                                    return GetCellName(static_cast<std::int16_t>(column),
                                                       static_cast<std::int16_t>(row));
                                } catch (const LookupFailure& failure) {
                                    platform::FatalErrorReport(failure.what());
                                }
                            },
                        .cellDescription = describeCell,
                        .focusCell = [] { return static_cast<int>(GetFocusCell()); }});
    picHint.SetAccessibleName("Thumbnail");

    Shape3.Move(3480, 0, 135, 3255);
    Shape2.Move(0, 3120, 3495, 135);
    Shape1.Move(0, 0, 3495, 3135);

    // Keys do what the buttons do; held arrows slide a piece on every repeat, as repeated
    // presses would, while a held command key acts once.
    OnKey(platform::Key::kNew, false, [this] { cmdNewGame_Click(); });
    OnKey(platform::Key::kQuit, false, [this] { cmdEnd_Click(); });
    OnKey(platform::Key::kT, false, [this] { cmdHint_Click(); });
    OnKey(platform::Key::kCtrlR, false, [this] { PlayBoardAgain(); });
    OnKey(platform::Key::kCtrlShiftN, false, [this] { DealAgain(); });
    OnKey(platform::Key::kLeft, true, [this] { Form_ArrowKey(SlideDirection::kLeft); });
    OnKey(platform::Key::kRight, true, [this] { Form_ArrowKey(SlideDirection::kRight); });
    OnKey(platform::Key::kUp, true, [this] { Form_ArrowKey(SlideDirection::kUp); });
    OnKey(platform::Key::kDown, true, [this] { Form_ArrowKey(SlideDirection::kDown); });
}

FrmMain::~FrmMain() {
    if (frmMain == this)
        frmMain = nullptr;
}

// In twips, at a fixed 15 to the pixel, never in pixels or the screen's own units: the board is
// drawn in pixels from pixel (0, 0) and its frame and gap cover are placed in twips from twips
// (0, 0), so they line up with it only at this ratio. The odd sums (375 for the frame, the
// buttons 75 and 150 apart) are the window as it was first laid out; keep them.
void FrmMain::LayOutControls() {
    SetAutoRedraw(true);
    Shape1.SetWidth(3600);
    Shape1.SetHeight(3600);
    Shape2.SetWidth(Shape1.Width());
    Shape2.SetTop(Shape1.Height() + Shape1.Top());
    Shape3.SetHeight(Shape2.Height() + Shape1.Height());
    Shape3.SetLeft(Shape1.Width() + Shape1.Left());
    shpBlackTile.SetWidth(1200);
    shpBlackTile.SetHeight(1200);
    Buf.SetWidth(3840);
    Buf.SetHeight(3840);
    SetHeight(Shape3.Height() + 375);
    SetWidth(6500);
    picHint.SetHeight(1200);
    picHint.SetWidth(1200);
    cmdHint.SetTop(picHint.Height() + picHint.Top() + 75);
    cmdNewGame.SetTop(cmdHint.Height() + cmdHint.Top() + 150);
    cmdEnd.SetTop(cmdNewGame.Height() + cmdNewGame.Top() + 150);
}

void FrmMain::PlaceMovesLabel() {
    lblMoves.SetTop(10);
    lblMoves.SetLeft(picHint.Left());
}

std::string MovesLabelText(std::int32_t moves, std::int32_t best) {
    return "# moves: " + std::to_string(moves) + "\r\nHighscore: " + std::to_string(best);
}
