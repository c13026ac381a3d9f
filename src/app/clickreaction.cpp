#include "app/frmMain.h"
#include "app/game.h"
#include "board/click.h"
#include "board/tiles.h"
#include "highscore/highscore.h"
#include "picture/picture.h"
#include "platform/dialogs.h"
#include "platform/flag.h"

#include <limits>
#include <stdexcept>

namespace {
// Counts never wrap: going past the largest value is a run-time error.
std::int32_t PlusOne(std::int32_t count) {
    if (count == std::numeric_limits<std::int32_t>::max())
        throw std::overflow_error("Overflow");
    return count + 1;
}
} // namespace

void SetSolved() {
    Solved = platform::kTrue;
    frmMain->shpBlackTile.SetVisible(false);
}

// A lookup that finds nothing ends the program here, before anything of the press is made.
void FrmMain::Form_MouseDown(std::int16_t, std::int16_t, float x, float y) {
    platform::Flag slid = platform::kFalse;
    try {
        slid = ResolveClick(x, y);
    } catch (const LookupFailure& failure) {
        platform::FatalErrorReport(failure.what());
    }
    if (slid)
        ReactToSlide();
}

void FrmMain::Form_ArrowKey(const SlideDirection& direction) {
    const BoardCell cell = GetCellToSlide(direction);
    platform::Flag slid = platform::kFalse;
    try {
        slid = SlideTile(cell.column, cell.row);
    } catch (const LookupFailure& failure) {
        platform::FatalErrorReport(failure.what());
    }
    if (slid)
        ReactToSlide();
}

// Everything that follows a slide, however it was asked for.
void FrmMain::ReactToSlide() {
    if (IsSolved()) {
        cmdHint_Click();
        SetSolved();
    }
    DrawBoard();
    if (Solved) {
        platform::MsgBox("Woohoo!! You did it!", platform::kMbOk);
        LockHighscore();
        // Two readings, on purpose, as the win has always made them: the total must beat the
        // first, and the second tells whether there is a best at all. Under the lock both see the
        // same bytes, so one reading would decide the same, but it would change how often a win
        // reads the file (and, when a read fails, resets it to 0); keep both.
        const std::int32_t best = GetHighscore();
        const std::int32_t earlier = MoveCount;
        const std::int32_t stored = GetHighscore();
        // A total equal to the best is written again; a stored value of 0 or less is no best.
        if (earlier < best || stored <= 0)
            SaveHighscore(PlusOne(earlier));
        UnlockHighscore();
    }
    MoveCount = PlusOne(MoveCount);
    lblMoves.SetCaption(MovesLabelText(MoveCount, GetHighscore()));
    if (Solved)
        ShowPar();
}
