// The fixture of the tests that start the game: an application directory of their own and the
// game's window, which Start loads.
#pragma once

#include "app/frmMain.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"
#include "support/testkit.h"

#include <QTest>
#include <QWindow>

class GameWindowTest : public AppDirTest {
protected:
    FrmMain form;
};

// The game on the nine-piece picture, its window active, for tests that type at it.
class ActiveGameTest : public GameWindowTest {
protected:
    ActiveGameTest() { WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture()); }

    void StartUp() {
        platform::Start(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    }
    QWindow* Window() const { return platform::WidgetOf(form)->windowHandle(); }
};
