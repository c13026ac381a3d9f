// What screen readers are told, through Qt's accessibility: the form is a window whose table,
// drawn on its own image, is a table of named cells, and the labels carry a text interface.
#include "platform/qt/accessibility.h"

#include "platform/qt/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Offsets are half-open, so an empty range passes, even at the very end: with count 5, (5, 5)
// passes while (2, 6) and (3, 2) fail. Callers check a single position by giving it as both start
// and end.
bool InText(int start, int end, int count) {
    return start >= 0 && start <= end && end <= count;
}

// Where the units of a text of the boundary type begin, with the text's end last.
std::vector<int> UnitStarts(const QString& text, QAccessible::TextBoundaryType type) {
    const int count = int(text.size());
    // Position 0 is there from the outset, so back() below has an element to look at even for an
    // empty text.
    std::vector<int> starts{0};
    switch (type) {
    case QAccessible::CharBoundary:
        // Running up to and including count puts the text's end in the list, so this case can
        // return at once: "abc" gives 0, 1, 2, 3. A character here is one UTF-16 unit of the
        // QString.
        for (int i = 1; i <= count; ++i)
            starts.push_back(i);
        return starts;
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        QTextBoundaryFinder finder(type == QAccessible::WordBoundary
                                       ? QTextBoundaryFinder::Word
                                       : QTextBoundaryFinder::Sentence,
                                   text);
        // The finder starts at 0, which is already listed, and answers -1 when no boundary is
        // left, which ends the loop. Words break on both sides of a space: "to be" gives 0, 2, 3,
        // 5, so the space is a unit of its own.
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at <= count;
             at = finder.toNextBoundary())
            starts.push_back(int(at));
        break;
    }
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        // A newline belongs to the line it ends, so the next unit starts just after it: "ab\ncd"
        // gives 0 and 3, and the end, 5, is added below. Lines wrapped by the drawing are not told
        // apart here.
        for (int i = 0; i < count; ++i) {
            if (text[i] == u'\n')
                starts.push_back(i + 1);
        }
        break;
    // With no boundary asked for, the whole text is one unit from 0 to its end.
    case QAccessible::NoBoundary:
        break;
    }
    // The end is added only if it is not there yet; a text that closes with a newline has it
    // already, and a second copy would make an empty last unit. An empty text keeps the single 0,
    // which means no units at all.
    if (starts.back() != count)
        starts.push_back(count);
    return starts;
}

// The unit of the text that holds offset (step 0), or the one before (-1) or after (+1) it.
// Past either end the answer is empty at that end; an offset outside the text gets -1, -1.
QString TextUnit(const QString& text, int offset, QAccessible::TextBoundaryType type, int step,
                 int* start, int* end) {
    const int count = int(text.size());
    // An offset equal to the length is let through, as that is where a cursor stands after the
    // last character.
    if (offset < 0 || offset > count) {
        *start = *end = -1;
        return {};
    }
    const std::vector<int> starts = UnitStarts(text, type);
    // The list holds one entry more than there are units, since its last entry is the end of the
    // last unit.
    const int units = int(starts.size()) - 1;
    // Finds the first start beyond offset and steps back one. For starts 0, 2, 3, 5 and offset 2,
    // the search over 0, 2, 3 stops at index 2, so unit 1, from 2 to 3, holds it. The end is kept
    // out of the search because no unit starts there.
    const int holding =
        int(std::upper_bound(starts.begin(), starts.end() - 1, offset) - starts.begin()) - 1;
    // The end of the text counts as one past the last unit. With three units and offset at the
    // end, step -1 gives unit 2, the last one, while steps 0 and 1 fall past the end.
    const int unit = (offset == count ? units : holding) + step;
    // An empty text has no units, so each step ends here with both offsets 0.
    if (unit < 0 || unit >= units) {
        *start = *end = unit < 0 ? 0 : count;
        return {};
    }
    *start = starts[unit];
    *end = starts[unit + 1];
    return text.mid(*start, *end - *start);
}

// Cells refer to their table and the table creates its cells, so the cell methods that look into
// the table are defined after both classes.
class TableAccessible;

// One cell of the table. It stores nothing but its position and asks the table for its name, area
// and focus on each call, so it cannot go stale when the game changes. It holds a plain reference,
// which stays good because the table deletes its cells in its own destructor.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellAccessible(TableAccessible& table, int row, int column)
        : table_(table), row_(row), column_(column) {}

    bool isValid() const override { return true; }
    // No QObject stands behind a cell, so Qt cannot find its interface from an object; the table
    // registers it and keeps its id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    // The cast matters: the table cell part is the second base and lies at another address than
    // the first, and the caller gets a bare void pointer that nothing would adjust later.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

private:
    TableAccessible& table_;
    int row_;
    int column_;
};

// What the table answers for a cell outside it: readers' bridges ask a cell for its extents
// without checking that there is one, so there is always one, of no extent.
class NoCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    explicit NoCellAccessible(QAccessibleInterface& table) : table_(table) {}

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return table_.window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return &table_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State state;
        // Marked invisible, so that a reader that does look at this cell does not take it for part
        // of the board.
        state.invisible = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // Row and column -1 match no real cell, whose indexes start at 0.
    int columnIndex() const override { return -1; }
    int rowIndex() const override { return -1; }
    int columnExtent() const override { return 0; }
    int rowExtent() const override { return 0; }
    QAccessibleInterface* table() const override { return &table_; }

private:
    QAccessibleInterface& table_;
};

// The form's table, behind its focus stop; its cells live as long as it does, in reading order,
// row by row.
class TableAccessible : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    explicit TableAccessible(BoardWidget& board) : board_(board), form_(board.form()) {
        // The shape is read once, here. Names, texts, area and focus are asked of the form again
        // on each call, but a later change in the number of rows or columns would not reach this
        // object.
        const AccessibleTable& table = form_.accessibleTable();
        rows_ = table.rows;
        columns_ = table.columns;
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                // Registering hands the cell over to Qt's cache, which gives back an id; the cell
                // is later found and deleted by that id. The loops run row by row, so a cell's
                // index is row * columns_ + column.
                cells_.push_back(QAccessible::registerAccessibleInterface(
                    new CellAccessible(*this, row, column)));
                // Starting from the present names means the first TellChanges reports what changed
                // since this object was made, not every cell. The entry has the same index as the
                // cell's id in cells_.
                told_.push_back(CellName(row, column));
            }
        }
        noCell_ = QAccessible::registerAccessibleInterface(new NoCellAccessible(*this));
    }
    // Deleting the table does not delete interfaces registered by id, so they are removed here;
    // left in the cache, they would keep a reference to a table that is gone.
    ~TableAccessible() override {
        for (const QAccessible::Id cell : cells_)
            QAccessible::deleteAccessibleInterface(cell);
        QAccessible::deleteAccessibleInterface(noCell_);
    }

    QString CellName(int row, int column) const {
        const AccessibleTable& table = form_.accessibleTable();
        // The callback is optional; without one the name is empty.
        return table.cellName ? QString::fromStdString(table.cellName(row, column)) : QString();
    }
    QString CellDescription(int row, int column) const {
        const AccessibleTable& table = form_.accessibleTable();
        return table.cellDescription ? QString::fromStdString(table.cellDescription(row, column))
                                     : QString();
    }
    // The cell the focus rests on while the table has it, in reading order.
    int FocusCell() const {
        const AccessibleTable& table = form_.accessibleTable();
        const int cell = table.focusCell ? table.focusCell() : 0;
        // A missing callback or an answer outside the table falls back to the first cell, so
        // callers can use the result as an index whenever the table has cells.
        return cell >= 0 && cell < childCount() ? cell : 0;
    }
    bool HasFocus() const { return board_.hasFocus(); }
    // The area of a cell in the form, in pixels.
    QRect CellArea(int row, int column) const {
        const QRect area = Area();
        // Multiplying before dividing keeps rounding from adding up across the table: 101 pixels
        // in 3 columns put the left edges at 0, 33 and 67, whereas multiples of a rounded width
        // would put the last at 66.
        return {area.left() + column * area.width() / columns_,
                area.top() + row * area.height() / rows_, area.width() / columns_,
                area.height() / rows_};
    }
    // Readers work in screen coordinates, while the table's area is given in the form's, so each
    // rectangle goes through here before it is handed out.
    QRect OnScreen(const QRect& area) const {
        return {form_.mapToGlobal(area.topLeft()), area.size()};
    }
    FormWidget& form() const { return form_; }

    // Whether any name changed.
    bool TellChanges() {
        bool changed = false;
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            // Turns the flat index back into a position: with 4 columns, index 6 is row 1, column
            // 2.
            const QString name = CellName(int(i) / columns_, int(i) % columns_);
            if (name == told_[i])
                continue;
            // Recorded before the event goes out, so that a nested call during the event finds
            // this name already told and does not repeat it.
            told_[i] = name;
            changed = true;
            // The event is made from the interface and not from an object, since a cell has none.
            QAccessibleEvent event(QAccessible::accessibleInterface(cells_[i]),
                                   QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        return changed;
    }
    void TellFocus() {
        // Without this check a reader would be told of a focus in the table while the keyboard is
        // in some other control.
        if (!HasFocus())
            return;
        // The event names the cell and not the table, which is what moves the reader to that cell.
        QAccessibleEvent event(child(FocusCell()), QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }

    bool isValid() const override { return true; }
    QObject* object() const override { return &board_; }
    // Gives the same cell that TellFocus announces, so a reader that asks agrees with one that
    // listens.
    QAccessibleInterface* focusChild() const override {
        return HasFocus() ? child(FocusCell()) : nullptr;
    }
    QWindow* window() const override { return form_.windowHandle(); }
    // x and y are screen coordinates, as are the cells' rectangles. A point on no cell gives null,
    // not the cell of no extent.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* cell = child(i);
            if (cell->rect().contains(x, y))
                return cell;
        }
        return nullptr;
    }
    QAccessibleInterface* parent() const override {
        // The query makes the form's interface through InterfaceFor if there is none yet.
        return QAccessible::queryAccessibleInterface(&form_);
    }
    QAccessibleInterface* child(int index) const override {
        // The bounds are checked first, so an index outside gives null here although cellAt would
        // give the cell of no extent. The check also keeps a table without columns from dividing
        // by zero, as it has no children.
        return index >= 0 && index < childCount() ? cellAt(index / columns_, index % columns_)
                                                  : nullptr;
    }
    int childCount() const override { return int(cells_.size()); }
    // The cell of no extent is not among cells_, so it gets -1 although it names this table as its
    // parent.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (QAccessible::accessibleInterface(cells_[i]) == child)
                return i;
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override {
        const AccessibleTable& table = form_.accessibleTable();
        switch (t) {
        case QAccessible::Name:
            return QString::fromStdString(table.name);
        case QAccessible::Description:
            return QString::fromStdString(table.description);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return OnScreen(Area()); }
    QAccessible::Role role() const override { return QAccessible::Table; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        // The table has no visibility of its own here; it follows the form's.
        state.invisible = !form_.isVisible();
        state.focusable = true;
        state.focused = HasFocus();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                                   : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // The column is checked apart from the row, because a column too far would otherwise land
        // in the next row: with 4 columns, row 0, column 4 would be index 4, the first cell of row
        // 1.
        if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
            return QAccessible::accessibleInterface(noCell_);
        return QAccessible::accessibleInterface(cells_[row * columns_ + column]);
    }
    // Cells can hold the focus but cannot be selected, so the selection queries answer with
    // nothing and the calls that would change a selection return false.
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return columns_; }
    int rowCount() const override { return rows_; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Nothing to update, as the rows and columns are fixed when the object is made.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // Read and converted anew on each call, so the cells' rectangles follow the form's table if it
    // moves or changes size.
    QRect Area() const {
        const AccessibleTable& table = form_.accessibleTable();
        return {ToPixels(table.left), ToPixels(table.top), ToPixels(table.width),
                ToPixels(table.height)};
    }

    BoardWidget& board_;
    FormWidget& form_;
    int rows_ = 0;
    int columns_ = 0;
    // Ids and not pointers, because Qt's cache owns the interfaces. In reading order, and as long
    // as told_.
    std::vector<QAccessible::Id> cells_;
    QAccessible::Id noCell_ = 0;
    // The names readers were last told, to tell them of changes only.
    std::vector<QString> told_;
};

QWindow* CellAccessible::window() const {
    return table_.window();
}

QAccessibleInterface* CellAccessible::parent() const {
    return &table_;
}

QString CellAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        return table_.CellName(row_, column_);
    case QAccessible::Description:
        return table_.CellDescription(row_, column_);
    default:
        return {};
    }
}

QAccessible::State CellAccessible::state() const {
    QAccessible::State state;
    state.readOnly = true;
    state.focusable = true;
    // Compares the cell's index in reading order with the focused one: with 4 columns, row 2,
    // column 1 is index 9. As FocusCell gives a single index, at most one cell is focused, and
    // none while the board lacks the focus.
    state.focused =
        table_.HasFocus() && table_.FocusCell() == row_ * table_.columnCount() + column_;
    return state;
}

QRect CellAccessible::rect() const {
    // Two steps: the cell's share of the table's area in the form, then that area on the screen.
    return table_.OnScreen(table_.CellArea(row_, column_));
}

QAccessibleInterface* CellAccessible::table() const {
    return parent();
}

// The window, with its table first and then its controls.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(FormWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}

    // The list is built anew for each question, so the count and the indexes follow the form's
    // controls and table as they are now. An index kept across a change may therefore mean another
    // child.
    int childCount() const override { return int(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QAccessibleInterface*> children = Children();
        return index >= 0 && index < int(children.size()) ? children[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessibleInterface*> children = Children();
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (children[i] == child)
                return int(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The table comes first in the list, so it wins where a control lies over it.
        for (QAccessibleInterface* child : Children()) {
            if (child->rect().contains(x, y))
                return child;
        }
        return nullptr;
    }

private:
    // The cast holds because the constructor takes nothing but a FormWidget.
    FormWidget& Form() const { return *static_cast<FormWidget*>(widget()); }

    std::vector<QAccessibleInterface*> Children() const {
        std::vector<QAccessibleInterface*> children;
        // Without a board or rows the table is left out and the controls move up: the first
        // control is child 1 with a table and child 0 without one.
        if (Form().board() && Form().accessibleTable().rows > 0)
            children.push_back(QAccessible::queryAccessibleInterface(Form().board()));
        for (QWidget* control : Form().accessibleControls())
            children.push_back(QAccessible::queryAccessibleInterface(control));
        return children;
    }
};

// A label: its caption as the game gave it, as name and as text.
class LabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelAccessible(LabelWidget* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        // A name set on the widget itself goes before the caption; other kinds of text come from
        // Qt's widget interface.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Caption();
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // A label has no selection, so the answer is the empty range at 0 whatever index is asked for.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        // mid takes a length and not an end, hence the subtraction: 1 to 3 of "Moves" gives "ov".
        // A range outside the caption gives an empty string.
        return InText(startOffset, endOffset, characterCount())
                   ? Caption().mid(startOffset, endOffset - startOffset)
                   : QString();
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        return TextUnit(Caption(), offset, type, -1, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return TextUnit(Caption(), offset, type, 0, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        return TextUnit(Caption(), offset, type, 1, startOffset, endOffset);
    }
    int characterCount() const override { return int(Caption().size()); }
    QRect characterRect(int offset) const override {
        const QRect drawn = Label().characterRect(offset);
        // A null rectangle from the label is passed on as it is; mapping its corner to the screen
        // would make it look like a real place.
        return drawn.isNull() ? QRect() : QRect(Label().mapToGlobal(drawn.topLeft()), drawn.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        // The reverse of characterRect's mapping: the reader's screen point is brought into the
        // label's own coordinates first.
        return Label().offsetAt(Label().mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // No attributes anywhere: one run over the whole caption.
        const bool inside = offset >= 0 && offset <= characterCount();
        *startOffset = inside ? 0 : -1;
        *endOffset = inside ? characterCount() : -1;
        return {};
    }

private:
    LabelWidget& Label() const { return *static_cast<LabelWidget*>(widget()); }
    const QString& Caption() const { return Label().caption(); }
};

// A line edit as Qt tells it, with every offset and range that a reader gives checked first:
// Qt's own takes them as they come.
class FieldAccessible : public QAccessibleInterface,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface,
                        public QAccessibleActionInterface {
public:
    // Asking for the id makes sure Qt's interface is in the cache, which then holds it; the
    // destructor removes it by that id.
    explicit FieldAccessible(QAccessibleInterface* qt)
        : qt_(qt), qtId_(QAccessible::uniqueId(qt)) {}
    // Qt's interface goes with its wrapper and must not be deleted through the pointer, as the
    // cache would keep its entry.
    ~FieldAccessible() override { QAccessible::deleteAccessibleInterface(qtId_); }

    bool isValid() const override { return qt_->isValid(); }
    QObject* object() const override { return qt_->object(); }
    QWindow* window() const override { return qt_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        return qt_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return qt_->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return qt_->childAt(x, y); }
    QAccessibleInterface* parent() const override { return qt_->parent(); }
    QAccessibleInterface* child(int index) const override {
        // Qt's interface gets to see an index only within its own count.
        return index >= 0 && index < childCount() ? qt_->child(index) : nullptr;
    }
    int childCount() const override { return qt_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return qt_->indexOfChild(child);
    }
    QString text(QAccessible::Text t) const override { return qt_->text(t); }
    void setText(QAccessible::Text t, const QString& text) override { qt_->setText(t, text); }
    QRect rect() const override { return qt_->rect(); }
    QAccessible::Role role() const override { return qt_->role(); }
    QAccessible::State state() const override { return qt_->state(); }
    QColor foregroundColor() const override { return qt_->foregroundColor(); }
    QColor backgroundColor() const override { return qt_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt's interface is asked first, so that nothing is offered that it lacks. For the three
        // kinds below the wrapper then answers with itself, because handing out Qt's pointer would
        // let a reader's offsets go around the checks.
        void* qt = qt_->interface_cast(type);
        switch (type) {
        case QAccessible::TextInterface:
            return qt ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
        case QAccessible::EditableTextInterface:
            return qt ? static_cast<QAccessibleEditableTextInterface*>(this) : nullptr;
        case QAccessible::ActionInterface:
            return qt ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
        default:
            return qt;
        }
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = -1;
        // An index that names no selection leaves both offsets at -1.
        if (selectionIndex >= 0 && selectionIndex < selectionCount())
            Text().selection(selectionIndex, startOffset, endOffset);
    }
    int selectionCount() const override { return Text().selectionCount(); }
    void addSelection(int startOffset, int endOffset) override {
        if (InText(startOffset, endOffset, characterCount()))
            Text().addSelection(startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex >= 0 && selectionIndex < selectionCount())
            Text().removeSelection(selectionIndex);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        // One past the last selection adds one.
        if (selectionIndex >= 0 && selectionIndex <= selectionCount() &&
            InText(std::min(startOffset, endOffset), std::max(startOffset, endOffset),
                   characterCount()))
            Text().setSelection(selectionIndex, startOffset, endOffset);
    }
    int cursorPosition() const override { return Text().cursorPosition(); }
    void setCursorPosition(int position) override {
        // A position is checked as an empty range, so the place after the last character is
        // allowed.
        if (InText(position, position, characterCount()))
            Text().setCursorPosition(position);
    }
    QString text(int startOffset, int endOffset) const override {
        return InText(startOffset, endOffset, characterCount())
                   ? Text().text(startOffset, endOffset)
                   : QString();
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        // Units are cut by the same code as for labels, so both kinds of text follow the same
        // rules at their ends.
        return TextUnit(Whole(), offset, type, -1, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return TextUnit(Whole(), offset, type, 0, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        return TextUnit(Whole(), offset, type, 1, startOffset, endOffset);
    }
    int characterCount() const override { return Text().characterCount(); }
    QRect characterRect(int offset) const override {
        // The end is excluded here, unlike for cursor positions, since no character stands there.
        return offset >= 0 && offset < characterCount() ? Text().characterRect(offset) : QRect();
    }
    int offsetAtPoint(const QPoint& point) const override { return Text().offsetAtPoint(point); }
    void scrollToSubstring(int startIndex, int endIndex) override {
        if (InText(startIndex, endIndex, characterCount()))
            Text().scrollToSubstring(startIndex, endIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = -1;
        // The end of the text is accepted as an offset here; beyond it both offsets stay -1.
        return offset >= 0 && offset <= characterCount()
                   ? Text().attributes(offset, startOffset, endOffset)
                   : QString();
    }

    void deleteText(int startOffset, int endOffset) override {
        if (InText(startOffset, endOffset, characterCount()))
            Editable().deleteText(startOffset, endOffset);
    }
    void insertText(int offset, const QString& text) override {
        // Inserting replaces nothing, so the whole text must fit in the room left; a text too long
        // is refused entirely and not cut.
        if (InText(offset, offset, characterCount()) && Fits(text, 0))
            Editable().insertText(offset, text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        // The replaced characters make room: with a maximum of 10, 8 characters in the field and 3
        // replaced, a text of 5 fits and one of 6 is refused. The range is checked first, so the
        // count of replaced characters cannot be negative.
        if (InText(startOffset, endOffset, characterCount()) && Fits(text, endOffset - startOffset))
            Editable().replaceText(startOffset, endOffset, text);
    }

    QStringList actionNames() const override { return Action().actionNames(); }
    QString localizedActionName(const QString& name) const override {
        return Action().localizedActionName(name);
    }
    QString localizedActionDescription(const QString& name) const override {
        return Action().localizedActionDescription(name);
    }
    void doAction(const QString& name) override { Action().doAction(name); }
    QStringList keyBindingsForAction(const QString& name) const override {
        return Action().keyBindingsForAction(name);
    }

private:
    // This and the two below dereference without a check, which holds because InterfaceFor builds
    // the wrapper only when Qt's interface offers all three.
    QAccessibleTextInterface& Text() const { return *qt_->textInterface(); }
    QAccessibleEditableTextInterface& Editable() const { return *qt_->editableTextInterface(); }
    QAccessibleActionInterface& Action() const { return *qt_->actionInterface(); }
    QString Whole() const { return Text().text(0, characterCount()); }
    // Whether text fits in the field in place of replaced characters; Qt's bridge makes a text
    // of whatever length the reader names, and the line edit would cut it only after copying.
    bool Fits(const QString& text, int replaced) const {
        // If the object is gone or is no line edit, nothing fits and the edit is refused.
        const auto* field = qobject_cast<const QLineEdit*>(object());
        return field && text.size() <= field->maxLength() - characterCount() + replaced;
    }

    QAccessibleInterface* qt_;
    // What the destructor deletes by; qt_ is for calls only.
    QAccessible::Id qtId_;
};

// Set while Qt's own interface of an object is asked for, for an interface that wraps it.
bool askingQt = false;

// The factory Qt asks when an object has no interface yet. Objects are told apart by their type,
// so the class name is ignored. A new interface passes to Qt, which keeps and deletes it; null
// leaves the object to Qt's other factories.
QAccessibleInterface* InterfaceFor(const QString&, QObject* object) {
    if (askingQt)
        return nullptr;
    if (auto* field = qobject_cast<QLineEdit*>(object)) {
        // The query below comes back into this function for the same field. With the flag up it
        // answers null and Qt makes its own interface; without it the two would call each other
        // without end.
        askingQt = true;
        QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(field);
        // Lowered before anything is returned, or later objects would get no interface from here.
        askingQt = false;
        // If Qt's interface lacks one of the three parts, null is returned and the field goes
        // without the wrapper.
        return qt && qt->textInterface() && qt->editableTextInterface() && qt->actionInterface()
                   ? new FieldAccessible(qt)
                   : nullptr;
    }
    if (auto* form = dynamic_cast<FormWidget*>(object))
        return new FormAccessible(form);
    if (auto* board = dynamic_cast<BoardWidget*>(object))
        return new TableAccessible(*board);
    if (auto* label = dynamic_cast<LabelWidget*>(object))
        return new LabelAccessible(label);
    if (auto* picture = dynamic_cast<PictureWidget*>(object))
        return new QAccessibleWidget(picture, QAccessible::Graphic);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces() {
    // Qt keeps an interface once made, so this has to come before the first query for a widget;
    // one asked for earlier would keep what it got then.
    QAccessible::installFactory(InterfaceFor);
}

namespace {

TableAccessible* TableOf(FormWidget& form) {
    // While no reader is active nothing is queried, so a game played without one does not build
    // the table and its cells.
    if (!QAccessible::isActive() || !form.board())
        return nullptr;
    // Gives null as well if the board's interface is of another type, so callers have one check to
    // make.
    return dynamic_cast<TableAccessible*>(QAccessible::queryAccessibleInterface(form.board()));
}

} // namespace

void TellTableChanged(FormWidget& form) {
    TableAccessible* table = TableOf(form);
    // TellChanges sends the name events as it compares, so readers hear the new names before the
    // focus is dealt with. If no name changed, the focus stays where it is.
    if (!table || !table->TellChanges())
        return;
    // A reader's player hears each slide, by key or by mouse, where the focus is.
    if (table->HasFocus())
        table->TellFocus();
    else
        form.board()->setFocus(Qt::OtherFocusReason);
}

// Unlike TellTableChanged, this never moves the keyboard focus to the table; TellFocus does
// nothing while the board is without it.
void TellTableFocus(FormWidget& form) {
    if (TableAccessible* table = TableOf(form))
        table->TellFocus();
}

} // namespace platform
