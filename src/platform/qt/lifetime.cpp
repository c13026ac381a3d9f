// The program's lifetime: start, the guarded entry of every event, unload and end.
#include "platform/lifetime.h"

#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/form.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/qtaccess.h"
#include "platform/qt/surface.h"
#include "platform/qt/widgets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProxyStyle>
#include <QResource>
#include <QStyleFactory>
#include <QTimer>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// A font given in pixels, so that every caption fits its button alike on every display.
constexpr const char* kFontFamily = "DejaVu Sans Condensed";
constexpr int kFontPixelSize = 10;

Form* startupForm = nullptr;
bool ended = false;
int exitStatus = 0;

void Finish(int status) {
    ended = true;
    exitStatus = status;
    if (startupForm)
        startupForm->widget().hide();
    QCoreApplication::exit(status);
}

// Fusion, with each standard icon made once. Qt keeps an icon's drawn pixmaps in its pixmap
// cache under that icon's own key, so the fresh icons that every new box and file dialog would
// otherwise be given leave pixmaps there that are never asked for again.
class OneIconEachStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Also called on the file dialogs' own threads, which look up the icons of the files.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        // One asked for with an option may follow that option's state: made afresh, as Qt does.
        if (option)
            return QProxyStyle::standardIcon(icon, option, widget);
        // The direction is the only thing besides the icon's kind that Qt makes it from.
        const Key key{icon, QGuiApplication::layoutDirection()};
        {
            const std::lock_guard lock(mutex_);
            if (const auto made = icons_.find(key); made != icons_.end())
                return made->second;
        }
        // Made outside the lock, since making one may ask for another.
        QIcon made = QProxyStyle::standardIcon(icon, nullptr, widget);
        const std::lock_guard lock(mutex_);
        return icons_.try_emplace(key, std::move(made)).first->second;
    }

private:
    using Key = std::pair<StandardPixmap, Qt::LayoutDirection>;
    mutable std::mutex mutex_;
    mutable std::map<Key, QIcon> icons_;
};

} // namespace

Form* StartupForm() {
    return startupForm;
}

void ResetProgramState() {
    if (ended) {
        // Once the program has ended Qt refuses to run any event loop, a dialog's too, until
        // the application's own loop has run again.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    }
    startupForm = nullptr;
    ended = false;
    exitStatus = 0;
    SetAppPath({});
    ResetRandomNumbers();
}

Form::~Form() {
    if (startupForm == this)
        startupForm = nullptr;
}

// Application

struct Application::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    QApplication app;
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
    // The game allocates on one thread. On a busy machine the threads of Qt's file dialog would
    // each take an arena of their own, whose freed pages stay resident dialog after dialog.
    mallopt(M_ARENA_MAX, 1);
    // No organisation, so that WM_CLASS reads "plaquor", "plaquor" as the desktop entry expects.
    QCoreApplication::setApplicationName(QStringLiteral("plaquor"));
    QGuiApplication::setDesktopFileName(QStringLiteral(PLAQUOR_APP_ID));
    // Built in, so that the window carries the icon however the program was started. Each size
    // is its pixels as drawn, a square of premultiplied ARGB words.
    QIcon icon;
    for (const QFileInfo& file : QDir(QStringLiteral(":/icons")).entryInfoList()) {
        const QResource pixels(file.filePath());
        const int side = file.baseName().toInt();
        if (pixels.size() != qint64{side} * side * 4)
            continue;
        // Copied into an image of its own, whose rows are aligned as Qt needs them.
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        std::memcpy(image.bits(), pixels.data(), static_cast<std::size_t>(image.sizeInBytes()));
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    QApplication::setWindowIcon(icon);
    QApplication::setStyle(new OneIconEachStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(kFontPixelSize);
    QApplication::setFont(font);
    InstallAccessibleInterfaces();
}

Application::~Application() = default;

// Program

void Start(Form& startup) {
    startupForm = &startup;
    Dispatch([&] { startup.Form_Load(); });
    if (ended || startup.unloaded_)
        return;
    startup.ApplyTabOrder();
    startup.widget().show();
}

int Run(Form& startup) {
    Start(startup);
    if (ended || startup.unloaded_)
        return exitStatus;
    const int status = QApplication::exec();
    return ended ? exitStatus : status;
}

// Every entry from Qt into the game goes through here: no exception crosses a Qt frame, and
// once the program has ended nothing more is dispatched.
void Dispatch(const std::function<void()>& handler) {
    if (ended)
        return;
    std::string failure;
    try {
        handler();
        return;
    } catch (const ProgramEnded& end) {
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

void Unload(Form& form) {
    std::int16_t cancel = 0;
    form.Form_Unload(cancel);
    if (cancel)
        return;
    form.unloaded_ = true;
    form.widget().hide();
}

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
        if (startupForm)
            Unload(*startupForm);
    } catch (const ProgramEnded&) {
    }
    End(1);
}

} // namespace platform
