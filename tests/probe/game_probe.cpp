// The game's start-up as src/app/main.cpp runs it, command line included, for tests that need
// a whole process: it ends after the window's first paint, and answers a message box by
// accepting it and printing its text. With PLAQUOR_PROBE_GRAB set it saves the window as
// painted then to that file. With --pixels FILE... it loads each file through the game's
// loader instead and prints a hash of the pixels, or "refused". With --prepare FILE FOLDER it
// makes a puzzle picture of FILE in FOLDER as "Browse…" does, and prints the message line, then
// the peak resident memory in KiB of the game's own process and of the largest child it waited
// for. With PLAQUOR_PROBE_LOOK set to a folder it instead waits until the window has stopped
// repainting, then saves the window as the screen shows it to window.png there, and writes
// texts.txt: a line for each control that shows a caption, then one for each text it draws, in
// the window's pixels (see WriteLook); then it clicks "Show thumbnail" and does the same again
// into thumbnail.png and thumbnail.txt.
#include "app/frmMain.h"
#include "picture/puzzlepicture.h"
#include "platform/form.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"
#include "platform/qt/surface.h"
#include "probe/drawn_text.h"
#include "support/first_paint.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace {

// The pixels of a loaded bitmap, copied out as the game copies them.
QByteArray PixelHash(const std::string& path) {
    const std::int32_t bitmap =
        platform::LoadImageA(0, path, platform::IMAGE_BITMAP, 0, 0,
                             platform::LR_CREATEDIBSECTION | platform::LR_LOADFROMFILE);
    if (bitmap == 0)
        return "refused";
    platform::BITMAP info{};
    platform::GetObjectA(bitmap, sizeof info, &info);
    const std::int32_t dc = platform::CreateCompatibleDC(0);
    platform::SelectObject(dc, bitmap);
    platform::Surface surface([](const QRect&) {});
    surface.resize(QSize(info.bmWidth, info.bmHeight));
    platform::BitBlt(surface.hDC(), 0, 0, info.bmWidth, info.bmHeight, dc, 0, 0, platform::SRCCOPY);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QImage& image = surface.image();
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(image.constScanLine(y), image.width() * 4));
    platform::DeleteDC(dc);
    platform::DeleteObject(bitmap);
    return hash.result().toHex();
}

// Calls then, once, when no widget has painted for a while: the window as it stands once the
// desktop's late settings (a platform theme's font, say) have all been drawn.
class AfterRepaintsEnd : public QObject {
public:
    AfterRepaintsEnd(std::function<void()> then, QObject* parent) : QObject(parent) {
        quiet_.setSingleShot(true);
        quiet_.setInterval(300);
        QObject::connect(&quiet_, &QTimer::timeout, [this, then = std::move(then)] {
            qApp->removeEventFilter(this);
            deleteLater();
            then();
        });
        qApp->installEventFilter(this);
        quiet_.start();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            quiet_.start();
        return false;
    }

private:
    QTimer quiet_;
};

// texts.txt, tab-separated: "control", name, left, top, width, height; then "text", the
// control's name, left, top, right, bottom of the text's rectangle, the family and pixel size
// of its font, and the text.
void WriteLook(FrmMain& form, const QString& image, const QString& texts) {
    QWidget* window = platform::WidgetOf(form);
    window->screen()->grabWindow(window->winId()).save(image, "png");
    QFile file(texts);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QTextStream out(&file);
    const struct {
        const char* name;
        const platform::Control& control;
    } controls[] = {{"cmdHint", form.cmdHint},
                    {"cmdNewGame", form.cmdNewGame},
                    {"cmdEnd", form.cmdEnd},
                    {"lblMoves", form.lblMoves}};
    for (const auto& [name, control] : controls) {
        const QRect place = platform::WidgetOf(control)->geometry();
        out << "control\t" << name << '\t' << place.x() << '\t' << place.y() << '\t'
            << place.width() << '\t' << place.height() << '\n';
    }
    for (const auto& [name, control] : controls) {
        QWidget* widget = platform::WidgetOf(control);
        for (const DrawnText& text : TextRecorder::TextsOf(widget)) {
            const QRectF rect = text.rect.translated(widget->pos());
            out << "text\t" << name << '\t' << rect.left() << '\t' << rect.top() << '\t'
                << rect.right() << '\t' << rect.bottom() << '\t' << QFontInfo(text.font).family()
                << '\t' << QFontInfo(text.font).pixelSize() << '\t' << text.text << '\n';
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--pixels") == 0) {
        platform::Application app(argc, argv);
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", PixelHash(argv[i]).constData());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--prepare") == 0) {
        const PuzzlePicture picture = PreparePicture(argv[2], argv[3]);
        rusage self{}, children{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        std::printf("%s\n%ld\n%ld\n", picture.message.c_str(), self.ru_maxrss, children.ru_maxrss);
        return 0;
    }
    return RunProgram(argc, argv, [](FrmMain& form) {
        auto* answer = new QTimer(qApp);
        QObject::connect(answer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::printf("%s\n", box->text().toUtf8().constData());
                std::fflush(stdout);
                box->accept();
            }
        });
        answer->start(1);
        QWidget* window = platform::WidgetOf(form);
        const QString look = qEnvironmentVariable("PLAQUOR_PROBE_LOOK");
        if (!look.isEmpty()) {
            new AfterFirstPaint(
                window,
                [&form, look] {
                    new AfterRepaintsEnd(
                        [&form, look] {
                            WriteLook(form, look + "/window.png", look + "/texts.txt");
                            qobject_cast<QPushButton*>(platform::WidgetOf(form.cmdHint))->click();
                            new AfterRepaintsEnd(
                                [&form, look] {
                                    WriteLook(form, look + "/thumbnail.png",
                                              look + "/thumbnail.txt");
                                    QCoreApplication::exit(0);
                                },
                                qApp);
                        },
                        qApp);
                },
                qApp);
            return;
        }
        // Saves the window once it is painted, then ends the program.
        new AfterFirstPaint(
            window,
            [window] {
                const QString grab = qEnvironmentVariable("PLAQUOR_PROBE_GRAB");
                if (!grab.isEmpty())
                    window->grab().save(grab, "png");
                QCoreApplication::exit(0);
            },
            qApp);
    });
}
