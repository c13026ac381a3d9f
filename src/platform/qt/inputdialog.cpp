#include "platform/qt/inputdialog.h"

#include "platform/lifetime.h"

#include <QAbstractTextDocumentLayout>
#include <QCompleter>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QPainter>
#include <QTextDocument>
#include <cmath>
#include <memory>

namespace platform {

namespace {

constexpr int kFieldCharacters = 60;

// Plain text wrapped at spaces, and inside a word that is longer than a line, such as a path:
// every line shows whatever the text, and no text widens the box.
class MessageLabel : public QLabel {
public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return int(std::ceil(Laid(width)->size().height()));
    }
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override {
        const int width = fontMetrics().averageCharWidth() * kFieldCharacters / 4;
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const std::unique_ptr<QTextDocument> text = Laid(width());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, painter.pen().color());
        text->documentLayout()->draw(&painter, context);
    }

private:
    std::unique_ptr<QTextDocument> Laid(int width) const {
        auto text = std::make_unique<QTextDocument>();
        text->setDefaultFont(font());
        text->setDocumentMargin(0);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        text->setDefaultTextOption(option);
        text->setPlainText(this->text());
        text->setTextWidth(width);
        return text;
    }
};

} // namespace

InputDialog::InputDialog(const QString& prompt, const std::string& text, BrowseAction action,
                         QWidget* parent)
    : QDialog(parent), action_(std::move(action)), prompt_(new QLabel(prompt)),
      field_(new QLineEdit), message_(new MessageLabel),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel)) {
    prompt_->setTextFormat(Qt::PlainText);
    field_->setMinimumWidth(field_->fontMetrics().averageCharWidth() * kFieldCharacters);
    prompt_->setBuddy(field_);
    give(text);

    auto* layout = new QGridLayout(this);
    layout->addWidget(prompt_, 0, 0, 1, 2);
    layout->addWidget(field_, 1, 0);
    if (action_) {
        auto* completer = new QCompleter(this);
        auto* model = new QFileSystemModel(completer);
        completer->setModel(model);
        // The completer lists only folders the model has loaded; the folder being typed in is
        // loaded on the model's own thread, and the list follows once it is there.
        connect(field_, &QLineEdit::textChanged, model,
                [model](const QString& text) { model->setRootPath(QFileInfo(text).path()); });
        field_->setCompleter(completer);

        browse_ = new QPushButton(QStringLiteral("Browse…"));
        // Every push button of a dialog takes Enter while it has the focus unless told not to.
        browse_->setAutoDefault(false);
        connect(browse_, &QPushButton::clicked, this, [this] { browse(); });
        layout->addWidget(browse_, 1, 1);
    }
    layout->addWidget(message_, 2, 0, 1, 2);
    layout->addWidget(buttons_, 3, 0, 1, 2);
    // The box follows its contents: a message that wraps to more lines makes it taller.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    field_->setFocus();
}

std::string InputDialog::answer() const {
    const QString shown = field_->text();
    return shown == shownForGiven_ ? given_ : shown.toStdString();
}

void InputDialog::give(const std::string& text) {
    given_ = text;
    shownForGiven_ = QString::fromUtf8(text);
    field_->setText(shownForGiven_);
}

void InputDialog::browse() {
    std::optional<BrowseResult> result;
    Dispatch([&] { result = action_(answer()); });
    if (HasEnded()) {
        reject();
        return;
    }
    if (result) {
        give(result->field);
        say(result->message);
    }
    // Back in the field, Enter answers with what the field now holds; not every window
    // system gives the box back its activation when the file dialog closes.
    activateWindow();
    field_->setFocus();
}

void InputDialog::accept() {
    std::string refusal;
    if (check_)
        Dispatch([&] { refusal = check_(answer()); });
    if (HasEnded()) {
        reject();
        return;
    }
    if (refusal.empty()) {
        QDialog::accept();
        return;
    }
    say(refusal);
    activateWindow();
    field_->setFocus();
}

void InputDialog::say(const std::string& message) {
    message_->setText(QString::fromUtf8(message));
    // The field takes the focus back, and a screen reader then reads the line too.
    field_->setAccessibleDescription(message_->text());
}

} // namespace platform
