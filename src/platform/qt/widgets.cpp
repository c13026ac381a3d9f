#include "platform/qt/widgets.h"

#include "platform/lifetime.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/qtaccess.h"
#include "platform/qt/surface.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace platform {

namespace {

// Picture boxes have a sunken border of this many pixels.
constexpr int kPictureBorder = 2;
// The table's focus shows as a bar this wide in the outline of this many pixels that runs
// beside the table's right and bottom edges, where no picture is drawn.
constexpr int kTableOutline = 9;
constexpr int kFocusBar = 3;
constexpr qreal kUnboundedWidth = 1e6;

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

std::int16_t ShiftOf(Qt::KeyboardModifiers modifiers) {
    return static_cast<std::int16_t>((modifiers & Qt::ShiftModifier ? 1 : 0) |
                                     (modifiers & Qt::ControlModifier ? 2 : 0) |
                                     (modifiers & Qt::AltModifier ? 4 : 0));
}

// The first file of a drop from a file manager, as the bytes the system names it with; nothing
// for any other drop, and nothing while a dialog is open, since the window then takes no input.
std::optional<std::string> DroppedFile(const QMimeData* data) {
    if (QApplication::activeModalWidget() || !data || !data->hasUrls() || data->urls().isEmpty())
        return std::nullopt;
    const QUrl first = data->urls().constFirst();
    // This machine's files: no host, localhost or the machine's own name, and an absolute path.
    const QString host = first.host();
    if (!first.isLocalFile() ||
        !(host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
          host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0))
        return std::nullopt;
    const QByteArray path =
        QByteArray::fromPercentEncoding(first.path(QUrl::FullyEncoded).toLatin1());
    // A NUL would end the name that the system is given before the name ends.
    if (!path.startsWith('/') || path.contains('\0'))
        return std::nullopt;
    return path.toStdString();
}

// The position in the laid-out text of a caption offset: a CR LF is laid out as one line break.
int LaidOutPosition(const QString& caption, int offset) {
    int position = offset;
    for (int i = 1; i <= offset && i < caption.size(); ++i)
        position -= caption[i - 1] == u'\r' && caption[i] == u'\n';
    return position;
}

int CaptionOffset(const QString& caption, int position) {
    int offset = 0;
    for (int laidOut = 0; laidOut < position && offset < caption.size(); ++laidOut)
        offset += QStringView(caption).mid(offset, 2) == u"\r\n" ? 2 : 1;
    return offset;
}

} // namespace

void LabelWidget::setCaption(const std::string& caption) {
    const QString before = caption_;
    caption_ = QString::fromUtf8(caption);
    setText(ToQt(caption));
    fitText();
    if (caption_ != before) {
        QAccessibleTextUpdateEvent event(this, 0, before, caption_);
        QAccessible::updateAccessibility(&event);
    }
}

QRect LabelWidget::characterRect(int offset) const {
    if (offset < 0 || offset >= caption_.size())
        return {};
    const int position = LaidOutPosition(caption_, offset);
    const QTextLine line = layout_.lineForTextPosition(position);
    if (!line.isValid())
        return {};
    const qreal left = line.cursorToX(position);
    const qreal right = std::max(left, line.cursorToX(position + 1));
    return QRectF(left, line.y(), right - left, line.height()).toAlignedRect();
}

int LabelWidget::offsetAt(QPoint point) const {
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        if (point.y() >= line.y() && point.y() < line.y() + line.height() && point.x() >= 0 &&
            point.x() < line.naturalTextWidth())
            return CaptionOffset(caption_, line.xToCursor(point.x(), QTextLine::CursorOnCharacter));
    }
    return -1;
}

void LabelWidget::fitText() {
    QSize size = layOut(font());
    // Until the window shows, the label may still be on its way to its place.
    const QSize fits = isVisible() ? room() : size;
    if (size.width() > fits.width() || size.height() > fits.height()) {
        QFont smaller = font();
        for (int pixels = QFontInfo(font()).pixelSize() - 1; pixels > 1; --pixels) {
            smaller.setPixelSize(pixels);
            size = layOut(smaller);
            if (size.width() <= fits.width() && size.height() <= fits.height())
                break;
        }
    }
    resize(size);
    if (sized)
        sized();
}

QSize LabelWidget::layOut(const QFont& font) {
    layout_.setFont(font);
    layout_.setCacheEnabled(true);
    layout_.setText(text().replace(QLatin1Char('\n'), QChar::LineSeparator));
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
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize LabelWidget::room() const {
    const QWidget* window = parentWidget();
    int bottom = window->height();
    for (const QObject* child : window->children()) {
        const auto* control = qobject_cast<const QWidget*>(child);
        if (!control || control == this || control->isHidden())
            continue;
        const QRect place = control->geometry();
        if (place.top() >= y() && place.right() >= x())
            bottom = std::min(bottom, place.top());
    }
    return {window->width() - x(), bottom - y()};
}

void LabelWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    layout_.draw(&painter, {});
}

void LabelWidget::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    fitText();
}

void LabelWidget::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The desktop may give the program another font once it runs.
    if (event->type() == QEvent::FontChange)
        fitText();
}

void ButtonWidget::paintEvent(QPaintEvent* event) {
    QStyleOptionButton option;
    initStyleOption(&option);
    // As the button measures its own size: the caption with the style's margins around it.
    const auto fits = [&](const QFontMetrics& metrics) {
        const QSize needed =
            style()->sizeFromContents(QStyle::CT_PushButton, &option,
                                      {metrics.horizontalAdvance(text()), metrics.height()}, this);
        return needed.width() <= width() && needed.height() <= height();
    };
    if (fits(fontMetrics())) {
        QPushButton::paintEvent(event);
        return;
    }
    QFont smaller = font();
    for (int pixels = QFontInfo(font()).pixelSize() - 1; pixels > 1; --pixels) {
        smaller.setPixelSize(pixels);
        if (fits(QFontMetrics(smaller)))
            break;
    }
    // A style sheet's rule with a background makes its style set the rule's font on the painter
    // for the label, which would undo the fit: the style draws the button without its caption,
    // and the caption is drawn here, where the style's label would stand.
    QStylePainter painter(this);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    QRect place = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (option.state & (QStyle::State_On | QStyle::State_Sunken))
        place.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                        style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
        flags |= Qt::TextHideMnemonic;
    painter.setFont(smaller);
    painter.drawItemText(place, flags, option.palette, option.state & QStyle::State_Enabled,
                         caption, QPalette::ButtonText);
}

void ButtonWidget::keyPressEvent(QKeyEvent* event) {
    auto* form = dynamic_cast<FormWidget*>(window());
    if (!form || !form->takeKey(event))
        QPushButton::keyPressEvent(event);
}

void ButtonWidget::mousePressEvent(QMouseEvent* event) {
    QPushButton::mousePressEvent(event);
    event->accept();
}

void ButtonWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    QPushButton::mouseDoubleClickEvent(event);
    event->accept();
}

PictureWidget::PictureWidget() {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kPictureBorder);
}

void PictureWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    surface->paint(painter, contentsRect().topLeft(), event->rect());
}

ShapeWidget::ShapeWidget() {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // An outline lets the board beneath show through: no style sheet or style may fill it.
    setAttribute(Qt::WA_NoSystemBackground);
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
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

BoardWidget::BoardWidget(FormWidget& form) : QWidget(&form) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The board beneath shows through: no style sheet or style may fill it.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::TabFocus);
}

FormWidget& BoardWidget::form() const {
    return *static_cast<FormWidget*>(parentWidget());
}

void BoardWidget::paintEvent(QPaintEvent*) {
    if (!hasFocus())
        return;
    QPainter painter(this);
    const QColor bar = palette().color(QPalette::Highlight);
    const int width = this->width() - kTableOutline;
    const int height = this->height() - kTableOutline;
    const int inset = (kTableOutline - kFocusBar) / 2;
    painter.fillRect(0, height + inset, width + inset + kFocusBar, kFocusBar, bar);
    painter.fillRect(width + inset, 0, kFocusBar, height + inset, bar);
}

void BoardWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    // After Qt has told readers of the table's own focus: then of the cell within it.
    QTimer::singleShot(0, this, [this] { TellTableFocus(form()); });
}

void BoardWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

FormWidget::FormWidget(Form& form)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      form_(form) {
    setAcceptDrops(true);
}

void FormWidget::addKey(QList<QKeySequence> keys, bool repeats, std::function<void()> handler) {
    keys_.push_back({std::move(keys), repeats, std::move(handler)});
}

bool FormWidget::takeKey(QKeyEvent* event) {
    // A key of the keypad is the key it names, as shortcuts take it.
    const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier,
                                  static_cast<Qt::Key>(event->key()));
    for (const KeyBinding& binding : keys_) {
        if (std::none_of(binding.keys.begin(), binding.keys.end(), [&](const QKeySequence& keys) {
                return keys.count() == 1 && keys[0] == pressed;
            }))
            continue;
        event->accept();
        if (binding.repeats || !event->isAutoRepeat())
            Dispatch(binding.handler);
        return true;
    }
    return false;
}

void FormWidget::makeBoard() {
    const AccessibleTable& table = form_.table_;
    board_ = new BoardWidget(*this);
    board_->setGeometry(ToPixels(table.left), ToPixels(table.top),
                        ToPixels(table.width) + kTableOutline,
                        ToPixels(table.height) + kTableOutline);
    board_->raise();
}

const AccessibleTable& FormWidget::accessibleTable() const {
    return form_.table_;
}

std::vector<QWidget*> FormWidget::accessibleControls() const {
    std::vector<QWidget*> widgets;
    for (const Control* control : form_.TabOrder()) {
        if (control->Visible() && !dynamic_cast<const Shape*>(control))
            widgets.push_back(WidgetOf(*control));
    }
    return widgets;
}

void FormWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    form_.surface_->paint(painter, {}, event->rect());
    if (form_.afterPaint_.empty())
        return;
    // A zero timer fires once the painted frame has been flushed to the screen.
    QTimer::singleShot(0, this, [handlers = std::exchange(form_.afterPaint_, {})] {
        for (const std::function<void()>& handler : handlers)
            Dispatch(handler);
    });
}

void FormWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A style sheet gives the window its palette when it is first shown, a desktop whenever
    // its colours change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        form_.FollowPalette();
}

void FormWidget::keyPressEvent(QKeyEvent* event) {
    if (!takeKey(event))
        QWidget::keyPressEvent(event);
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
    Press(event);
}

void FormWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    Press(event);
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // The close box unloads the window as Unload does.
    Dispatch([this] { Unload(form_); });
    if (HasEnded() || form_.unloaded_)
        event->accept();
    else
        event->ignore();
}

void FormWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FormWidget::dropEvent(QDropEvent* event) {
    const std::optional<std::string> file = DroppedFile(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Once the drop is over: the file manager waits for its answer, and the game may open a box.
    QTimer::singleShot(0, this, [this, path = *file] {
        if (!QApplication::activeModalWidget())
            Dispatch([&] { form_.Form_DropFile(path); });
    });
}

void FormWidget::Press(QMouseEvent* event) {
    event->accept();
    const QPointF at = event->position();
    const std::int16_t button = ButtonOf(event->button());
    const std::int16_t shift = ShiftOf(event->modifiers());
    Dispatch([&] {
        form_.Form_MouseDown(button, shift, static_cast<float>(at.x()) * kTwipsPerPixel,
                             static_cast<float>(at.y()) * kTwipsPerPixel);
    });
}

} // namespace platform
