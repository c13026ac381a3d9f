// The game in a real X11 window on a virtual display: what the X server shows, and presses and
// keys that arrive through the X server as a player's would.
#include "app/frmMain.h"
#include "board/tiles.h"
#include "platform/form.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"
#include "support/testkit.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

class X11Smoke : public AppDirTest {};

QImage Shot(QWidget* window) {
    return window->screen()
        ->grabWindow(window->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void ClickAt(QWidget* widget, QPoint local) {
    const QPoint at = widget->mapToGlobal(local);
    const int status = QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(at.x()),
                                                     QString::number(at.y()), "click", "1"});
    ASSERT_EQ(status, 0) << "xdotool failed";
}

void TypeKey(const QString& key) {
    ASSERT_EQ(QProcess::execute("xdotool", {"key", key}), 0) << "xdotool failed";
}

QPoint CentreOf(const TileRec& tile) {
    return {tile.X + tile.Width / 2, tile.Y + tile.Height / 2};
}

} // namespace

TEST_F(X11Smoke, StartsShowsTheBoardSlidesAPieceByPressAndByKeyAndQuits) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(QFile::copy(PLAQUOR_DEFAULT_PICTURE, FilePath("puzzle.bmp")));
    const QImage picture = QImage(FilePath("puzzle.bmp")).convertToFormat(QImage::Format_RGB32);

    FrmMain form;
    platform::Start(form);
    ASSERT_FALSE(platform::HasEnded());
    QWidget* window = platform::WidgetOf(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(100);

    const QImage shot = Shot(window);
    ASSERT_EQ(shot.size(), window->size());
    // Every piece but the gap shows its own piece of the picture where it stands now.
    const std::int16_t gap = FindBlank();
    for (std::int16_t n = 0; n < 9; ++n) {
        const QPoint at = CentreOf(Tiles[n]);
        const QPoint home = CentreOf(HomeTiles[n]);
        if (n == gap)
            EXPECT_EQ(shot.pixel(at),
                      0xff000000 | platform::SystemColor(platform::kColorWindowFrame));
        else
            EXPECT_EQ(shot.pixel(at), picture.pixel(home)) << "piece " << n;
    }
    // Each button shows as the button paints itself; the rounded corners blend with what lies
    // beneath, so they are left out.
    for (platform::CommandButton* button : {&form.cmdHint, &form.cmdNewGame, &form.cmdEnd}) {
        const QRect inner = platform::WidgetOf(*button)->rect().adjusted(3, 3, -3, -3);
        const QImage drawn =
            platform::WidgetOf(*button)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.copy(inner.translated(platform::WidgetOf(*button)->pos())),
                  drawn.copy(inner))
            << button->Caption();
    }

    // The piece to the right of the gap, or to its left in the last column, slides.
    const TileRec gapCell = Tiles[gap];
    std::int16_t neighbour = -1;
    for (std::int16_t n = 0; n < 9; ++n) {
        const int dx = Tiles[n].X - gapCell.X;
        if (Tiles[n].Y == gapCell.Y && dx == (gapCell.X == 160 ? -80 : 80))
            neighbour = n;
    }
    ASSERT_GE(neighbour, 0);
    const int neighbourX = Tiles[neighbour].X;
    ClickAt(window, CentreOf(Tiles[neighbour]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Tiles[neighbour].X == gapCell.X; }, 5000));
    EXPECT_EQ(Tiles[gap].Y, gapCell.Y);
    EXPECT_EQ(form.lblMoves.Caption(), "# moves: 1\r\nHighscore: 0");

    // The arrow that moves the same piece back. With no window manager to do it, the window
    // is given the keyboard focus by hand.
    ASSERT_EQ(
        QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(window->winId())}),
        0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    TypeKey(neighbourX > gapCell.X ? "Right" : "Left");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Tiles[neighbour].X == neighbourX; }, 5000));
    EXPECT_EQ(Tiles[gap].X, gapCell.X);
    EXPECT_EQ(form.lblMoves.Caption(), "# moves: 2\r\nHighscore: 0");

    ClickAt(platform::WidgetOf(form.cmdEnd), platform::WidgetOf(form.cmdEnd)->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([] { return platform::HasEnded(); }, 5000));
    EXPECT_EQ(platform::ExitStatus(), 0);
    EXPECT_TRUE(Tiles.empty());
}
