// One game, for the test of games that are won together: it starts the game in the application
// folder PLAQUOR_APP_DIR, prints "ready", waits for a line on standard input, wins with the total
// PLAQUOR_TOTAL and prints the moves label.
#include "app/frmMain.h"
#include "app/game.h"
#include "platform/environment.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/game_window.h"
#include "support/testkit.h"

#include <QTest>
#include <QWidget>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

class WinProbe : public GameWindowTest {};

TEST_F(WinProbe, WinsWhenTold) {
    const QByteArray folder = qgetenv("PLAQUOR_APP_DIR");
    const int total = qEnvironmentVariableIntValue("PLAQUOR_TOTAL");
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_GT(total, 1);
    platform::SetAppPath(folder.toStdString());
    platform::Start(form);
    ASSERT_FALSE(platform::HasEnded());
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    ASSERT_TRUE(std::getline(std::cin, go));

    const Cell cell = OneSlideFromHome();
    MoveCount = total - 1;
    AcceptMessageBox({});
    QTest::mouseClick(platform::WidgetOf(form), Qt::LeftButton, {},
                      QPoint(cell.column * kCell + kCell / 2, cell.row * kCell + kCell / 2));

    EXPECT_FALSE(platform::HasEnded());
    EXPECT_EQ(MoveCount, total);
    std::printf("%s\n", form.lblMoves.Caption().c_str());
}

} // namespace
