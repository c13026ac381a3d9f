// What a screen reader is told of the game, read through Qt's accessibility as the at-spi
// bridge reads it: the window, the board as a table of named cells, the moves label's text,
// the thumbnail and the boxes.
#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "picture/picture.h"
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/game_window.h"
#include "support/testkit.h"

#include <QAccessible>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <array>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::PrintTo;

using Names = std::array<QString, 9>;

// Qt makes the interface on the first request and keeps it in its own cache. A caller therefore
// must not delete it, and asking again for the same living widget gives the same pointer, which
// lets the tests compare interfaces with EXPECT_EQ.
QAccessibleInterface* Of(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// The names and texts of the interface and everything beneath it.
QStringList TextsIn(QAccessibleInterface* iface) {
    // The walk is depth first: an element's name, then its whole text if it has a text interface,
    // then its children. An element with both can give the same string twice, so callers look for
    // a string in the list and do not count or index it.
    QStringList texts{iface->text(QAccessible::Name)};
    if (QAccessibleTextInterface* text = iface->textInterface())
        texts << text->text(0, text->characterCount());
    for (int i = 0; i < iface->childCount(); ++i)
        texts << TextsIn(iface->child(i));
    return texts;
}

// The accessors ask Qt anew on each call and store nothing, so a test may call them before or
// after the window is shown, or after a move, and read the present state.
class AccessibilityTest : public ActiveGameTest {
protected:
    QAccessibleInterface* Frame() const { return Of(platform::WidgetOf(form)); }
    // This relies on the board being the frame's first child, an order that the first test below
    // pins down. If the order changes, each test that reads cells looks at the wrong element.
    QAccessibleInterface* Board() const { return Frame()->child(0); }
    QAccessibleTableInterface* Table() const { return Board()->tableInterface(); }
    // The nine cells' names, read through the table, in reading order.
    Names CellNames() const {
        Names names;
        // The index runs in reading order, so i / 3 is the row and i % 3 the column: i = 5 is row
        // 1, column 2, the last cell of the middle row.
        for (int i = 0; i < 9; ++i)
            names[i] = Table()->cellAt(i / 3, i % 3)->text(QAccessible::Name);
        return names;
    }
    void Type(Qt::Key key) { QTest::keyClick(Window(), key); }
};

TEST_F(AccessibilityTest, TheWindowIsAFrameListingTheBoardThenTheControlsInTabOrder) {
    StartUp();
    QAccessibleInterface* frame = Frame();
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), "Plaquor");
    struct Row {
        QAccessible::Role role;
        const char* name;
        std::optional<const char*> description; // unchecked when absent
    };
    // The order of the rows is part of what is tested, since row i is compared with child i. An
    // empty description, as for the thumbnail, demands that there be none, while nullopt leaves it
    // unchecked.
    const std::vector<Row> rows = {
        {QAccessible::Table, "Board",
         "Arrow keys slide the piece beside the gap into it; Ctrl+R plays this board again, "
         "Ctrl+Shift+N deals again with this picture"},
        {QAccessible::Button, "New Game",
         "New Game (Ctrl+N)\nPlay this board again (Ctrl+R)\nDeal again with this picture "
         "(Ctrl+Shift+N)"},
        {QAccessible::Button, "Quit", "Quit (Ctrl+Q)"},
        {QAccessible::Graphic, "Thumbnail", ""},
        {QAccessible::Button, "Show thumbnail", "Show or hide the thumbnail (T)"},
        {QAccessible::StaticText, "# moves: 0\r\nHighscore: 0", std::nullopt},
    };
    // This must be an ASSERT: the loop below indexes rows by the child's number, and a surplus
    // child would read past the end of the vector.
    ASSERT_EQ(frame->childCount(), static_cast<int>(rows.size()));
    for (int i = 0; i < frame->childCount(); ++i) {
        QAccessibleInterface* child = frame->child(i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(child->role(), rows[i].role);
        EXPECT_EQ(child->text(QAccessible::Name), rows[i].name);
        if (rows[i].description) {
            EXPECT_EQ(child->text(QAccessible::Description), *rows[i].description);
        }
        // Navigation has to agree in every direction: up to the parent, from the child back to its
        // index, and from a screen point to the child. The rectangles are in screen coordinates,
        // as childAt expects, and the centre must hit this child and no neighbour.
        EXPECT_EQ(child->parent(), frame);
        EXPECT_EQ(frame->indexOfChild(child), i);
        EXPECT_EQ(frame->childAt(child->rect().center().x(), child->rect().center().y()), child);
    }
}

// The layout gives the piece numbers in reading order, then the number of the piece whose cell is
// the gap. With {6, 9, 2, 8, 3, 5, 1, 4, 7} and 5, the sixth cell holds piece 5 and so is named
// "Gap".
struct LayoutCase {
    const char* name;
    ReadingLayout layout;
    Names names;
};

class CellNameTest : public AccessibilityTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CellNameTest, TheTableNamesThePieceAtEachCellInReadingOrder) {
    StartUp();
    LayOut(GetParam().layout);
    // A layout that breaks the game's invariants would make the name checks below meaningless, so
    // the test stops here.
    ASSERT_TRUE(InvariantsHold());
    QAccessibleInterface* board = Board();
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(Table()->rowCount(), 3);
    EXPECT_EQ(Table()->columnCount(), 3);
    ASSERT_EQ(board->childCount(), 9);
    EXPECT_EQ(CellNames(), GetParam().names);
    const QRect area = board->rect();
    // The board starts at the window's top left corner and measures 240 by 240, which is three
    // cells of 80 each way. The expected cell rectangles below are built on this.
    EXPECT_EQ(area, QRect(platform::WidgetOf(form)->mapToGlobal(QPoint(0, 0)), QSize(240, 240)));
    for (int i = 0; i < 9; ++i) {
        QAccessibleInterface* cell = Table()->cellAt(i / 3, i % 3);
        SCOPED_TRACE(i);
        // The table and the child list must hand out the very same interface object for a cell,
        // not two that look alike, as this compares pointers.
        EXPECT_EQ(board->child(i), cell);
        EXPECT_EQ(board->indexOfChild(cell), i);
        EXPECT_EQ(cell->parent(), board);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), i / 3);
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), i % 3);
        EXPECT_EQ(cell->tableCellInterface()->table(), board);
        // For i = 5 the offset is (80 * 2, 80 * 1) = (160, 80), so the cell covers 160 to 239
        // across and 80 to 159 down within the board.
        const QRect expected(area.topLeft() + QPoint(80 * (i % 3), 80 * (i / 3)), QSize(80, 80));
        EXPECT_EQ(cell->rect(), expected);
        EXPECT_EQ(board->childAt(expected.center().x(), expected.center().y()), cell);
    }
}

// The cases put the gap at its home in the last cell, in the first cell, and in the middle row
// with a piece other than 9 missing, so a name tied to piece 9 or to the last cell would fail. The
// lambda makes the case name part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Accessibility, CellNameTest,
    ::testing::Values(LayoutCase{"AtHomeGapBottomRight",
                                 {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 9},
                                 {"Piece 1", "Piece 2", "Piece 3", "Piece 4", "Piece 5", "Piece 6",
                                  "Piece 7", "Piece 8", "Gap"}},
                      LayoutCase{"GapTopLeftAwayFromHome",
                                 {{1, 4, 7, 2, 5, 8, 3, 6, 9}, 1},
                                 {"Gap", "Piece 4", "Piece 7", "Piece 2", "Piece 5", "Piece 8",
                                  "Piece 3", "Piece 6", "Piece 9"}},
                      LayoutCase{"Scrambled",
                                 {{6, 9, 2, 8, 3, 5, 1, 4, 7}, 5},
                                 {"Piece 6", "Piece 9", "Piece 2", "Piece 8", "Piece 3", "Gap",
                                  "Piece 1", "Piece 4", "Piece 7"}}),
    [](const auto& info) { return info.param.name; });

// A reader skips what is not on the screen: the board is there exactly while its window is.
TEST_F(AccessibilityTest, TheBoardIsInvisibleWhileItsWindowIsNotShown) {
    // The form already has its interfaces before StartUp shows the window, so the state can be
    // read this early and must say invisible.
    EXPECT_TRUE(Board()->state().invisible);
    StartUp();
    EXPECT_FALSE(Board()->state().invisible);
    EXPECT_FALSE(Frame()->state().invisible);
    // Hiding the window again checks that the state is worked out at each query and not fixed when
    // the window was first shown.
    platform::WidgetOf(form)->hide();
    EXPECT_TRUE(Board()->state().invisible);
    EXPECT_TRUE(Frame()->state().invisible);
}

TEST_F(AccessibilityTest, TheNamesFollowEachSlide) {
    StartUp();
    // The gap starts in the centre, where piece 9 is left out, so there is a neighbour on all four
    // sides and each arrow has a piece to move.
    LayOut({{2, 1, 3, 4, 9, 6, 7, 8, 5}, 9});
    struct Step {
        Qt::Key arrow;
        Names names;
    };
    // An arrow names the way the piece travels, not the gap. Left brings piece 6 in from the right
    // of the gap, Down then drops piece 3 from above it, and Right moves piece 1 in from its left.
    // Each step starts from the board the one before it left, so the steps cannot be reordered.
    const std::vector<Step> steps = {
        {Qt::Key_Left,
         {"Piece 2", "Piece 1", "Piece 3", "Piece 4", "Piece 6", "Gap", "Piece 7", "Piece 8",
          "Piece 5"}},
        {Qt::Key_Down,
         {"Piece 2", "Piece 1", "Gap", "Piece 4", "Piece 6", "Piece 3", "Piece 7", "Piece 8",
          "Piece 5"}},
        {Qt::Key_Right,
         {"Piece 2", "Gap", "Piece 1", "Piece 4", "Piece 6", "Piece 3", "Piece 7", "Piece 8",
          "Piece 5"}},
    };
    for (const Step& step : steps) {
        Type(step.arrow);
        EXPECT_EQ(CellNames(), step.names);
    }
}

TEST_F(AccessibilityTest, TheMovesLabelGivesItsCaptionAsText) {
    StartUp();
    LayOut({{2, 1, 3, 4, 9, 6, 7, 8, 5}, 9});
    QWidget* label = platform::WidgetOf(form.lblMoves);
    QAccessibleInterface* iface = Of(label);
    // The same text interface is used before and after the move below, so it has to read the
    // label's present caption and not a copy taken when it was made.
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    const QString start = "# moves: 0\r\nHighscore: 0";
    // The first line has 10 characters, the \r\n takes offsets 10 and 11, and the second line has
    // 12, which makes 24. The line break counts as two characters in every offset used here.
    EXPECT_EQ(text->characterCount(), start.size());
    EXPECT_EQ(text->text(0, text->characterCount()), start);
    // The end offset is exclusive: "Highscore" fills 12 to 20, so the range is 12 to 21.
    EXPECT_EQ(text->text(12, 21), "Highscore");

    Type(Qt::Key_Left);
    const QString after = "# moves: 1\r\nHighscore: 0";
    EXPECT_EQ(text->text(0, text->characterCount()), after);
    EXPECT_EQ(iface->text(QAccessible::Name), after);

    // Characters of both lines are where the label draws them, and back.
    for (const int offset : {0, 9, 12, 22}) {
        // The offsets are the first and last characters of the first line, then the H and the
        // space of the second. characterRect and offsetAtPoint must be inverses, so the centre of
        // a character's rectangle leads back to its own offset.
        const QRect at = text->characterRect(offset);
        SCOPED_TRACE(offset);
        EXPECT_FALSE(at.isEmpty());
        EXPECT_TRUE(iface->rect().contains(at));
        EXPECT_EQ(text->offsetAtPoint(at.center()), offset);
    }
    // Offset 12 opens the second line and 9 ends the first, so this proves that the caption is
    // measured as two lines, one beneath the other.
    EXPECT_GT(text->characterRect(12).top(), text->characterRect(9).bottom());
    // The tool tip is the description while none other is set.
    form.lblMoves.SetToolTip("The moves so far");
    EXPECT_EQ(iface->text(QAccessible::Description), "The moves so far");
}

// A reader's unit of text: what it asks for, and the text and offsets it should get.
struct TextUnitCase {
    std::string name;
    QAccessible::TextBoundaryType type;
    int step; // -1 before, 0 at, 1 after
    int offset;
    QString text;
    // The range is half open, from start up to but not including end. An empty unit at an edge of
    // the text gives both as that edge, 24 and 24 or 0 and 0, while an offset outside the text
    // gives -1 and -1.
    int start, end;
};

TEST_F(AccessibilityTest, TheMovesLabelGivesEveryUnitOfItsTextAtEveryOffset) {
    StartUp();
    QAccessibleTextInterface* text = Of(platform::WidgetOf(form.lblMoves))->textInterface();
    const QString caption = "# moves: 0\r\nHighscore: 0";
    ASSERT_EQ(text->text(0, text->characterCount()), caption);
    auto unit = [&](QAccessible::TextBoundaryType type, int step, int offset, int* start,
                    int* end) {
        // The sign of step picks the call, so that one table can drive all three of the
        // interface's functions.
        return step < 0   ? text->textBeforeOffset(offset, type, start, end)
               : step > 0 ? text->textAfterOffset(offset, type, start, end)
                          : text->textAtOffset(offset, type, start, end);
    };
    // Offset 24, just past the last character, is still valid: nothing is at it, but the line
    // before it is the last line, 12 to 24. Offset 25 is the first one out of range. A line unit
    // keeps its \r\n, so the first line ends at 12 and not at 10.
    const std::vector<TextUnitCase> cases = {
        {"CharAt", QAccessible::CharBoundary, 0, 9, "0", 9, 10},
        {"CharAfter", QAccessible::CharBoundary, 1, 9, "\r", 10, 11},
        {"WordAt", QAccessible::WordBoundary, 0, 4, "moves", 2, 7},
        {"WordAtItsStart", QAccessible::WordBoundary, 0, 12, "Highscore", 12, 21},
        {"LineAtStart", QAccessible::LineBoundary, 0, 0, "# moves: 0\r\n", 0, 12},
        {"LineAfter", QAccessible::LineBoundary, 1, 3, "Highscore: 0", 12, 24},
        {"LineBefore", QAccessible::LineBoundary, -1, 15, "# moves: 0\r\n", 0, 12},
        {"LineBeforeTheEnd", QAccessible::LineBoundary, -1, 24, "Highscore: 0", 12, 24},
        {"SentenceAt", QAccessible::SentenceBoundary, 0, 20, "Highscore: 0", 12, 24},
        {"AtTheEnd", QAccessible::WordBoundary, 0, 24, "", 24, 24},
        {"AfterTheLastLine", QAccessible::LineBoundary, 1, 20, "", 24, 24},
        {"BeforeTheFirstLine", QAccessible::LineBoundary, -1, 5, "", 0, 0},
        {"PastTheEnd", QAccessible::WordBoundary, 0, 25, "", -1, -1},
        {"BeforeTheStart", QAccessible::CharBoundary, 1, -1, "", -1, -1},
        {"FarPastTheEnd", QAccessible::SentenceBoundary, -1, INT_MAX, "", -1, -1},
    };
    for (const TextUnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -7, so a call that leaves its outputs unset fails the checks below
        // instead of passing on an old value.
        int start = -7, end = -7;
        EXPECT_EQ(unit(c.type, c.step, c.offset, &start, &end), c.text);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    // At every offset each unit holds the offset, and the units after one another make the
    // whole caption.
    for (const QAccessible::TextBoundaryType type :
         {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
          QAccessible::LineBoundary}) {
        SCOPED_TRACE(int(type));
        for (int offset = 0; offset < caption.size(); ++offset) {
            int start = -1, end = -1;
            const QString at = unit(type, 0, offset, &start, &end);
            // The end must lie beyond the offset, so an empty unit fails here, though one is right
            // at the end of the caption, which this loop does not reach.
            EXPECT_TRUE(start <= offset && offset < end) << offset;
            EXPECT_EQ(at, caption.mid(start, end - start)) << offset;
        }
        int start = -1, end = -1;
        QString walked = unit(type, 0, 0, &start, &end);
        // Each step asks for the unit after the present start, and the offset is passed by value,
        // so start can also receive the result. By lines the walk adds "# moves: 0\r\n", then
        // "Highscore: 0", and stops at end = 24. The count of units ends the loop even if a unit
        // fails to advance.
        for (int units = 0; end < caption.size() && units <= caption.size(); ++units)
            walked += unit(type, 1, start, &start, &end);
        EXPECT_EQ(walked, caption);
    }
    // A range that begins before the text gives nothing and is not clamped to the part that fits:
    // -1 to 3 does not give the first three characters. The extreme values also guard against
    // overflow in the offset arithmetic.
    EXPECT_EQ(text->text(INT_MIN, INT_MAX), "");
    EXPECT_EQ(text->text(-1, 3), "");
    EXPECT_TRUE(text->characterRect(INT_MAX).isNull());
}

TEST_F(AccessibilityTest, AWinNamesAllNinePiecesAndTheCongratulationIsReadable) {
    StartUp();
    // Only the last move is missing: the gap is in the eighth cell and piece 8 in the ninth, so
    // one Left solves the board.
    LayOut({{1, 2, 3, 4, 5, 6, 7, 9, 8}, 9});
    QStringList boxTexts;
    QString boxName;
    // The answer has to be set up before the key is sent, because the box is modal and holds up
    // the key's handling until it is closed. The texts are copied out while the box is open, and
    // accept() then lets the key press finish.
    AnswerModal([&](QWidget* modal) {
        QAccessibleInterface* box = Of(modal);
        boxName = box->text(QAccessible::Name);
        boxTexts = TextsIn(box);
        qobject_cast<QMessageBox*>(modal)->accept();
    });
    Type(Qt::Key_Left);
    ASSERT_TRUE(Solved);
    // Once the game is solved the last cell is "Piece 9" and no longer "Gap", as the picture is
    // then whole.
    EXPECT_EQ(CellNames(), (Names{"Piece 1", "Piece 2", "Piece 3", "Piece 4", "Piece 5", "Piece 6",
                                  "Piece 7", "Piece 8", "Piece 9"}));
    EXPECT_EQ(boxName, "Plaquor");
    EXPECT_TRUE(boxTexts.contains("Woohoo!! You did it!")) << boxTexts.join("|").toStdString();
}

TEST_F(AccessibilityTest, TheThumbnailIsDescribedWhileItShowsTheWholePicture) {
    StartUp();
    QAccessibleInterface* thumbnail = Of(platform::WidgetOf(form.picHint));
    EXPECT_EQ(thumbnail->text(QAccessible::Name), "Thumbnail");
    // The empty description is checked both before the first T and after the second, so the text
    // must come and go with the picture.
    EXPECT_EQ(thumbnail->text(QAccessible::Description), "");
    Type(Qt::Key_T);
    EXPECT_EQ(thumbnail->text(QAccessible::Description), "The whole picture");
    Type(Qt::Key_T);
    EXPECT_EQ(thumbnail->text(QAccessible::Description), "");
}

struct BoxCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the cases capture nothing. The
    // path they need comes in as the argument, and a case that has no use for it ignores it.
    void (*raise)(const std::string& missing);
    const char* text;
    const char* title;
};

class BoxTest : public AccessibilityTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxTest, TheBoxIsReadOutWithItsTitleAndText) {
    StartUp();
    QStringList texts;
    QString name;
    QAccessible::Role role = QAccessible::NoRole;
    AnswerModal([&](QWidget* modal) {
        QAccessibleInterface* box = Of(modal);
        name = box->text(QAccessible::Name);
        role = box->role();
        texts = TextsIn(box);
        qobject_cast<QMessageBox*>(modal)->accept();
    });
    // This returns only after the handler above has closed the box, so the strings it filled can
    // be checked from here on.
    GetParam().raise(Path("missing.bmp"));
    EXPECT_EQ(name, GetParam().title);
    EXPECT_EQ(role, QAccessible::AlertMessage);
    EXPECT_TRUE(texts.contains(GetParam().text)) << texts.join("|").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Accessibility, BoxTest,
    ::testing::Values(BoxCase{"FatalReport",
                              [](const std::string& missing) {
                                  // Both cases raise their box from inside Dispatch. Here the
                                  // failed load reports under its own title, "FATAL ERROR".
                                  platform::Dispatch([&] {
                                      CleanUp();
                                      StartGame(missing);
                                  });
                              },
                              "Error while loading bitmap. Quitting...", "FATAL ERROR"},
                      BoxCase{"RunTimeError",
                              [](const std::string&) {
                                  // The exception leaves the function given to Dispatch and must
                                  // come out as a box, with its what() text after "Run-time error:
                                  // ".
                                  platform::Dispatch([] { throw std::overflow_error("Overflow"); });
                              },
                              "Run-time error: Overflow", "Plaquor"}),
    [](const auto& info) { return info.param.name; });

TEST_F(AccessibilityTest, TheNewGameBoxReadsItsPromptFieldBrowseAndEachNewMessage) {
    const std::string made = Path("holiday.bmp");
    QString title, prompt, fieldName, fieldValue, browse, message, fieldDescription;
    AnswerInputBox([&](platform::InputDialog* dialog) {
        title = Of(dialog)->text(QAccessible::Name);
        prompt = Of(dialog->prompt())->text(QAccessible::Name);
        fieldName = Of(dialog->field())->text(QAccessible::Name);
        browse = Of(dialog->browseButton())->text(QAccessible::Name);
        // The click runs the browse function given to InputBox below before it returns, so the
        // message, value and description read next are the new ones. Title, prompt and names are
        // read before it.
        dialog->browseButton()->click();
        message = Of(dialog->message())->text(QAccessible::Name);
        fieldValue = Of(dialog->field())->text(QAccessible::Value);
        fieldDescription = Of(dialog->field())->text(QAccessible::Description);
        dialog->reject();
    });
    // The default path differs from the one the browse function returns, so finding the latter in
    // the field shows that browsing replaced it. No file of that name is needed, since the
    // function only hands back the string.
    platform::InputBox("Type in the path:", "Choose a picture", Path("puzzle.bmp"),
                       [&](const std::string&) {
                           return platform::BrowseResult{made, "Made a puzzle picture: " + made};
                       });
    EXPECT_EQ(title, "Choose a picture");
    EXPECT_EQ(prompt, "Type in the path:");
    // The field has no caption of its own, so it has to take the prompt's text as its name.
    EXPECT_EQ(fieldName, "Type in the path:");
    EXPECT_EQ(browse, "Browse…");
    EXPECT_EQ(message.toStdString(), "Made a puzzle picture: " + made);
    EXPECT_EQ(fieldValue.toStdString(), made);
    EXPECT_EQ(fieldDescription.toStdString(), "Made a puzzle picture: " + made);
}

TEST_F(AccessibilityTest, TheFileDialogIsReadOutByItsTitleAndNamedField) {
    QString name;
    QStringList fieldNames;
    AnswerModal([&](QWidget* modal) {
        name = Of(modal)->text(QAccessible::Name);
        for (QLineEdit* field : modal->findChildren<QLineEdit*>()) {
            // The dialog may hold line edits that are not on display, and a reader does not come
            // upon those, so only visible ones need a name.
            if (field->isVisible())
                fieldNames << Of(field)->text(QAccessible::Name);
        }
        qobject_cast<QDialog*>(modal)->reject();
    });
    platform::GetOpenFileName("Choose a picture", dir_.path().toStdString(),
                              {"BMP pictures (*.bmp)"});
    EXPECT_EQ(name, "Choose a picture");
    // Without this, a dialog in which no field was found would pass the next check with nothing
    // tested. That check catches any unnamed field, as a null QString equals an empty one.
    EXPECT_FALSE(fieldNames.isEmpty());
    EXPECT_FALSE(fieldNames.contains(QString())) << fieldNames.join("|").toStdString();
}

} // namespace
