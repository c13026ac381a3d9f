// The accessibility events the game raises, as Qt's at-spi bridge is handed them: the game runs
// in this process on a virtual display, with the bridge active on a session bus of the test's
// own, and the events are taken from Qt before the bridge sends them on.
#include "app/frmMain.h"
#include "board/click.h"
#include "board/tiles.h"
#include "picture/picture.h"
#include "platform/dialogs.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/game_window.h"
#include "support/testkit.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::PrintTo;

struct Seen {
    QAccessible::Event type;
    QObject* object;
    int row = -1, column = -1;
    QString removed, inserted;
};
std::vector<Seen> seen;

void Note(QAccessibleEvent* event) {
    Seen s{.type = event->type(), .object = event->object(), .removed = {}, .inserted = {}};
    QAccessibleInterface* iface = event->accessibleInterface();
    if (QAccessibleTableCellInterface* cell = iface ? iface->tableCellInterface() : nullptr) {
        s.row = cell->rowIndex();
        s.column = cell->columnIndex();
    }
    if (event->type() == QAccessible::TextUpdated) {
        auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        s.removed = update->textRemoved();
        s.inserted = update->textInserted();
    }
    seen.push_back(s);
}

// Takes every accessibility event while it lives.
class EventLog {
public:
    EventLog() {
        seen.clear();
        QAccessible::installUpdateHandler(Note);
    }
    ~EventLog() { QAccessible::installUpdateHandler(nullptr); }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // The cells whose name changed, as (row, column).
    std::vector<std::pair<int, int>> RenamedCells() const {
        std::vector<std::pair<int, int>> cells;
        for (const Seen& s : seen) {
            if (s.type == QAccessible::NameChanged && s.row >= 0)
                cells.emplace_back(s.row, s.column);
        }
        std::sort(cells.begin(), cells.end());
        return cells;
    }
    std::vector<Seen> Of(QAccessible::Event type, QObject* object) const {
        std::vector<Seen> found;
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(found),
                     [&](const Seen& s) { return s.type == type && s.object == object; });
        return found;
    }
    void Clear() { seen.clear(); }
};

class EventsTest : public GameWindowTest {
protected:
    EventsTest() { WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture()); }

    // As a screen reader does, asks for the accessibility bus, which starts it; the bridge then
    // joins it.
    static void ActivateBridge() {
        const QDBusReply<QString> address =
            QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        ASSERT_TRUE(address.isValid()) << address.error().message().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));
    }
    void StartUp(const ReadingLayout& layout) {
        ActivateBridge();
        platform::Start(form);
        // The reader has seen the board.
        QAccessible::queryAccessibleInterface(platform::WidgetOf(form))->child(0);
        LayOut(layout);
        DrawBoard();
    }
    void Slide(SlideDirection direction) {
        platform::Dispatch([&] { form.Form_ArrowKey(direction); });
    }
};

TEST_F(EventsTest, EachSlideTellsTheTwoCellsThatChangedAndTheLabelItsNewText) {
    StartUp({{2, 1, 3, 4, 9, 6, 7, 8, 5}, 9});
    QObject* label = platform::WidgetOf(form.lblMoves);
    struct Step {
        SlideDirection direction;
        std::vector<std::pair<int, int>> renamed;
        const char* label;
    };
    const std::vector<Step> steps = {
        {SlideDirection::kLeft, {{1, 1}, {1, 2}}, "# moves: 1\r\nHighscore: 0"},
        {SlideDirection::kDown, {{0, 2}, {1, 2}}, "# moves: 2\r\nHighscore: 0"},
        {SlideDirection::kRight, {{0, 1}, {0, 2}}, "# moves: 3\r\nHighscore: 0"},
    };
    QString before = "# moves: 0\r\nHighscore: 0";
    EventLog log;
    for (const Step& step : steps) {
        log.Clear();
        Slide(step.direction);
        SCOPED_TRACE(step.label);
        EXPECT_EQ(log.RenamedCells(), step.renamed);
        const std::vector<Seen> updates = log.Of(QAccessible::TextUpdated, label);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].removed, before);
        EXPECT_EQ(updates[0].inserted, step.label);
        before = step.label;
    }
    // The gap is in the top row: nothing slides down into it, and nothing is told.
    log.Clear();
    Slide(SlideDirection::kDown);
    EXPECT_TRUE(log.RenamedCells().empty());
    EXPECT_TRUE(log.Of(QAccessible::TextUpdated, label).empty());
}

// A reader speaks every text update: a label set to the text it already shows tells nothing.
TEST_F(EventsTest, AGameStartedAgainBeforeAnySlideTellsTheLabelNothing) {
    StartUp({{2, 1, 3, 4, 9, 6, 7, 8, 5}, 9});
    QObject* label = platform::WidgetOf(form.lblMoves);
    const struct {
        const char* name;
        std::function<void()> start;
    } starts[] = {{.name = "play this board again", .start = [this] { form.PlayBoardAgain(); }},
                  {.name = "deal again", .start = [this] { form.DealAgain(); }}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        EventLog log;
        platform::Dispatch(s.start);
        ASSERT_EQ(form.lblMoves.Caption(), "# moves: 0\r\nHighscore: 0");
        EXPECT_TRUE(log.Of(QAccessible::TextUpdated, label).empty());
    }
}

TEST_F(EventsTest, TheWinningSlideTellsTheGapsCellItNowShowsItsPiece) {
    StartUp({{1, 2, 3, 4, 5, 6, 7, 9, 8}, 9});
    AnswerMessageBox();
    EventLog log;
    Slide(SlideDirection::kLeft);
    ASSERT_TRUE(Solved);
    EXPECT_EQ(log.RenamedCells(), (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}}));
}

// Slides by key and by mouse alike take the board's focus, and the reader's focus goes to the
// cell the slide filled, whose description names the piece, where the gap is now and the moves.
TEST_F(EventsTest, EachSlideTakesTheReadersFocusToTheCellItFilled) {
    StartUp({{2, 1, 3, 4, 9, 6, 7, 8, 5}, 9});
    QWidget* window = platform::WidgetOf(form);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(window)->child(0);
    struct Step {
        const char* name;
        std::function<void()> slide;
        std::pair<int, int> filled; // (row, column)
        const char* description;
    };
    const std::vector<Step> steps = {
        {"ArrowKey",
         [&] { Slide(SlideDirection::kLeft); },
         {1, 1},
         "Piece 6 moved. Gap at row 2 column 3. # moves: 1"},
        // A press on the top right cell slides its piece down into the gap.
        {"Press",
         [&] { platform::Dispatch([&] { form.Form_MouseDown(1, 0, 200 * 15.0f, 40 * 15.0f); }); },
         {1, 2},
         "Piece 3 moved. Gap at row 1 column 3. # moves: 2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EventLog log;
        step.slide();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !log.Of(QAccessible::Focus, nullptr).empty(); }))
            << "no focus on a cell";
        const Seen focus = log.Of(QAccessible::Focus, nullptr).back();
        EXPECT_EQ(std::make_pair(focus.row, focus.column), step.filled);
        EXPECT_EQ(QApplication::focusWidget(), platform::TableWidgetOf(form));
        QAccessibleInterface* cell =
            board->tableInterface()->cellAt(step.filled.first, step.filled.second);
        EXPECT_TRUE(cell->state().focused);
        EXPECT_EQ(cell->text(QAccessible::Description).toStdString(), step.description);
        EXPECT_EQ(board->focusChild(), cell);
    }
}

TEST_F(EventsTest, TheNewGameBoxTellsEachNewMessageOnItsLineAndField) {
    ActivateBridge();
    std::size_t renamedLines = 0, describedFields = 0;
    AnswerInputBox([&](platform::InputDialog* dialog) {
        EventLog log;
        dialog->browseButton()->click();
        renamedLines = log.Of(QAccessible::NameChanged, dialog->message()).size();
        describedFields = log.Of(QAccessible::DescriptionChanged, dialog->field()).size();
        dialog->reject();
    });
    platform::InputBox("Type in the path:", "Choose a picture", Path("puzzle.bmp"),
                       [&](const std::string& field) {
                           return platform::BrowseResult{field, "Not a picture: notes.txt"};
                       });
    EXPECT_EQ(renamedLines, 1u);
    EXPECT_EQ(describedFields, 1u);
}

} // namespace
