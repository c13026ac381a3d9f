// What screen readers are told, through Qt's accessibility: the form is a window whose table,
// drawn on its own image, is a table of named cells, and the labels carry a text interface.
#include "platform/accessibility.h"

#include "platform/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWindow>
#include <vector>

namespace platform {

namespace {

// The tree a reader walks starts at FormAccessible, which InterfaceFor makes when Qt asks about
// the form. Asking it for children makes one TableAccessible, which in turn makes a CellAccessible
// for each row and column. Table and cells have no QObject behind them, so they are registered
// with Qt by hand, held by id and deleted by their owner's destructor. Names and areas are read
// from the form at each request, while the numbers of rows and columns stay as they were when the
// table was made. TellTableChanged compares the cell names with those last told and sends an event
// for each difference. Qt knows nothing of InterfaceFor until InstallAccessibleInterfaces has run.
class TableAccessible;

// One cell, which holds no text or area of its own: it keeps its place and asks the table for the
// rest. It refers to the table by reference, so it must not outlive it.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CellAccessible(TableAccessible& table, int row, int column)
        : table_(table), row_(row), column_(column) {}

    bool isValid() const override { return true; }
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
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }
    // The cast to the second base moves the pointer to that part of the object. Returning plain
    // this through the void pointer would hand Qt the wrong address.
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

// The form's table; its cells live as long as it does, in reading order, row by row.
class TableAccessible : public QAccessibleInterface, public QAccessibleTableInterface {
public:
    // Cells are made row by row, so the cell at row and column has the index row * columns_ +
    // column, on which child, cellAt and TellChanges rely. The cells only store the reference to
    // this table here; they do not call it while it is being built.
    explicit TableAccessible(FormWidget& form) : form_(form) {
        const AccessibleTable& table = form.accessibleTable();
        rows_ = table.rows;
        columns_ = table.columns;
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                cells_.push_back(QAccessible::registerAccessibleInterface(
                    new CellAccessible(*this, row, column)));
                // The starting names count as told, so the first TellChanges reports only what
                // changed since the table was made.
                told_.push_back(CellName(row, column));
            }
        }
    }
    // Qt's registry owns the cells, and deleting them by id frees them. They go before the table
    // does, since each refers back to it.
    ~TableAccessible() override {
        for (const QAccessible::Id cell : cells_)
            QAccessible::deleteAccessibleInterface(cell);
    }

    // The name as the form gives it now, not the one last told; empty when the form has set no
    // cellName function.
    QString CellName(int row, int column) const {
        const AccessibleTable& table = form_.accessibleTable();
        return table.cellName ? QString::fromStdString(table.cellName(row, column)) : QString();
    }
    // The area of a cell in the form, in pixels.
    QRect CellArea(int row, int column) const {
        const QRect area = Area();
        // Multiplying before dividing keeps rounding from adding up across the columns. With 101
        // pixels and 3 columns the cells start at 0, 33 and 67, each 33 wide, so pixels 66 and 100
        // belong to no cell. The divisors are not zero here, since a cell exists only when there
        // is a row and a column.
        return {area.left() + column * area.width() / columns_,
                area.top() + row * area.height() / rows_, area.width() / columns_,
                area.height() / rows_};
    }
    // Only the corner is moved to screen coordinates; the size is kept.
    QRect OnScreen(const QRect& area) const {
        return {form_.mapToGlobal(area.topLeft()), area.size()};
    }
    FormWidget& form() const { return form_; }

    void TellChanges() {
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            // Turns the index back into a place: with 4 columns, index 6 is row 1, column 2.
            const QString name = CellName(int(i) / columns_, int(i) % columns_);
            if (name == told_[i])
                continue;
            // Noted before the event goes out, so a call that came back here during delivery would
            // not tell the same name again.
            told_[i] = name;
            // The event is built from the interface because a cell has no QObject to name as its
            // source.
            QAccessibleEvent event(QAccessible::accessibleInterface(cells_[i]),
                                   QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return form_.windowHandle(); }
    // Takes screen coordinates, as the cells' rectangles do. A point outside the table, or in a
    // pixel left over by the division into cells, gives null.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* cell = child(i);
            if (cell->rect().contains(x, y))
                return cell;
        }
        return nullptr;
    }
    QAccessibleInterface* parent() const override {
        // Asking Qt for the form's interface gives the one it keeps for that widget, so parent and
        // child agree on the same object.
        return QAccessible::queryAccessibleInterface(&form_);
    }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount() ? QAccessible::accessibleInterface(cells_[index])
                                                  : nullptr;
    }
    int childCount() const override { return int(cells_.size()); }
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
        // The table is no widget, so its visibility has to be taken from the form it is drawn on.
        state.invisible = !form_.isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                                   : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // The column needs its own check: with 3 columns, row 0 and column 3 would give index 3,
        // which is the first cell of row 1.
        if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
            return nullptr;
        return child(row * columns_ + column);
    }
    // Nothing in the table can be selected: the counts are 0, the lists empty, and requests to
    // select or unselect report failure.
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
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // Converted from the form's measures at each call, so the rectangles follow the table's
    // present place and size.
    QRect Area() const {
        const AccessibleTable& table = form_.accessibleTable();
        return {ToPixels(table.left), ToPixels(table.top), ToPixels(table.width),
                ToPixels(table.height)};
    }

    FormWidget& form_;
    // Set once in the constructor and in step with cells_, which holds rows_ * columns_ entries;
    // changing them alone would break the index arithmetic.
    int rows_ = 0;
    int columns_ = 0;
    std::vector<QAccessible::Id> cells_;
    // The names readers were last told, to tell them of changes only.
    std::vector<QString> told_;
};

// The members that call the table are defined here, where TableAccessible is a complete type.
QWindow* CellAccessible::window() const {
    return table_.window();
}

QAccessibleInterface* CellAccessible::parent() const {
    return &table_;
}

// A cell has a name and nothing else; a description, value or help text comes back empty.
QString CellAccessible::text(QAccessible::Text t) const {
    return t == QAccessible::Name ? table_.CellName(row_, column_) : QString();
}

QRect CellAccessible::rect() const {
    return table_.OnScreen(table_.CellArea(row_, column_));
}

QAccessibleInterface* CellAccessible::table() const {
    return parent();
}

// The window, with its table first and then its controls.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(FormWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}
    // Deleting the table takes its cells along through its own destructor.
    ~FormAccessible() override {
        if (table_)
            QAccessible::deleteAccessibleInterface(table_);
    }

    // Null until a reader has asked for the table.
    TableAccessible* ShownTable() const {
        // The cast holds because table_ is only ever given the id of a TableAccessible. Unlike
        // Children, this does not make the table.
        return table_ ? static_cast<TableAccessible*>(QAccessible::accessibleInterface(table_))
                      : nullptr;
    }

    // The child functions all go through Children, so counts and indexes agree with each other.
    // Even a count may make the table.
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
        // The table comes first in the list, so it wins where a control lies over it. The answer
        // is a direct child; a cell is found by asking the table in turn.
        for (QAccessibleInterface* child : Children()) {
            if (child->rect().contains(x, y))
                return child;
        }
        return nullptr;
    }

private:
    FormWidget& Form() const { return *static_cast<FormWidget*>(widget()); }

    std::vector<QAccessibleInterface*> Children() const {
        std::vector<QAccessibleInterface*> children;
        // A form without rows has no table, and its controls then start at index 0 instead of 1.
        if (Form().accessibleTable().rows > 0) {
            // Made once and reused, so that the cells a reader holds and the names last told stay
            // the same from one call to the next.
            if (!table_)
                table_ = QAccessible::registerAccessibleInterface(new TableAccessible(Form()));
            children.push_back(QAccessible::accessibleInterface(table_));
        }
        for (QWidget* control : Form().accessibleControls())
            children.push_back(QAccessible::queryAccessibleInterface(control));
        return children;
    }

    // The table's id, 0 while there is none; mutable because the const child functions make the
    // table on first use.
    mutable QAccessible::Id table_ = 0;
};

// A label: its caption as the game gave it, as name and as text.
class LabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelAccessible(LabelWidget* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        // A name set on the widget itself takes precedence over the caption.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Caption();
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // A label has neither selection nor cursor: the range is empty at 0, and requests to change it
    // are ignored.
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
        // endOffset is one past the last character, while mid takes a length: offsets 1 and 3 of
        // "Moves" give "ov".
        return Caption().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Caption().size()); }
    QRect characterRect(int offset) const override {
        const QRect drawn = Label().characterRect(offset);
        // A null rectangle means the label has no area for that offset. It is passed on as null,
        // since mapping it would give it a place on the screen.
        return drawn.isNull() ? QRect() : QRect(Label().mapToGlobal(drawn.topLeft()), drawn.size());
    }
    // The reverse of characterRect: the screen point is brought into the label's own coordinates
    // before the label looks up the offset.
    int offsetAtPoint(const QPoint& point) const override {
        return Label().offsetAt(Label().mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    // No formatting is reported, and the range it would apply to is empty at offset.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    LabelWidget& Label() const { return *static_cast<LabelWidget*>(widget()); }
    const QString& Caption() const { return Label().caption(); }
};

// Qt calls this for objects of many kinds, and the type is found from the object, not from the
// class name. Null leaves the object to Qt's other factories. What is returned belongs to Qt,
// which keeps it for the object.
QAccessibleInterface* InterfaceFor(const QString&, QObject* object) {
    if (auto* form = dynamic_cast<FormWidget*>(object))
        return new FormAccessible(form);
    if (auto* label = dynamic_cast<LabelWidget*>(object))
        return new LabelAccessible(label);
    // A picture needs no more than the standard widget interface with the role of a graphic.
    if (auto* picture = dynamic_cast<PictureWidget*>(object))
        return new QAccessibleWidget(picture, QAccessible::Graphic);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces() {
    QAccessible::installFactory(InterfaceFor);
}

void TellTableChanged(FormWidget& form) {
    // The cast gives null when Qt has no interface for the form or one of another type; nothing is
    // told then.
    auto* shown = dynamic_cast<FormAccessible*>(QAccessible::queryAccessibleInterface(&form));
    // Nothing is lost while the table has not been asked for: when it is made, it takes the names
    // of that moment as told.
    if (TableAccessible* table = shown ? shown->ShownTable() : nullptr)
        table->TellChanges();
}

} // namespace platform
