#include "app/frmMain.h"
#include "board/tiles.h"
#include "platform/form.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"
#include "support/game_window.h"
#include "support/testkit.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The game's window as the program starts it, with the bundled picture beside it.
class WindowTest : public GameWindowTest {
protected:
    WindowTest() {
        EXPECT_TRUE(QFile::copy(PLAQUOR_DEFAULT_PICTURE, FilePath("puzzle.bmp")));
        platform::Start(form);
    }
};

// In pixels, as the player sees the window: the board with its frame on the left, the thumbnail
// box under the moves label and the three buttons to its right, the hidden buffer, and the
// cover over the gap's cell.
TEST_F(WindowTest, EveryControlStandsWhereThePlayerSeesIt) {
    ASSERT_FALSE(platform::HasEnded());
    ASSERT_TRUE(platform::WidgetOf(form)->isVisible());
    const TileRec& gap = Tiles[FindBlank()];
    const QSize label = platform::WidgetOf(form.lblMoves)->sizeHint();
    const struct {
        const char* name;
        const platform::Control& control;
        QRect shown;
    } rows[] = {
        {"Shape1", form.Shape1, {0, 0, 240, 240}},
        {"Shape2", form.Shape2, {0, 240, 240, 9}},
        {"Shape3", form.Shape3, {240, 0, 9, 249}},
        {"picHint", form.picHint, {264, 40, 80, 80}},
        {"cmdHint", form.cmdHint, {264, 125, 81, 33}},
        {"cmdNewGame", form.cmdNewGame, {264, 168, 81, 33}},
        {"cmdEnd", form.cmdEnd, {264, 211, 81, 33}},
        {"lblMoves", form.lblMoves, {{264, 1}, label}},
        {"Buf", form.Buf, {320, 72, 256, 256}},
        {"shpBlackTile", form.shpBlackTile, {gap.X, gap.Y, 80, 80}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::WidgetOf(row.control)->geometry(), row.shown) << row.name;
    EXPECT_FALSE(platform::WidgetOf(form.Buf)->isVisible());

    EXPECT_EQ(platform::WidgetOf(form)->size(), QSize(427, 249));
    // Inside the thumbnail box's border.
    const int border = platform::WidgetOf(form.picHint)->width() -
                       platform::WidgetOf(form.picHint)->contentsRect().width();
    EXPECT_EQ(form.picHint.ScaleWidth(), 1200 - border * platform::kTwipsPerPixel);
    EXPECT_EQ(form.picHint.ScaleHeight(), 1200 - border * platform::kTwipsPerPixel);
    EXPECT_GT(border, 0);
}

TEST_F(WindowTest, TheUserCannotResizeTheWindow) {
    QWidget* window = platform::WidgetOf(form);
    const QSize size = window->size();
    EXPECT_EQ(window->minimumSize(), size);
    EXPECT_EQ(window->maximumSize(), size);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    window->resize(size.width() + 100, size.height() + 50);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(window->windowTitle(), "Plaquor");
}

// Between the board's frame and the controls, and right of them, the player sees the window's
// own grey: nothing is drawn there but the back colour.
TEST_F(WindowTest, AroundTheBoardAndTheControlsTheWindowShowsItsBackColour) {
    const QImage shown = platform::WidgetOf(form)->grab().toImage();
    for (const QRect& area : {QRect(250, 0, 12, 249), QRect(360, 40, 67, 209)}) {
        int other = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                other += (shown.pixel(x, y) & 0xFFFFFF) != 0xB4B4B4 ? 1 : 0;
        }
        EXPECT_EQ(other, 0) << area.x() << "," << area.y();
    }
}

// The icon is built into the program, so a start from the build tree shows it as well; the
// names are those the desktop entry matches the window by.
TEST_F(WindowTest, TheWindowCarriesItsIconInTheWindowManagersSizesAndTheDesktopsNames) {
    const QIcon icon = platform::WidgetOf(form)->windowIcon();
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    // The sizes window managers draw it at; the larger ones are for the menus, installed only.
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}}));
    // At 16 px the middle cell is the dark gap and the cells around it show the picture.
    const QImage small = icon.pixmap(16).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(qGray(small.pixel(8, 8)), 48);
    EXPECT_GT(qGray(small.pixel(3, 3)), 48);
    EXPECT_EQ(QCoreApplication::applicationName(), "plaquor");
    EXPECT_EQ(QCoreApplication::organizationName(), "");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.plaquor.plaquor");
}

// The start reads the icon and the picture by their known formats: no image plugin, nor the
// library behind it, is loaded until the player browses to a picture.
TEST_F(WindowTest, TheStartLoadsNoImagePlugin) {
    ASSERT_FALSE(platform::HasEnded());
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/imageformats/"));
    EXPECT_FALSE(mapped.contains("libjpeg"));
}

TEST_F(WindowTest, EveryCaptionFitsItsButtonInTheIntendedFont) {
    const QFont intended = QApplication::font();
    const std::vector<platform::CommandButton*> buttons = {&form.cmdHint, &form.cmdNewGame,
                                                           &form.cmdEnd};
    for (platform::CommandButton* button : buttons) {
        auto* widget = qobject_cast<QPushButton*>(platform::WidgetOf(*button));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(QFontInfo(widget->font()).family(), intended.family());
        const QFontMetrics metrics(widget->font());
        for (const char* caption : {"Show thumbnail", "Hide thumbnail", "New Game", "Quit"}) {
            SCOPED_TRACE(caption);
            button->SetCaption(caption);
            EXPECT_EQ(widget->text(), caption);
            EXPECT_LE(widget->sizeHint().width(), widget->width());
            EXPECT_LE(widget->sizeHint().height(), widget->height());
            QStyleOptionButton option;
            option.initFrom(widget);
            option.text = widget->text();
            const QRect room =
                widget->style()->subElementRect(QStyle::SE_PushButtonContents, &option, widget);
            EXPECT_LE(metrics.horizontalAdvance(widget->text()), room.width());
            EXPECT_LE(metrics.height(), room.height());
        }
    }
}

TEST_F(WindowTest, TheMovesLabelShowsTwoLinesAboveTheThumbnailBox) {
    auto* label = qobject_cast<QLabel*>(platform::WidgetOf(form.lblMoves));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(QFontInfo(label->font()).family(), QApplication::font().family());
    EXPECT_EQ(form.lblMoves.Caption(), "# moves: 0\r\nHighscore: 0");
    const QStringList lines = label->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "# moves: 0");
    EXPECT_EQ(lines[1], "Highscore: 0");
    const QFontMetrics metrics(label->font());
    EXPECT_GE(label->height(), 2 * metrics.height());
    EXPECT_GE(label->width(),
              std::max(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1])));
    EXPECT_GE(label->y(), 0);
    EXPECT_LE(label->geometry().bottom(), platform::WidgetOf(form.picHint)->y());
    EXPECT_LE(label->geometry().right(), platform::WidgetOf(form)->width());
}

TEST_F(WindowTest, TabMovesTheFocusFromNewGameToQuitToTheThumbnailButtonThenTheBoard) {
    QApplication::setActiveWindow(platform::WidgetOf(form));
    ASSERT_EQ(QApplication::activeWindow(), platform::WidgetOf(form));
    // Only the buttons and the board take the focus; the picture box and the label are passed
    // over.
    const std::vector<QWidget*> order = {
        platform::WidgetOf(form.cmdNewGame), platform::WidgetOf(form.cmdEnd),
        platform::WidgetOf(form.cmdHint), platform::TableWidgetOf(form),
        platform::WidgetOf(form.cmdNewGame)};
    EXPECT_EQ(QApplication::focusWidget(), order.front());
    for (std::size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "after " << i << " tabs";
    }
}

// The board's focus is shown in the outline to its right and below it, and nowhere else: the
// picture's 240 x 240 pixels look the same with the focus or without it.
TEST_F(WindowTest, TheBoardsFocusShowsInTheOutlineBesideThePictureAlone) {
    QWidget* window = platform::WidgetOf(form);
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const QImage without = window->grab().toImage();
    platform::TableWidgetOf(form)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(platform::TableWidgetOf(form)->hasFocus());
    const QImage with = window->grab().toImage();
    ASSERT_EQ(with.size(), without.size());
    int outline = 0, elsewhere = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y))
                continue;
            const bool inOutline =
                (x >= 240 && x < 249 && y < 249) || (y >= 240 && y < 249 && x < 249);
            ++(inOutline ? outline : elsewhere);
        }
    }
    // Bars of a few pixels along both sides.
    EXPECT_GT(outline, 2 * 240);
    EXPECT_EQ(elsewhere, 0);
}

} // namespace
