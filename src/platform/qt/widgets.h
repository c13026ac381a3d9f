// Inside the platform layer only: the Qt widgets behind the form and its controls.
#pragma once

#include "platform/form.h"

#include <QFrame>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextLayout>
#include <QWidget>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Surface;

inline int ToPixels(float twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

class ControlWidget {
public:
    explicit ControlWidget(QWidget* widget) : widget_(widget) {}
    ControlWidget(const ControlWidget&) = delete;
    ControlWidget& operator=(const ControlWidget&) = delete;
    QWidget* get() const { return widget_.get(); }

private:
    std::unique_ptr<QWidget> widget_;
};

// Controls that are not buttons still keep presses from reaching the window beneath them.
template <class Base> class PressSink : public Base {
protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

// The moves label changes with every move, so its text is laid out once when it is set and
// that layout both sizes the label and paints it; QLabel would lay it out again for each.
class LabelWidget : public PressSink<QLabel> {
public:
    // Screen readers are told of the change.
    void setCaption(const std::string& caption);
    // The caption as the game gave it, CR LF and all, as screen readers read it.
    const QString& caption() const { return caption_; }
    // Where the character at a caption offset is drawn, in the label; the caption offset of
    // the character drawn at a point, or -1.
    QRect characterRect(int offset) const;
    int offsetAt(QPoint point) const;
    // Lays the text out again in the largest size of the label's font that fits its room, and
    // takes the text's size.
    void fitText();
    // Called after the label took a new size.
    std::function<void()> sized;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text laid out in font; its size.
    QSize layOut(const QFont& font);
    // The room from the label's place to the window's right edge and down to the first
    // control beneath it.
    QSize room() const;

    QString caption_;
    QTextLayout layout_;
};

// A button reacts to the left button only, but keeps the presses of the others too. Its
// caption is drawn in the largest size of its font that fits inside the button. The form's
// keys are the form's whichever button has the focus.
class ButtonWidget : public QPushButton {
protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class PictureWidget : public PressSink<QFrame> {
public:
    PictureWidget();
    Surface* surface = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ShapeWidget : public QWidget {
public:
    ShapeWidget();
    bool opaque = false;
    QColor fill = Qt::white;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class FormWidget;

// The form's table as one stop of the tab order: it takes the focus from Tab, shows it in the
// outline beside the table, lets presses through to the form, and leaves its keys to the form.
class BoardWidget : public QWidget {
public:
    explicit BoardWidget(FormWidget& form);
    FormWidget& form() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class FormWidget : public QWidget {
public:
    explicit FormWidget(Form& form);

    // Runs handler on a press of one of the keys, and on its repeats when repeats is set.
    void addKey(QList<QKeySequence> keys, bool repeats, std::function<void()> handler);
    // Whether the press is one of the form's keys, which it then has acted on. Keys arrive as
    // presses of the focused control, after a screen reader's key listeners have passed them.
    bool takeKey(QKeyEvent* event);

    // Made once the table is set, over its area.
    void makeBoard();
    BoardWidget* board() const { return board_; }
    const AccessibleTable& accessibleTable() const;
    // The controls that screen readers list: in tab order, shapes and hidden controls left out.
    std::vector<QWidget*> accessibleControls() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a double click arrives as a double-click event; it is a press too.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Press(QMouseEvent* event);

    struct KeyBinding {
        QList<QKeySequence> keys;
        bool repeats;
        std::function<void()> handler;
    };

    Form& form_;
    std::vector<KeyBinding> keys_;
    BoardWidget* board_ = nullptr;
};

} // namespace platform
