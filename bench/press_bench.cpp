// The board's drawing, the resolution of a press and a whole press on the offscreen window,
// on the bundled picture. A press is timed one at a time, for its median and 99th percentile.
#include "app/frmMain.h"
#include "board/click.h"
#include "board/tiles.h"
#include "picture/picture.h"
#include "platform/environment.h"
#include "platform/form.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {

constexpr double kPressTargetP99 = 0.2e-3; // seconds
constexpr int kPresses = 2000;

FrmMain* form = nullptr;
// The piece that slides: it always lies beside the gap, so every press on it slides it.
std::int16_t piece = 0;

// Two slides away from home, so a press on the piece and the press back never solve the board.
void SetKnownBoard() {
    Tiles = HomeTiles;
    const std::int16_t gap = FindBlank();
    const std::int16_t first = gap % 3 == 2 ? gap - 1 : gap + 1;
    MoveTile(first);
    piece = first < 3 ? first + 3 : first - 3;
    MoveTile(piece);
    DrawBoard();
}

QPointF PieceCentre() {
    const TileRec& cell = Tiles[piece];
    return {cell.X + cell.Width / 2.0, cell.Y + cell.Height / 2.0};
}

void BM_DrawBoard(benchmark::State& state) {
    for (auto _ : state)
        DrawBoard();
}
BENCHMARK(BM_DrawBoard);

void BM_ResolveClick(benchmark::State& state) {
    for (auto _ : state) {
        const QPointF at = PieceCentre();
        const float x = static_cast<float>(at.x()) * platform::kTwipsPerPixel;
        const float y = static_cast<float>(at.y()) * platform::kTwipsPerPixel;
        if (!ResolveClick(x, y))
            state.SkipWithError("the press did not slide");
    }
}
BENCHMARK(BM_ResolveClick);

double Percentile99(const std::vector<double>& samples) {
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// Counts the paints of the window, to make sure each timed press ends with one.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// From the mouse event to the window repainted, as the event loop does it after the press:
// the repaint covers what the press marked for update. Each repetition is one press.
void BM_Press(benchmark::State& state) {
    QWidget* window = platform::WidgetOf(*form);
    PaintCounter counter;
    window->installEventFilter(&counter);
    for (auto _ : state) {
        const QPointF at = PieceCentre();
        const int paints = counter.paints;
        const auto start = std::chrono::steady_clock::now();
        QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &press);
        QApplication::processEvents();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (counter.paints == paints)
            state.SkipWithError("the press did not repaint the window");
    }
}
BENCHMARK(BM_Press)
    ->Iterations(1)
    ->Repetitions(kPresses)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("p99", Percentile99)
    ->ReportAggregatesOnly(true);

// Prints as the console does and keeps the press's 99th percentile for the verdict.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_name.function_name != "BM_Press" || run.run_type != Run::RT_Aggregate)
                continue;
            const double seconds = run.GetAdjustedRealTime() / 1e6;
            if (run.aggregate_name == "p99")
                p99 = seconds;
            else if (run.aggregate_name == "median")
                median = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double p99 = -1;
    double median = -1;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    platform::Application app(argc, argv);
    QTemporaryDir dir;
    if (!QFile::copy(QStringLiteral(PLAQUOR_PICTURE), dir.filePath(QStringLiteral("puzzle.bmp")))) {
        std::fprintf(stderr, "cannot copy the picture into %s\n", qPrintable(dir.path()));
        return 1;
    }
    platform::SetAppPath(dir.path().toStdString());
    FrmMain game;
    form = &game;
    platform::Start(game);
    if (platform::HasEnded()) {
        std::fprintf(stderr, "the game ended at start-up\n");
        return 1;
    }
    QApplication::processEvents();
    SetKnownBoard();

    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.p99 < 0)
        return 0;
    const double ratio = reporter.p99 / kPressTargetP99;
    std::cout << "press to repainted board: median " << reporter.median * 1e6 << " us, p99 "
              << reporter.p99 * 1e6 << " us; target p99 < " << kPressTargetP99 * 1e6
              << " us: p99 / target = " << ratio << ", " << (ratio < 1 ? "met" : "MISSED")
              << std::endl;
    return ratio < 1 ? 0 : 1;
}
