#include "app/frmMain.h"
#include "board/tiles.h"
#include "platform/qtaccess.h"
#include "platform/toolkit.h"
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

int Pixels(float twips) {
    return static_cast<int>(std::lround(twips / platform::kTwipsPerPixel));
}

// The game's window as the program starts it, with the bundled picture beside it.
class WindowTest : public GameWindowTest {
protected:
    WindowTest() {
        EXPECT_TRUE(QFile::copy(PLAQUOR_DEFAULT_PICTURE, FilePath("puzzle.bmp")));
        platform::Start(form);
    }

    FrmMain form;
};

TEST_F(WindowTest, EveryControlStandsWhereTheLayoutPutsIt) {
    ASSERT_FALSE(platform::HasEnded());
    ASSERT_TRUE(platform::WidgetOf(form)->isVisible());
    const TileRec& gap = Tiles[FindBlank()];
    const float gapLeft = static_cast<float>(gap.X) * platform::kTwipsPerPixel;
    const float gapTop = static_cast<float>(gap.Y) * platform::kTwipsPerPixel;
    const QSize label = platform::WidgetOf(form.lblMoves)->sizeHint();
    const float labelWidth = static_cast<float>(label.width()) * platform::kTwipsPerPixel;
    const float labelHeight = static_cast<float>(label.height()) * platform::kTwipsPerPixel;
    struct Row {
        const char* name;
        const platform::Control& control;
        float left, top, width, height;
    };
    const std::vector<Row> rows = {
        {.name = "Shape1",
         .control = form.Shape1,
         .left = 0,
         .top = 0,
         .width = 3600,
         .height = 3600},
        {.name = "Shape2",
         .control = form.Shape2,
         .left = 0,
         .top = 3600,
         .width = 3600,
         .height = 135},
        {.name = "Shape3",
         .control = form.Shape3,
         .left = 3600,
         .top = 0,
         .width = 135,
         .height = 3735},
        {.name = "picHint",
         .control = form.picHint,
         .left = 3960,
         .top = 600,
         .width = 1200,
         .height = 1200},
        {.name = "cmdHint",
         .control = form.cmdHint,
         .left = 3960,
         .top = 1875,
         .width = 1215,
         .height = 495},
        {.name = "cmdNewGame",
         .control = form.cmdNewGame,
         .left = 3960,
         .top = 2520,
         .width = 1215,
         .height = 495},
        {.name = "cmdEnd",
         .control = form.cmdEnd,
         .left = 3960,
         .top = 3165,
         .width = 1215,
         .height = 495},
        {.name = "lblMoves",
         .control = form.lblMoves,
         .left = 3960,
         .top = 10,
         .width = labelWidth,
         .height = labelHeight},
        {.name = "Buf",
         .control = form.Buf,
         .left = 4800,
         .top = 1080,
         .width = 3840,
         .height = 3840},
        {.name = "shpBlackTile",
         .control = form.shpBlackTile,
         .left = gapLeft,
         .top = gapTop,
         .width = 1200,
         .height = 1200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.control.Left(), row.left);
        EXPECT_EQ(row.control.Top(), row.top);
        EXPECT_EQ(row.control.Width(), row.width);
        EXPECT_EQ(row.control.Height(), row.height);
        EXPECT_EQ(platform::WidgetOf(row.control)->geometry(),
                  QRect(Pixels(row.left), Pixels(row.top), Pixels(row.width), Pixels(row.height)));
    }
    EXPECT_FALSE(platform::WidgetOf(form.Buf)->isVisible());

    EXPECT_EQ(form.Width(), 6500);
    EXPECT_EQ(form.Height(), 4110);
    EXPECT_EQ(form.ScaleWidth(), 6410);
    EXPECT_EQ(form.ScaleHeight(), 3735);
    EXPECT_EQ(platform::WidgetOf(form)->size(), QSize(Pixels(6410), Pixels(3735)));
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

// The icon is built into the program, so a start from the build tree shows it as well; the
// names are those the desktop entry matches the window by.
TEST_F(WindowTest, TheWindowCarriesItsIconInEverySizeAndTheDesktopsNames) {
    const QIcon icon = platform::WidgetOf(form)->windowIcon();
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(
        sizes,
        (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    // At 16 px the middle cell is the dark gap and the cells around it show the picture.
    const QImage small = icon.pixmap(16).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(qGray(small.pixel(8, 8)), 48);
    EXPECT_GT(qGray(small.pixel(3, 3)), 48);
    EXPECT_EQ(QCoreApplication::applicationName(), "plaquor");
    EXPECT_EQ(QCoreApplication::organizationName(), "");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.plaquor.plaquor");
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

TEST_F(WindowTest, TabMovesTheFocusInTabIndexOrder) {
    QApplication::setActiveWindow(platform::WidgetOf(form));
    ASSERT_EQ(QApplication::activeWindow(), platform::WidgetOf(form));
    // Only the buttons take the focus; the picture box and the label are passed over.
    const std::vector<QWidget*> order = {
        platform::WidgetOf(form.cmdNewGame), platform::WidgetOf(form.cmdEnd),
        platform::WidgetOf(form.cmdHint), platform::WidgetOf(form.cmdNewGame)};
    EXPECT_EQ(QApplication::focusWidget(), order.front());
    for (std::size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "after " << i << " tabs";
    }
    const std::vector<const platform::Control*> byIndex = {
        &form.Buf, &form.cmdNewGame, &form.cmdEnd, &form.picHint, &form.cmdHint, &form.lblMoves};
    std::vector<int> indexes;
    for (const platform::Control* control : byIndex)
        indexes.push_back(control->TabIndex());
    EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
}

} // namespace
