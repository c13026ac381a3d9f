// The modal message and input boxes and the file dialog.
#include "platform/dialogs.h"

#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <malloc.h>

namespace platform {

namespace {

QWidget* DialogParent() {
    QWidget* widget = StartupForm() ? WidgetOf(*StartupForm()) : nullptr;
    return widget && widget->isVisible() ? widget : nullptr;
}

QString TitleOf(const std::string& title) {
    return QString::fromUtf8(title.empty() ? "Plaquor" : title);
}

// Each line of text that would make the box wider than its screen has room for, shortened in
// the middle: a name with no space to wrap at keeps its start and its extension.
QString Fitted(const QString& text, const QMessageBox& box) {
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return text;
    // Room for the icon, the margins and the frame beside the text.
    constexpr int kBesideText = 160;
    const int room = std::max(screen->availableGeometry().width() - kBesideText, kBesideText);
    const QFontMetrics metrics(box.font());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (metrics.horizontalAdvance(line) > room)
            line = metrics.elidedText(line, Qt::ElideMiddle, room);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int MsgBox(const std::string& prompt, int style, const std::string& title) {
    QMessageBox box(DialogParent());
    box.setWindowTitle(TitleOf(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(Fitted(ToQt(prompt), box));
    box.setIcon(style & kMbIconError ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return 1;
}

std::string InputBox(const std::string& prompt, const std::string& title,
                     const std::string& defaultText, const BrowseAction& browse,
                     const AnswerCheck& check) {
    InputDialog dialog(ToQt(prompt), defaultText, browse, DialogParent());
    dialog.setCheck(check);
    dialog.setWindowTitle(TitleOf(title));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.answer();
}

std::string GetOpenFileName(const std::string& title, const std::string& folder,
                            const std::vector<std::string>& filters, std::size_t shown) {
    QStringList names;
    for (const std::string& filter : filters)
        names << QString::fromStdString(filter);
    QString selected = shown < filters.size() ? names[qsizetype(shown)] : QString();
    // Over the dialog that asked for it, when one did.
    QWidget* parent = QApplication::activeModalWidget();
    // Paths come and go as the bytes the system names them with.
    const QString chosen = QFileDialog::getOpenFileName(
        parent ? parent : DialogParent(), TitleOf(title),
        QFile::decodeName(QByteArray::fromStdString(folder)), names.join(";;"), &selected);
    // The dialog and its threads leave freed pages between the game's own, which the C library
    // would otherwise keep resident for as long as the game runs.
    malloc_trim(0);
    return QFile::encodeName(chosen).toStdString();
}

} // namespace platform
