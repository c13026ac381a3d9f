#include "platform/form.h"
#include "platform/lifetime.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/qtaccess.h"
#include "platform/qt/surface.h"
#include "platform/qt/widgets.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

QColor ToQColor(Color color) {
    return QColor::fromRgb(static_cast<QRgb>(color));
}

constexpr Color kSystemColorFlag = 0x80000000u;

// The window and text colours of the toolkit's own light palette, which a desktop that sets
// no colours leaves; the style's standard palette follows a dark desktop, so it cannot tell.
constexpr QRgb kOwnWindow = 0xFFEFEFEF;
constexpr QRgb kOwnWindowText = 0xFF000000;

// A system colour as the palette gives it. On the toolkit's own palette the classic colours
// stand. Any other palette, dark, high-contrast or a style sheet's, gives the window its own
// colour, so that the text the palette draws on the window reads as the palette meant it to.
QColor SystemColorIn(int index, const QPalette& palette) {
    const bool ownPalette = palette.color(QPalette::Window).rgba() == kOwnWindow &&
                            palette.color(QPalette::WindowText).rgba() == kOwnWindowText;
    if (index == kColorActiveBorder && !ownPalette)
        return palette.color(QPalette::Window);
    return ToQColor(SystemColor(index));
}

QColor ResolvedColor(Color color, const QPalette& palette) {
    if (color & kSystemColorFlag)
        return SystemColorIn(static_cast<int>(color & ~kSystemColorFlag), palette);
    return ToQColor(color);
}

template <class W> W* WidgetAs(const Control& control) {
    return static_cast<W*>(WidgetOf(control));
}

} // namespace

QString ToQt(const std::string& text) {
    // Texts use CR LF for a new line.
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QWidget* WidgetOf(const Control& control) {
    return control.widget().get();
}

QWidget* WidgetOf(const Form& form) {
    return &form.widget();
}

QWidget* TableWidgetOf(const Form& form) {
    return form.widget().board();
}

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

Control::Control(Form& parent, std::unique_ptr<ControlWidget> widget)
    : form_(parent), widget_(std::move(widget)) {
    widget_->get()->setParent(&parent.widget());
    parent.controls_.push_back(this);
}

Control::~Control() {
    // Screen readers are shown the form's controls, so a control gone leaves the list.
    std::erase(form_.controls_, this);
}

void Control::ApplyGeometry() {
    widget_->get()->setGeometry(ToPixels(left_), ToPixels(top_), ToPixels(width_),
                                ToPixels(height_));
    Resized();
}

void Control::SetVisible(bool visible) {
    visible_ = visible;
    widget_->get()->setVisible(visible);
}

void Control::SetTabIndex(int index) {
    tabIndex_ = index;
}

void Control::SetToolTip(const std::string& text) {
    toolTip_ = text;
    widget_->get()->setToolTip(ToQt(text));
}

void Control::SetAccessibleName(const std::string& text) {
    widget_->get()->setAccessibleName(QString::fromUtf8(text));
}

void Control::SetAccessibleDescription(const std::string& text) {
    widget_->get()->setAccessibleDescription(QString::fromUtf8(text));
}

void Control::AdoptWidgetSize() {
    width_ = static_cast<float>(widget_->get()->width()) * kTwipsPerPixel;
    height_ = static_cast<float>(widget_->get()->height()) * kTwipsPerPixel;
}

// CommandButton

CommandButton::CommandButton(Form& parent)
    : Control(parent, std::make_unique<ControlWidget>(new ButtonWidget)) {
    auto* button = WidgetAs<QPushButton>(*this);
    button->setAutoDefault(false);
    button->setDefault(false);
}

void CommandButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    WidgetAs<QPushButton>(*this)->setText(ToQt(caption));
}

void CommandButton::OnClick(std::function<void()> handler) {
    // While a dialog is open the form takes no clicks; a screen reader's press of a button
    // comes as a click all the same, and is dropped as the mouse's would be.
    QObject::connect(WidgetAs<QPushButton>(*this), &QPushButton::clicked,
                     [handler = std::move(handler)] {
                         if (!QApplication::activeModalWidget())
                             Dispatch(handler);
                     });
}

// Label

Label::Label(Form& parent) : Control(parent, std::make_unique<ControlWidget>(new LabelWidget)) {
    WidgetAs<LabelWidget>(*this)->sized = [this] { AdoptWidgetSize(); };
}

void Label::SetCaption(const std::string& caption) {
    caption_ = caption;
    WidgetAs<LabelWidget>(*this)->setCaption(caption);
}

void Label::Resized() {
    // The room to fit the text into changes with the place.
    WidgetAs<LabelWidget>(*this)->fitText();
}

// Shape

Shape::Shape(Form& parent) : Control(parent, std::make_unique<ControlWidget>(new ShapeWidget)) {
    // Shapes lie above the window's own image but beneath its other controls.
    WidgetOf(*this)->lower();
}

void Shape::SetBackStyle(BackStyle style) {
    WidgetAs<ShapeWidget>(*this)->opaque = style == kOpaque;
    WidgetOf(*this)->update();
}

void Shape::SetBackColor(Color color) {
    backColor_ = color;
    WidgetAs<ShapeWidget>(*this)->fill = ToQColor(color);
    WidgetOf(*this)->update();
}

// PictureBox

PictureBox::PictureBox(Form& parent)
    : Control(parent, std::make_unique<ControlWidget>(new PictureWidget)) {
    auto* box = WidgetAs<PictureWidget>(*this);
    surface_ = std::make_unique<Surface>(
        [box](const QRect& area) { box->update(area.translated(box->contentsRect().topLeft())); });
    surface_->setBackColor(ToQColor(SystemColor(-1)));
    box->surface = surface_.get();
}

PictureBox::~PictureBox() = default;

void PictureBox::SetAutoRedraw(bool on) {
    autoRedraw_ = on;
}

Color PictureBox::BackColor() const {
    return surface_->backColor().rgb() & 0xFFFFFF;
}

float PictureBox::ScaleWidth() const {
    return static_cast<float>(WidgetOf(*this)->contentsRect().width()) * kTwipsPerPixel;
}

float PictureBox::ScaleHeight() const {
    return static_cast<float>(WidgetOf(*this)->contentsRect().height()) * kTwipsPerPixel;
}

std::int32_t PictureBox::hDC() const {
    return surface_->hDC();
}

void PictureBox::Cls() {
    surface_->clear();
}

void PictureBox::Resized() {
    surface_->resize(WidgetOf(*this)->contentsRect().size());
}

// Form

Form::Form() : widget_(std::make_unique<FormWidget>(*this)) {
    surface_ = std::make_unique<Surface>(
        [widget = widget_.get()](const QRect& area) { widget->update(area); },
        Surface::Keep::AsDrawn);
}

void Form::SetCaption(const std::string& caption) {
    caption_ = caption;
    widget_->setWindowTitle(QString::fromUtf8(caption));
}

Color Form::BackColor() const {
    return backColor_;
}

void Form::SetBackColor(Color color) {
    backColor_ = color;
    surface_->setBackColor(ResolvedColor(color, widget_->palette()));
}

void Form::FollowPalette() {
    if (!(backColor_ & kSystemColorFlag))
        return;
    surface_->followBackColor(ResolvedColor(backColor_, widget_->palette()));
    widget_->update();
}

void Form::ApplySize() {
    // Fixed single border: the client area is exactly this size and cannot be changed.
    const QSize client(std::max(0, ToPixels(ScaleWidth())), std::max(0, ToPixels(ScaleHeight())));
    widget_->setFixedSize(client);
    surface_->resize(client);
    widget_->update();
}

void Form::ApplyTabOrder() {
    const std::vector<Control*> order = TabOrder();
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(WidgetOf(*order[i - 1]), WidgetOf(*order[i]));
    // The table's stop comes after the controls, so that the window still opens on the first.
    // Qt chains only widgets that take the focus.
    const auto last = std::find_if(order.rbegin(), order.rend(), [](Control* control) {
        return WidgetOf(*control)->focusPolicy() & Qt::TabFocus;
    });
    if (widget_->board() && last != order.rend())
        QWidget::setTabOrder(WidgetOf(**last), widget_->board());
    // Qt's chain starts with the control created first; the window opens with the focus on
    // the lowest tab index that can take it instead.
    const auto first = std::find_if(order.begin(), order.end(), [](Control* control) {
        return control->Visible() && (WidgetOf(*control)->focusPolicy() & Qt::TabFocus);
    });
    if (first != order.end())
        WidgetOf(**first)->setFocus();
}

void Form::SetAccessibleTable(AccessibleTable table) {
    table_ = std::move(table);
    widget_->makeBoard();
}

void Form::AccessibleTableChanged() {
    TellTableChanged(*widget_);
}

std::int32_t Form::hDC() const {
    return surface_->hDC();
}

void Form::Cls() {
    surface_->clear();
}

void Form::AfterNextPaint(std::function<void()> handler) {
    afterPaint_.push_back(std::move(handler));
}

} // namespace platform
