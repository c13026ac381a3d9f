/*
 * Tests the toolkit beneath the game by sending Qt events to a small window and checking what its
 * handlers, dialogs, labels and colours make of them; the last tests check the random numbers.
 * Whether the program has ended, its exit status and the random source are shared by the whole
 * process, so the tests count on the reset that main installs before each of them. An answer to a
 * message box is always queued before the call that opens the box, because that call does not
 * return until the box is closed.
 */
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/form.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/testkit.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

using namespace platform;

namespace {

// One call of Form_MouseDown, with the position in twips as the handler got it.
struct Press {
    std::int16_t button;
    float x;
    float y;
};

// A window shaped like the game's: a board frame, a filled gap cover on the board, and the
// three kinds of controls that keep presses to themselves.
struct RecordingForm : Form {
    // Measures are in twips, 15 to the pixel: the 3600 of the frame are 240 pixels, and the cover
    // takes the middle cell, pixels 80 to 159 both ways.
    RecordingForm() {
        SetWidth(6500);
        SetHeight(4110);
        frame.Move(0, 0, 3600, 3600);
        cover.Move(1200, 1200, 1200, 1200);
        cover.SetBackStyle(Shape::kOpaque);
        cover.SetBackColor(SystemColor(kColorWindowFrame));
        button.Move(3960, 1875, 1215, 495);
        button.SetCaption("Quit");
        other.Move(3960, 2520, 1215, 495);
        other.SetCaption("New Game");
        picture.Move(3960, 600, 1200, 1200);
        // 480 x 195 twips are 32 x 13 pixels, too small for two lines of text, so the label has to
        // grow by itself.
        label.Move(3960, 10, 480, 195);
        label.SetCaption("# moves: 0\r\nHighscore: 0");
    }
    void Form_MouseDown(std::int16_t b, std::int16_t, float x, float y) override {
        presses.push_back({b, x, y});
    }
    void Form_Unload(std::int16_t&) override {
        // Counted first, because End does not come back to the handler that calls it.
        ++unloads;
        if (endOnUnload)
            End();
    }

    Shape frame{*this};
    Shape cover{*this};
    CommandButton button{*this};
    CommandButton other{*this};
    PictureBox picture{*this};
    Label label{*this};
    std::vector<Press> presses;
    int unloads = 0;
    bool endOnUnload = false;
};

// Presses go in through the window, so Qt decides which widget lies under the point, as it
// does for a press of the real mouse.
QWindow* WindowOf(Form& form) {
    // The handle is null until the native window exists, so the form must have been started.
    return platform::WidgetOf(form)->windowHandle();
}

// Gives the centre in the coordinates of the window, which is what a click sent to the window
// takes.
QPoint CentreOf(const Control& control) {
    const QWidget* widget = platform::WidgetOf(control);
    return widget->mapTo(widget->window(), widget->rect().center());
}

TEST(ToolkitTest, PressesOnTheBoardFrameAndCoverReachMouseDownInTwips) {
    RecordingForm form;
    Start(form);
    ASSERT_NE(WindowOf(form), nullptr);
    const std::vector<QPoint> points = {
        {40, 40},   // board under the frame's transparent interior
        {0, 100},   // the frame's outline at the left
        {120, 0},   // the frame's outline at the top
        {239, 120}, // the frame's outline at the right
        {150, 150}, // the filled gap cover
        {420, 245}, // client area beside every control
    };
    // The values are separate bits, so the middle button is 4 and not 3.
    const std::vector<std::pair<Qt::MouseButton, std::int16_t>> buttons = {
        {Qt::LeftButton, 1}, {Qt::RightButton, 2}, {Qt::MiddleButton, 4}};
    for (const QPoint& at : points) {
        for (const auto& [qtButton, value] : buttons) {
            // Emptied for each click, so that one press too many or too few shows up at the point
            // and button that caused it.
            form.presses.clear();
            QTest::mouseClick(WindowOf(form), qtButton, {}, at);
            ASSERT_EQ(form.presses.size(), 1u) << at.x() << "," << at.y();
            EXPECT_EQ(form.presses[0].button, value);
            // The point (420, 245) must arrive as 6300, 3675. Such whole numbers are exact in a
            // float, so plain equality holds.
            EXPECT_EQ(form.presses[0].x, static_cast<float>(at.x()) * kTwipsPerPixel);
            EXPECT_EQ(form.presses[0].y, static_cast<float>(at.y()) * kTwipsPerPixel);
        }
    }
}

TEST(ToolkitTest, PressesOnButtonsPictureBoxesAndLabelsDoNotReachTheWindow) {
    RecordingForm form;
    Start(form);
    const std::vector<const Control*> controls = {&form.button, &form.picture, &form.label};
    for (const Control* control : controls) {
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            QTest::mouseClick(WindowOf(form), button, {}, CentreOf(*control));
            // Qt reports the second press of a double click as an event of another kind, and an
            // event that a child widget ignores goes on to its parent; the controls have to hold
            // back both kinds.
            QTest::mouseDClick(WindowOf(form), button, {}, CentreOf(*control));
        }
    }
    EXPECT_TRUE(form.presses.empty()) << form.presses.size() << " presses reached the window";
}

// The second press comes from Qt as a double-click event, not as a press, so a window that handled
// presses alone would record one entry here instead of two.
TEST(ToolkitTest, EachPressOfADoubleClickIsAMouseDown) {
    RecordingForm form;
    Start(form);
    const QPoint at(100, 60);
    QTest::mouseDClick(WindowOf(form), Qt::LeftButton, {}, at);
    ASSERT_EQ(form.presses.size(), 2u);
    for (const Press& press : form.presses) {
        EXPECT_EQ(press.button, 1);
        EXPECT_EQ(press.x, static_cast<float>(at.x()) * kTwipsPerPixel);
        EXPECT_EQ(press.y, static_cast<float>(at.y()) * kTwipsPerPixel);
    }
}

TEST(ToolkitTest, AfterNextPaintRunsOnceTheWindowHasPaintedAndOnlyOnce) {
    RecordingForm form;
    int runs = 0;
    // Registered before the window exists; the count is still 0 after Start because painting waits
    // for the event loop, which qWaitFor runs.
    form.AfterNextPaint([&] { ++runs; });
    Start(form);
    EXPECT_EQ(runs, 0);

    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }));
    // Forces a second paint, which must not run the function again.
    platform::WidgetOf(form)->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(ToolkitTest, EndingInsideAHandlerStopsItAndEverythingAfter) {
    RecordingForm form;
    Start(form);
    bool rest = false;
    int laterClicks = 0;
    form.button.OnClick([&] {
        // End leaves the handler at once, so the assignment below is never reached.
        End(3);
        rest = true;
    });
    form.other.OnClick([&] { ++laterClicks; });
    QTest::mouseClick(platform::WidgetOf(form.button), Qt::LeftButton);
    EXPECT_FALSE(rest);
    EXPECT_TRUE(HasEnded());
    EXPECT_EQ(ExitStatus(), 3);

    // Once the program has ended, neither a click on another button, nor a press on the board, nor
    // a direct Dispatch may run a handler, and the status stays the 3 given first.
    QTest::mouseClick(platform::WidgetOf(form.other), Qt::LeftButton);
    QTest::mouseClick(platform::WidgetOf(form), Qt::LeftButton, {}, QPoint(40, 40));
    Dispatch([&] { ++laterClicks; });
    EXPECT_EQ(laterClicks, 0);
    EXPECT_TRUE(form.presses.empty());
    EXPECT_EQ(ExitStatus(), 3);
}

TEST(ToolkitTest, AFailureInAHandlerIsReportedAndEndsTheProgram) {
    RecordingForm form;
    Start(form);
    form.button.OnClick([] { throw std::runtime_error("boom"); });
    SeenBox seen;
    // The box opens inside the click below, so its answer has to be waiting by then.
    AnswerMessageBox(&seen);
    QTest::mouseClick(platform::WidgetOf(form.button), Qt::LeftButton);
    EXPECT_TRUE(seen.text.contains("boom")) << seen.text.toStdString();
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(HasEnded());
    EXPECT_NE(ExitStatus(), 0);
}

TEST(ToolkitTest, FatalErrorReportShowsTheMessageUnloadsAndEndsWithFailure) {
    RecordingForm form;
    // The game's Unload handler ends the program itself, with status 0.
    form.endOnUnload = true;
    Start(form);
    bool rest = false;
    const std::string message = "Error while loading bitmap. Quitting...";
    // FatalErrorReport shows the box, unloads the form and ends the program without returning
    // here, so rest stays false.
    form.button.OnClick([&] {
        FatalErrorReport(message);
        rest = true;
    });
    SeenBox seen;
    AnswerMessageBox(&seen);
    QTest::mouseClick(platform::WidgetOf(form.button), Qt::LeftButton);
    EXPECT_EQ(seen.title, "FATAL ERROR");
    EXPECT_EQ(seen.text.toStdString(), message);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // The Unload handler ran once, and the status 0 it ended with must not replace the failure
    // checked below.
    EXPECT_EQ(form.unloads, 1);
    EXPECT_FALSE(rest);
    EXPECT_TRUE(HasEnded());
    EXPECT_NE(ExitStatus(), 0);
}

TEST(ToolkitTest, MessageBoxShowsTitleIconAndLinesAsAsked) {
    struct Case {
        std::string prompt;
        int style;
        std::string title;
        bool byKey;
        QString shownTitle;
        QMessageBox::Icon icon;
    };
    // An empty title falls back to the program's name, and kMbOk alone gives no icon. The rows
    // close the box by the OK button and by Enter in turn.
    const std::vector<Case> cases = {
        {.prompt = "Woohoo!! You did it!",
         .style = kMbOk,
         .title = "",
         .byKey = false,
         .shownTitle = "Plaquor",
         .icon = QMessageBox::NoIcon},
        {.prompt = "first\r\nsecond",
         .style = kMbIconError,
         .title = "",
         .byKey = true,
         .shownTitle = "Plaquor",
         .icon = QMessageBox::Critical},
        {.prompt = "Broken",
         .style = kMbIconError,
         .title = "FATAL ERROR",
         .byKey = false,
         .shownTitle = "FATAL ERROR",
         .icon = QMessageBox::Critical},
        {.prompt = "a\r\nb\r\nc",
         .style = kMbOk,
         .title = "Note",
         .byKey = true,
         .shownTitle = "Note",
         .icon = QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        SeenBox seen;
        AnswerMessageBox(&seen, c.byKey);
        MsgBox(c.prompt, c.style, c.title);
        QString lines = QString::fromStdString(c.prompt);
        // The box shows "\r\n" as a plain "\n": "a\r\nb\r\nc" becomes "a\nb\nc".
        lines.replace("\r\n", "\n");
        EXPECT_EQ(seen.text, lines);
        EXPECT_EQ(seen.title, c.shownTitle);
        EXPECT_EQ(seen.icon, c.icon);
    }
    // Each box is gone once MsgBox has returned.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ToolkitTest, LabelKeepsItsCaptionBreaksLinesAndSizesItselfToItsText) {
    RecordingForm form;
    Start(form);
    auto* widget = qobject_cast<QLabel*>(platform::WidgetOf(form.label));
    ASSERT_NE(widget, nullptr);
    const QFontMetrics metrics(widget->font());
    struct Case {
        std::string caption;
        QStringList lines;
    };
    // The second caption is wider than the first and the third has one line less, so the label
    // must both grow and shrink.
    const std::vector<Case> cases = {
        {.caption = "# moves: 0\r\nHighscore: 0", .lines = {"# moves: 0", "Highscore: 0"}},
        {.caption = "# moves: 12345\r\nHighscore: 7", .lines = {"# moves: 12345", "Highscore: 7"}},
        {.caption = "one line", .lines = {"one line"}},
    };
    for (const Case& c : cases) {
        form.label.SetCaption(c.caption);
        // The caption reads back with its "\r\n" as it was set, while the widget holds "\n".
        EXPECT_EQ(form.label.Caption(), c.caption);
        EXPECT_EQ(widget->text(), c.lines.join('\n'));
        int widest = 0;
        for (const QString& line : c.lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const QSize text = metrics.size(0, widget->text());
        EXPECT_GE(widget->width(), widest) << c.caption;
        // Leading lies between lines and not after the last one, so two lines need twice the line
        // spacing less one leading.
        EXPECT_GE(widget->height(),
                  metrics.lineSpacing() * static_cast<int>(c.lines.size()) - metrics.leading());
        // The upper bounds keep the label tight: less than one more line in height and less than
        // two average characters in width.
        EXPECT_LT(widget->height(), text.height() + metrics.lineSpacing()) << c.caption;
        EXPECT_LT(widget->width(), widest + metrics.averageCharWidth() * 2) << c.caption;
        // The form sees the new size in twips, not the size the label was created with.
        EXPECT_EQ(form.label.Width(), static_cast<float>(widget->width()) * kTwipsPerPixel);
        EXPECT_EQ(form.label.Height(), static_cast<float>(widget->height()) * kTwipsPerPixel);
        // Moved to 3960, 10 twips: 264 and two thirds of a pixel, rounded.
        EXPECT_EQ(widget->pos(), QPoint(264, 1));
    }
}

// A back colour that names the active border's system colour is the classic grey on the
// toolkit's own palette and the window colour of any other palette, one given later too; a
// colour given as such stays whatever the palette.
TEST(ToolkitTest, ABackColourNamingASystemColourFollowsThePalette) {
    RecordingForm form;
    form.SetBackColor(SystemColorReference(kColorActiveBorder));
    Start(form);
    QWidget* window = platform::WidgetOf(form);
    // Each call renders the window anew, so it shows the palette of that moment. Pixel (400, 240)
    // lies right of the controls, which end at pixel 345, so it has nothing but the back colour.
    const auto shown = [window] { return window->grab().toImage().pixel(400, 240) & RGB_MASK; };
    EXPECT_EQ(shown(), 0xB4B4B4u);
    QPalette dark = window->palette();
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    window->setPalette(dark);
    EXPECT_EQ(shown(), 0x353535u);
    // A plain number has red in its high byte: 0x12 red, 0x34 green, 0x56 blue. Giving the window
    // a default palette afterwards must leave it alone.
    form.SetBackColor(0x123456);
    window->setPalette(QPalette());
    EXPECT_EQ(shown(), 0x123456u);
}

TEST(ToolkitTest, RndGivesWholeMultiplesOfTwoToTheMinus24InTheUnitInterval) {
    // Before any reseed the generator runs from the standard default seed.
    std::mt19937 reference;
    const int kDraws = 10000;
    bool differsAfterReseed = false;
    for (int i = 0; i < kDraws; ++i) {
        const float value = Rnd();
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        // 16777216 is 2 to the 24th. Scaling by it in double is exact, so a remainder could come
        // only from the value itself.
        const double scaled = static_cast<double>(value) * 16777216.0;
        ASSERT_EQ(scaled, std::floor(scaled)) << value;
        // The shift leaves the upper 24 of 32 bits, which a float holds exactly; the largest
        // result is 16777215 / 16777216, still below 1. Each Rnd must take exactly one number from
        // the generator, or the two sequences drift apart.
        ASSERT_EQ(value, static_cast<float>(reference() >> 8) / 16777216.0f);
    }
    Randomize();
    // One difference in eight draws is enough; a new seed matching all eight by chance is
    // practically ruled out.
    for (int i = 0; i < 8; ++i)
        differsAfterReseed |= Rnd() != static_cast<float>(reference() >> 8) / 16777216.0f;
    EXPECT_TRUE(differsAfterReseed);
}

TEST(ToolkitTest, ASuppliedRandomSourceGivesTheValuesAndSurvivesRandomize) {
    const std::vector<float> supplied = {0.0f, 0.5f, 0.999f, 0.25f};
    std::size_t next = 0;
    // The index wraps around, so a draw too many stays inside the list and shows in next instead.
    SetRandomSource([&] { return supplied[next++ % supplied.size()]; });
    // Randomize must not put the built-in generator back in place of the supplied source.
    Randomize();
    for (const float expected : supplied)
        EXPECT_EQ(Rnd(), expected);
    // Null brings back the built-in generator; it also drops the function, which refers to local
    // variables of this test.
    SetRandomSource(nullptr);
    const float own = Rnd();
    EXPECT_GE(own, 0.0f);
    EXPECT_LT(own, 1.0f);
    // Still 4, so the last draw did not come from the supplied source.
    EXPECT_EQ(next, supplied.size());
}

} // namespace
