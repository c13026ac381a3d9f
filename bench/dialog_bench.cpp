// The game's heap and resident memory over repeated "New Game" boxes and file dialogs, as a
// player meets them: each box and dialog is shown and painted, and answered only after a
// person's pause, by keys to the focused widget. Nothing is cleared from outside.
//   dialog_bench [PAUSE_MS]      under the platform of QT_QPA_PLATFORM
#include "app/frmMain.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/first_paint.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

constexpr int kWarmUps = 20;
constexpr int kTypedCycles = 500;
constexpr int kOpenings = 300;
constexpr double kTargetMiB = 1.0;

struct Memory {
    double heapMiB;
    double residentMiB;
};

Memory Now() {
    const struct mallinfo2 heap = mallinfo2();
    std::ifstream status("/proc/self/status");
    std::string line;
    double resident = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            resident = std::atof(line.c_str() + 6) / 1024.0;
    }
    return {double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0), resident};
}

int pauseMs = 150;

// The offscreen platform says this of every dialog that follows its contents.
void QuietAboutSizeHints(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text != QLatin1String("This plugin does not support propagateSizeHints()"))
        qt_message_output(type, context, text);
}

// Waits until widget has been painted on screen and a person has taken it in.
void Seen(QWidget* widget) {
    if (!QTest::qWaitForWindowExposed(widget, 5000)) {
        std::fprintf(stderr, "%s was never shown\n", widget->metaObject()->className());
        std::exit(2);
    }
    bool painted = false;
    AfterFirstPaint watch(widget, [&painted] { painted = true; });
    widget->update();
    if (!QTest::qWaitFor([&painted] { return painted; }, 5000)) {
        std::fprintf(stderr, "%s was never painted\n", widget->metaObject()->className());
        std::exit(2);
    }
    QTest::qWait(pauseMs);
}

// Calls answer with the next modal widget of type T once a person has seen it.
template <class T> void WhenShown(const std::function<void(T*)>& answer) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            Seen(modal);
            answer(modal);
        }
    });
    poll->start(5);
}

bool Report(const char* what, int count, const Memory& growth) {
    const bool met = growth.heapMiB <= kTargetMiB && growth.residentMiB <= kTargetMiB;
    std::printf("  %-22s heap %+6.2f MiB  resident %+6.2f MiB  (target <= %.1f MiB per %d): %s\n",
                what, growth.heapMiB, growth.residentMiB, kTargetMiB, count,
                met ? "met" : "MISSED");
    return met;
}

// How much the game grows over count cycles after the warm-ups.
Memory Measure(int count, const std::function<void()>& cycle) {
    for (int n = 0; n < kWarmUps; ++n)
        cycle();
    const Memory start = Now();
    for (int n = 0; n < count; ++n)
        cycle();
    const Memory end = Now();
    return {end.heapMiB - start.heapMiB, end.residentMiB - start.residentMiB};
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        pauseMs = std::atoi(argv[1]);
    qInstallMessageHandler(QuietAboutSizeHints);
    QTemporaryDir home;
    // The file dialog keeps its history in the player's settings: here, a home of its own.
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit().constData(), 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        QDir(home.path()).mkdir("runtime");
        QFile::setPermissions(home.path() + "/runtime",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toLocal8Bit().constData(), 1);
    }
    bool met = true;
    int gameArgc = 1;
    char* gameArgv[] = {argv[0], nullptr};
    std::unique_ptr<AfterFirstPaint> first;
    const int status = RunProgram(gameArgc, gameArgv, [&](FrmMain& form) {
        first = std::make_unique<AfterFirstPaint>(platform::WidgetOf(form), [&] {
            const QString photos = home.path() + "/photos";
            QDir().mkpath(photos);
            QFile::copy(QCoreApplication::applicationDirPath() + "/puzzle.bmp",
                        home.path() + "/other.bmp");
            QImage photo(640, 480, QImage::Format_RGB32);
            photo.fill(Qt::darkCyan);
            QImageWriter(photos + "/holiday.jpg", "jpeg").write(photo);
            QWidget* newGame = platform::WidgetOf(form.cmdNewGame);
            std::printf("memory growth, QT_QPA_PLATFORM=%s, after %d warm-ups, %d ms pauses:\n",
                        qPrintable(QGuiApplication::platformName()), kWarmUps, pauseMs);

            // Types the file's name over the default one and presses Enter.
            const QString typed = home.path() + "/other.bmp";
            int started = 0;
            const auto typedCycle = [&] {
                WhenShown<platform::InputDialog>([&](platform::InputDialog* box) {
                    QLineEdit* field = box->field();
                    field->setFocus();
                    field->selectAll();
                    QTest::keyClicks(field, typed);
                    QTest::keyClick(field, Qt::Key_Return);
                    if (box->isVisible())
                        box->reject();
                });
                QTest::mouseClick(newGame, Qt::LeftButton);
                started += !platform::HasEnded();
            };
            const Memory typedStart = Now();
            const Memory typedGrowth = Measure(kTypedCycles, typedCycle);
            met = Report("typed New Game cycles", kTypedCycles, typedGrowth) && met;

            // The file dialog from "Browse…", shut by Escape, again and again in one box.
            int opened = 0;
            Memory openingGrowth{};
            WhenShown<platform::InputDialog>([&](platform::InputDialog* box) {
                box->field()->setText(photos + "/holiday.jpg");
                const auto opening = [&] {
                    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
                        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                                        Qt::Key_Escape);
                        opened += dialog->isHidden();
                    });
                    QTest::mouseClick(box->browseButton(), Qt::LeftButton);
                };
                openingGrowth = Measure(kOpenings, opening);
                box->reject();
            });
            QTest::mouseClick(newGame, Qt::LeftButton);
            met = Report("file dialog openings", kOpenings, openingGrowth) && met;
            const Memory end = Now();
            std::printf("  %d games started, %d dialogs shut by Escape; the game holds %.2f MiB "
                        "resident (%.2f before the first box)\n",
                        started, opened, end.residentMiB, typedStart.residentMiB);
            if (started != kWarmUps + kTypedCycles || opened != kWarmUps + kOpenings)
                met = false;
            QCoreApplication::exit(0);
        });
    });
    return status == 0 && met ? 0 : 1;
}
