// The fixture of the tests that start the game: an application directory of their own and the
// game's window, which Start loads.
#pragma once

#include "app/frmMain.h"
#include "support/testkit.h"

class GameWindowTest : public AppDirTest {
protected:
    FrmMain form;
};
