// The game on Qt's own Wayland platform, as a client of a headless compositor: its window comes
// up with the board drawn, an arrow key slides a piece, and Ctrl+Q ends it, with nothing said
// on the terminal.
#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "platform/form.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"
#include "support/testkit.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace {

// What Qt would print on the player's terminal.
QStringList messages;
QtMessageHandler printer = nullptr;

void Note(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The sanitizer run names no buffer integration on purpose, and Qt says so.
    const bool chosen = !qEnvironmentVariableIsEmpty("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION") &&
                        QByteArray(context.category) == "qt.qpa.wayland";
    if (!chosen)
        messages << text;
    printer(type, context, text);
}

class WaylandSmoke : public AppDirTest {
protected:
    WaylandSmoke() { printer = qInstallMessageHandler(Note); }
    ~WaylandSmoke() override { qInstallMessageHandler(printer); }
};

TEST_F(WaylandSmoke, StartsTakesAnArrowKeyAndQuitsOnCtrlQ) {
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture());
    FrmMain form;
    platform::Start(form);
    ASSERT_FALSE(platform::HasEnded());
    QWidget* window = platform::WidgetOf(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(IsShuffledBoard(PiecesShown(window->grab().toImage(), NinePiecePicture())));
    // A headless compositor has no seat to give the window the keyboard with, so Qt is told
    // that it has it, and the keys come from Qt's test events.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(window->isActiveWindow());

    // One of the four arrows has a piece to slide, whichever cell the gap is in.
    for (const Qt::Key arrow : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        if (MoveCount == 0)
            QTest::keyClick(window, arrow);
    }
    EXPECT_EQ(MoveCount, 1);
    EXPECT_EQ(form.lblMoves.Caption(), "# moves: 1\r\nHighscore: 0");

    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return platform::HasEnded(); }, 5000));
    EXPECT_EQ(platform::ExitStatus(), 0);
    EXPECT_TRUE(Tiles.empty());
    EXPECT_EQ(messages.join('\n').toStdString(), "");
}

} // namespace
