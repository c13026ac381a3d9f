// The game's start-up as src/app/main.cpp runs it, command line included, ending after the
// window's first painted frame. With --idle it first sits 5 s in the event loop, then prints the
// CPU time and the event-loop wake-ups of those 5 s.
#include "app/frmMain.h"
#include "platform/form.h"
#include "platform/qt/qtaccess.h"
#include "support/first_paint.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace {
constexpr int kIdleMs = 5000;

long CpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

long wakeUps = 0;
long cpuAtFirstPaint = 0;

void Idle() {
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                     [] { ++wakeUps; });
    cpuAtFirstPaint = CpuMicroseconds();
    QTimer::singleShot(kIdleMs, [] {
        const long cpu = CpuMicroseconds() - cpuAtFirstPaint;
        // The wake-up that ends the idle period is this bench's own timer.
        std::printf("idle_cpu_us %ld wakeups %ld\n", cpu, wakeUps - 1);
        QCoreApplication::exit(0);
    });
}
} // namespace

int main(int argc, char** argv) {
    const bool idle = argc > 1 && std::strcmp(argv[1], "--idle") == 0;
    // The game's own command line is the rest.
    if (idle) {
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    std::unique_ptr<AfterFirstPaint> done;
    return RunProgram(argc, argv, [&](FrmMain& form) {
        done = std::make_unique<AfterFirstPaint>(platform::WidgetOf(form), [idle] {
            if (idle)
                Idle();
            else
                QCoreApplication::exit(0);
        });
    });
}
