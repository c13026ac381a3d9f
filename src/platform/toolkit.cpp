/*
 * Puts the form, its controls, the dialogs and the program's start and end on top of Qt Widgets.
 * Setters store twips, convert them to pixels and push them into the widgets; painting copies
 * retained images to the screen, and mouse events come back as twips. Event handlers run inside
 * Guarded, which turns an exception into the end of the program by way of Finish. The start-up
 * form, the ended flag and the exit status are shared by all of this, so Start has to register the
 * form before its Load handler runs.
 */
#include "platform/toolkit.h"

#include "platform/surface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QTextLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <random>

namespace platform {

namespace {

// A font given in pixels, so that every caption fits its button alike on every display.
constexpr const char* kFontFamily = "DejaVu Sans Condensed";
constexpr int kFontPixelSize = 10;
// The stored frame of the window around its client area.
constexpr float kFrameWidth = 90;
// In twips like the width above: 90 and 375 are 6 and 25 pixels at 15 twips each.
constexpr float kFrameHeight = 375;
// Picture boxes have a sunken border of this many pixels.
constexpr int kPictureBorder = 2;
constexpr qreal kUnboundedWidth = 1e6;

// Not owned. Start sets it and the form's destructor clears it, so it is null or points to a
// living form.
Form* startupForm = nullptr;
// Set by Finish. From then on Guarded drops every handler, and a close request can no longer be
// cancelled.
bool ended = false;
int exitStatus = 0;
std::string appPath;
// Default-seeded, so without a call to Randomize each run draws the same sequence.
std::mt19937 engine;
std::function<float()> randomSource;

// Rounds to the nearest pixel, halves away from zero: 22 twips are 1.47 pixels and give 1, 23 are
// 1.53 and give 2.
int ToPixels(float twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

QString ToQt(const std::string& text) {
    // Texts use CR LF for a new line.
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// fromRgb ignores the top byte and makes the colour opaque, so 0xRRGGBB with nothing in its alpha
// bits still paints.
QColor ToQColor(Color color) {
    return QColor::fromRgb(static_cast<QRgb>(color));
}

// A form that is not on screen yet, as during its Load handler, is no parent for a dialog; the
// dialog then stands as a window of its own.
QWidget* DialogParent() {
    QWidget* widget = startupForm ? startupForm->widget() : nullptr;
    return widget && widget->isVisible() ? widget : nullptr;
}

// The flag is set before the form is hidden, so events raised by the hiding reach no handler.
// QCoreApplication::exit does nothing while no event loop runs, which is why Run tests the flag
// itself after Start.
void Finish(int status) {
    ended = true;
    exitStatus = status;
    if (startupForm)
        startupForm->widget()->hide();
    QCoreApplication::exit(status);
}

// Every entry from Qt into the game goes through here: no exception crosses a Qt frame, and
// once the program has ended nothing more is dispatched.
template <class Handler> void Guarded(Handler&& handler) {
    if (ended)
        return;
    // Carries the message out of the catch blocks, so the message box with its nested event loop
    // opens after the exception has been disposed of.
    std::string failure;
    try {
        handler();
        return;
    } catch (const ProgramEnded& end) {
        // ProgramEnded is not a std::exception; without this clause the last one would take an
        // ordinary end for an unknown error.
        Finish(end.status);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    MsgBox("Run-time error: " + failure, kMbIconError);
    Finish(1);
}

// One bit for the button that caused the event. Any other button gives 0, and the form's handler
// is still called with it.
std::int16_t ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The bits add up: Shift with Ctrl gives 1 + 2 = 3.
std::int16_t ShiftOf(Qt::KeyboardModifiers modifiers) {
    return static_cast<std::int16_t>((modifiers & Qt::ShiftModifier ? 1 : 0) |
                                     (modifiers & Qt::ControlModifier ? 2 : 0) |
                                     (modifiers & Qt::AltModifier ? 4 : 0));
}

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
    // The layout takes the font the label has at this moment; a later change of font shows only
    // after the text is set again.
    void setLaidOutText(const QString& text) {
        setText(text);
        layout_.setFont(font());
        layout_.setCacheEnabled(true);
        // QTextLayout breaks a line at the line separator character, not at a newline, so the
        // newlines are exchanged first.
        layout_.setText(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator));
        qreal height = 0;
        qreal width = 0;
        layout_.beginLayout();
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            // Lines break only where the text breaks them.
            line.setLineWidth(kUnboundedWidth);
            line.setPosition({0, height});
            height += line.height();
            width = std::max(width, line.naturalTextWidth());
        }
        layout_.endLayout();
        // Rounded up, so that a text 40.3 pixels wide gets 41 and its last column is not cut off.
        resize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    }

protected:
    // QLabel's own painting is not called, as it would draw the text a second time.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        layout_.draw(&painter, {});
    }

private:
    QTextLayout layout_;
};

// A button reacts to the left button only, but keeps the presses of the others too.
class ButtonWidget : public QPushButton {
protected:
    // QPushButton ignores presses of other buttons, and an ignored press goes on to the parent,
    // where it would count as a press on the form. Accepting has to come after the base call to
    // override that.
    void mousePressEvent(QMouseEvent* event) override {
        QPushButton::mousePressEvent(event);
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QPushButton::mouseDoubleClickEvent(event);
        event->accept();
    }
};

// Paints the part of a surface's image, placed at a point of the widget, that an update needs.
void PaintSurface(QPainter& painter, QPoint at, const QImage& image, const QRect& update) {
    // Moves the update into image coordinates and clips it there. With the image at (2, 2), an
    // update of 10 x 10 from (0, 0) becomes 8 x 8 from the image's (0, 0), drawn at (2, 2).
    const QRect part = update.translated(-at) & image.rect();
    DrawInBands(painter, at + part.topLeft(), image, part);
}

class PictureWidget : public PressSink<QFrame> {
public:
    PictureWidget() {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(kPictureBorder);
    }
    // Owned by the PictureBox, whose constructor sets it; it must be set before the first paint,
    // which reads the image through it.
    Surface* surface = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter painter(this);
        PaintSurface(painter, contentsRect().topLeft(), surface->image(), event->rect());
    }
};

class ShapeWidget : public QWidget {
public:
    // Presses on a shape pass through to the form beneath, which gets them as its own.
    ShapeWidget() { setAttribute(Qt::WA_TransparentForMouseEvents); }
    bool opaque = false;
    QColor fill = Qt::white;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // QRect's right and bottom are the last pixels inside, left + width - 1, so the outline
        // stays within the widget: a width of 10 puts the right edge at 9.
        const QRect r = rect();
        if (opaque)
            FillInBands(painter, r, fill);
        // The one-pixel outline as four fills: the same pixels, without the much slower line
        // stroker that every press on the board would pay for.
        painter.fillRect(r.left(), r.top(), r.width(), 1, Qt::black);
        painter.fillRect(r.left(), r.bottom(), r.width(), 1, Qt::black);
        FillInBands(painter, QRect(r.left(), r.top(), 1, r.height()), Qt::black);
        FillInBands(painter, QRect(r.right(), r.top(), 1, r.height()), Qt::black);
    }
};

} // namespace

class FormWidget : public QWidget {
public:
    explicit FormWidget(Form& form)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          form_(form) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        PaintSurface(painter, {}, form_.surface_->image(), event->rect());
    }
    void mousePressEvent(QMouseEvent* event) override { Press(event); }
    // The second press of a double click arrives as a double-click event; it is a press too.
    void mouseDoubleClickEvent(QMouseEvent* event) override { Press(event); }
    void closeEvent(QCloseEvent* event) override {
        std::int16_t cancel = 0;
        // A nonzero cancel keeps the window open, unless the handler ended the program. Once the
        // program has ended the handler is skipped, cancel stays 0 and the window closes.
        Guarded([&] { form_.Form_Unload(cancel); });
        if (cancel && !ended)
            event->ignore();
        else
            event->accept();
    }

private:
    // Positions keep their fraction: 10.5 pixels become 157.5 twips, measured from the client
    // area's corner.
    void Press(QMouseEvent* event) {
        event->accept();
        const QPointF at = event->position();
        const std::int16_t button = ButtonOf(event->button());
        const std::int16_t shift = ShiftOf(event->modifiers());
        Guarded([&] {
            form_.Form_MouseDown(button, shift, static_cast<float>(at.x()) * kTwipsPerPixel,
                                 static_cast<float>(at.y()) * kTwipsPerPixel);
        });
    }

    Form& form_;
};

// Any index without a case of its own gets the last colour; PictureBox relies on this by passing
// -1 for its first back colour.
Color SystemColor(int index) {
    switch (index) {
    case kColorWindowFrame:
        return 0x202020;
    case kColorActiveBorder:
        return 0xB4B4B4;
    default:
        return 0xD4D0C8;
    }
}

// Control

Control::Control(Form& parent, QWidget* widget) : widget_(widget) {
    widget_->setParent(parent.widget());
    // Controls are listed in the order they are made, which decides between equal tab indexes in
    // ApplyTabOrder.
    parent.controls_.push_back(this);
}

// The form's widget is the Qt parent and deletes the children it still has, so a control must be
// destroyed before its form. Members of a class derived from Form are, since they go before the
// base.
Control::~Control() {
    delete widget_;
}

// The widget gets its new size before Resized runs, because PictureBox measures the widget there
// to size its surface.
void Control::ApplyGeometry() {
    widget_->setGeometry(ToPixels(left_), ToPixels(top_), ToPixels(width_), ToPixels(height_));
    Resized();
}

void Control::SetLeft(float twips) {
    left_ = twips;
    ApplyGeometry();
}

void Control::SetTop(float twips) {
    top_ = twips;
    ApplyGeometry();
}

void Control::SetWidth(float twips) {
    width_ = twips;
    ApplyGeometry();
}

void Control::SetHeight(float twips) {
    height_ = twips;
    ApplyGeometry();
}

void Control::Move(float left, float top, float width, float height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyGeometry();
}

// Records what was asked for, not what is on screen: before the window is shown Qt reports every
// child as not visible, yet ApplyTabOrder needs to know which will be.
void Control::SetVisible(bool visible) {
    visible_ = visible;
    widget_->setVisible(visible);
}

void Control::SetTabIndex(int index) {
    tabIndex_ = index;
}

// Replaces any size set before with whole pixels in twips: 41 pixels give 615.
void Control::AdoptWidgetSize() {
    width_ = static_cast<float>(widget_->width()) * kTwipsPerPixel;
    height_ = static_cast<float>(widget_->height()) * kTwipsPerPixel;
}

// CommandButton

CommandButton::CommandButton(Form& parent) : Control(parent, new ButtonWidget) {
    auto* button = static_cast<QPushButton*>(widget());
    button->setAutoDefault(false);
    button->setDefault(false);
}

void CommandButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    static_cast<QPushButton*>(widget())->setText(ToQt(caption));
}

// Each call adds a connection, so handlers set earlier keep running, before the new one.
void CommandButton::OnClick(std::function<void()> handler) {
    QObject::connect(static_cast<QPushButton*>(widget()), &QPushButton::clicked,
                     [handler = std::move(handler)] { Guarded(handler); });
}

// Label

Label::Label(Form& parent) : Control(parent, new LabelWidget) {}

// The text goes first, since laying it out resizes the widget whose size is then adopted. Left and
// top stay as they were.
void Label::SetCaption(const std::string& caption) {
    caption_ = caption;
    static_cast<LabelWidget*>(widget())->setLaidOutText(ToQt(caption));
    AdoptWidgetSize();
}

// Shape

Shape::Shape(Form& parent) : Control(parent, new ShapeWidget) {
    // Shapes lie above the window's own image but beneath its other controls.
    widget()->lower();
}

void Shape::SetBackStyle(BackStyle style) {
    backStyle_ = style;
    // The widget's fields are plain data that repaint nothing by themselves, hence the update that
    // follows.
    static_cast<ShapeWidget*>(widget())->opaque = style == kOpaque;
    widget()->update();
}

void Shape::SetBackColor(Color color) {
    backColor_ = color;
    static_cast<ShapeWidget*>(widget())->fill = ToQColor(color);
    widget()->update();
}

// PictureBox

PictureBox::PictureBox(Form& parent) : Control(parent, new PictureWidget) {
    auto* box = static_cast<PictureWidget*>(widget());
    // Areas arrive in image coordinates and are shifted past the border: the image's (0, 0) is the
    // widget's (2, 2).
    surface_ = std::make_unique<Surface>(
        [box](const QRect& area) { box->update(area.translated(box->contentsRect().topLeft())); });
    // Set while the surface has no size yet, so the pixels added by the first resize get this
    // colour.
    surface_->setBackColor(ToQColor(SystemColor(-1)));
    box->surface = surface_.get();
}

PictureBox::~PictureBox() = default;

void PictureBox::SetAutoRedraw(bool on) {
    autoRedraw_ = on;
}

// QRgb carries alpha in its top byte; the mask takes 0xFFD4D0C8 back to 0xD4D0C8.
Color PictureBox::BackColor() const {
    return surface_->backColor().rgb() & 0xFFFFFF;
}

// Measured from the widget, not from the stored width: 104 pixels less two borders of 2 leave 100,
// or 1500 twips.
float PictureBox::ScaleWidth() const {
    return static_cast<float>(widget()->contentsRect().width()) * kTwipsPerPixel;
}

float PictureBox::ScaleHeight() const {
    return static_cast<float>(widget()->contentsRect().height()) * kTwipsPerPixel;
}

std::int32_t PictureBox::hDC() const {
    return surface_->hDC();
}

void PictureBox::Cls() {
    surface_->clear();
}

void PictureBox::Resized() {
    surface_->resize(widget()->contentsRect().size());
}

// Form

Form::Form() : widget_(std::make_unique<FormWidget>(*this)) {
    // Made after the widget, whose address the callback keeps.
    surface_ = std::make_unique<Surface>(
        [widget = widget_.get()](const QRect& area) { widget->update(area); });
}

Form::~Form() {
    if (startupForm == this)
        startupForm = nullptr;
}

void Form::SetCaption(const std::string& caption) {
    caption_ = caption;
    widget_->setWindowTitle(QString::fromUtf8(caption));
}

Color Form::BackColor() const {
    return surface_->backColor().rgb() & 0xFFFFFF;
}

// Only later clearing and growing use the new colour; pixels already in the image stay as they are
// until Cls.
void Form::SetBackColor(Color color) {
    surface_->setBackColor(ToQColor(color));
}

void Form::SetAutoRedraw(bool on) {
    autoRedraw_ = on;
}

void Form::SetWidth(float twips) {
    width_ = twips;
    ApplySize();
}

void Form::SetHeight(float twips) {
    height_ = twips;
    ApplySize();
}

float Form::ScaleWidth() const {
    return width_ - kFrameWidth;
}

float Form::ScaleHeight() const {
    return height_ - kFrameHeight;
}

void Form::ApplySize() {
    // Fixed single border: the client area is exactly this size and cannot be changed.
    const QSize client(std::max(0, ToPixels(ScaleWidth())), std::max(0, ToPixels(ScaleHeight())));
    // An outer size of 6090 x 4875 twips gives 6000 x 4500 inside, or 400 x 300 pixels. Width and
    // height are set one at a time, so while one is still 0 its inner size is negative and is held
    // at 0.
    widget_->setFixedSize(client);
    surface_->resize(client);
    widget_->update();
}

void Form::ApplyTabOrder() {
    std::vector<Control*> order = controls_;
    // Works on a copy, leaving controls_ in creation order; the stable sort keeps controls of
    // equal index in that order too.
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1]->widget(), order[i]->widget());
    // Qt's chain starts with the control created first; the window opens with the focus on
    // the lowest tab index that can take it instead.
    const auto first = std::find_if(order.begin(), order.end(), [](Control* control) {
        return control->Visible() && (control->widget()->focusPolicy() & Qt::TabFocus);
    });
    if (first != order.end())
        (*first)->widget()->setFocus();
}

std::int32_t Form::hDC() const {
    return surface_->hDC();
}

void Form::Cls() {
    surface_->clear();
}

QWidget* Form::widget() const {
    return widget_.get();
}

// Application

struct Application::Impl {
    // QApplication keeps the reference to argc, so the caller's variable must outlive this object.
    Impl(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(kFontPixelSize);
    QApplication::setFont(font);
}

Application::~Application() = default;

// Program

void Start(Form& startup) {
    // Registered before Load, so that an end or failure inside Load finds the form.
    startupForm = &startup;
    Guarded([&] { startup.Form_Load(); });
    // Load may have ended the program or unloaded the form, and then the window is never shown.
    // Tab order waits until here because it needs the controls and indexes as Load leaves them.
    if (ended || startup.unloaded_)
        return;
    startup.ApplyTabOrder();
    startup.widget()->show();
}

int Run(Form& startup) {
    Start(startup);
    if (ended || startup.unloaded_)
        return exitStatus;
    const int status = QApplication::exec();
    // After an end the status given to Finish counts, whatever the event loop returned.
    return ended ? exitStatus : status;
}

void Dispatch(const std::function<void()>& handler) {
    Guarded(handler);
}

// The handler is called without Guarded, so an exception from it reaches the caller and leaves the
// form neither marked nor hidden. A nonzero cancel leaves the form as it was.
void Unload(Form& form) {
    std::int16_t cancel = 0;
    form.Form_Unload(cancel);
    if (cancel)
        return;
    form.unloaded_ = true;
    form.widget()->hide();
}

// Unwinds to the nearest Guarded, which does the actual ending, so this belongs in code run by an
// event handler, Load or Dispatch.
void End(int status) {
    throw ProgramEnded{status};
}

bool HasEnded() {
    return ended;
}

int ExitStatus() {
    return exitStatus;
}

void FatalErrorReport(const std::string& message) {
    MsgBox(message, kMbIconError, "FATAL ERROR");
    // The program ends here whatever the Unload handler does, and says it failed.
    try {
        // If the Unload handler calls End(0), that is caught here and the status is still 1. A
        // cancel changes nothing either, since End follows.
        if (startupForm)
            Unload(*startupForm);
    } catch (const ProgramEnded&) {
    }
    End(1);
}

// Dialogs

int MsgBox(const std::string& prompt, int style, const std::string& title) {
    QMessageBox box(DialogParent());
    box.setWindowTitle(QString::fromUtf8(title.empty() ? "Plaquor" : title));
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQt(prompt));
    // Only the error bit of style is looked at; any other style shows no icon.
    box.setIcon(style & kMbIconError ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    // The only button is OK, so the result is 1 however the box was closed.
    return 1;
}

std::string InputBox(const std::string& prompt, const std::string& title,
                     const std::string& defaultText) {
    QInputDialog dialog(DialogParent());
    dialog.setWindowTitle(QString::fromUtf8(title.empty() ? "Plaquor" : title));
    dialog.setLabelText(ToQt(prompt));
    dialog.setTextValue(QString::fromUtf8(defaultText));
    // Cancel gives an empty text, which a caller cannot tell from OK on an empty field.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue().toStdString();
}

// Environment

std::string AppPath() {
    // Without a path set, Qt is asked on each call, which needs the Application to exist.
    if (appPath.empty())
        return QCoreApplication::applicationDirPath().toStdString();
    return appPath;
}

void SetAppPath(const std::string& path) {
    appPath = path;
}

// While a source is supplied the engine is left unseeded, and Rnd does not read it.
void Randomize() {
    if (!randomSource)
        engine.seed(static_cast<std::mt19937::result_type>(
            std::chrono::system_clock::now().time_since_epoch().count()));
}

// The highest value from the engine is 16777215 / 16777216, just below 1.
float Rnd() {
    if (randomSource)
        return randomSource();
    // 24 random bits fit a float's mantissa exactly, so no value rounds up to 1.
    return static_cast<float>(engine() >> 8) / 16777216.0f;
}

// An empty function returns Rnd to the engine, which goes on from where it stopped.
void SetRandomSource(std::function<float()> source) {
    randomSource = std::move(source);
}

} // namespace platform
