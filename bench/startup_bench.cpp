// Start-up of the game against the bare Qt floor, as whole processes: wall time from the spawn
// to the exit after the first painted frame, and peak resident memory. Then the game's CPU use
// while idle. `startup_bench [PLATFORM]` runs under QT_QPA_PLATFORM=PLATFORM (offscreen).
// `startup_bench wayland-vs-xcb`, with a Wayland compositor and an X server both at hand, runs
// the game's start on Wayland against its start on X11 instead.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kWarmUps = 3;
constexpr int kRuns = 21;
// On a real display the game's start is held to the floor closely; offscreen, more loosely.
struct Targets {
    double time;
    double memory;
};
constexpr Targets kDisplayTargets{1.05, 1.04};
constexpr Targets kOffscreenTargets{1.1, 1.1};
constexpr double kIdleCpuTargetMs = 5.0;
// The game on Wayland against the game on X11: the same window drawn into shared memory.
constexpr double kWaylandMemoryTarget = 1.10;

struct Sample {
    double ms;
    long maxRssKb;
};

struct Figures {
    double ms;
    long maxRssKb;
};

Sample RunOnce(const std::string& program) {
    std::array<char*, 2> args{const_cast<char*>(program.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(2);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", program.c_str());
        std::exit(2);
    }
    return {std::chrono::duration<double, std::milli>(stop - start).count(), usage.ru_maxrss};
}

template <class T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Figures Summarise(const std::vector<Sample>& samples) {
    std::vector<double> ms;
    std::vector<long> rss;
    for (const Sample& sample : samples) {
        ms.push_back(sample.ms);
        rss.push_back(sample.maxRssKb);
    }
    return {Median(ms), Median(rss)};
}

bool Verdict(const char* what, double game, double bare, const char* unit, double target) {
    const double ratio = game / bare;
    const bool met = ratio <= target;
    std::printf("  %-22s game %8.1f %s  bare Qt %8.1f %s  ratio %.3f (target <= %.2f): %s\n", what,
                game, unit, bare, unit, ratio, target, met ? "met" : "MISSED");
    return met;
}

// The game's start under each platform, interleaved.
int WaylandAgainstX11(const std::string& game) {
    std::vector<Sample> wayland, x11;
    for (int i = 0; i < kWarmUps + kRuns; ++i) {
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        const Sample onWayland = RunOnce(game);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const Sample onX11 = RunOnce(game);
        if (i >= kWarmUps) {
            wayland.push_back(onWayland);
            x11.push_back(onX11);
        }
    }
    const Figures w = Summarise(wayland);
    const Figures x = Summarise(x11);
    std::printf("the game's start-up to first paint, Wayland (QT_QPA_PLATFORM=wayland) against X11 "
                "(xcb), median of %d runs:\n",
                kRuns);
    std::printf("  %-22s Wayland %8.1f ms  X11 %8.1f ms  ratio %.3f\n", "wall time", w.ms, x.ms,
                w.ms / x.ms);
    const double ratio = double(w.maxRssKb) / double(x.maxRssKb);
    const bool met = ratio <= kWaylandMemoryTarget;
    std::printf("  %-22s Wayland %8.1f MiB X11 %8.1f MiB ratio %.3f (target <= %.2f): %s\n",
                "peak RSS", double(w.maxRssKb) / 1024.0, double(x.maxRssKb) / 1024.0, ratio,
                kWaylandMemoryTarget, met ? "met" : "MISSED");
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string platform = argc > 1 ? argv[1] : "offscreen";
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    // Without one, every run of both programs warns and makes a directory of its own.
    std::string runtimeDir = "/tmp/plaquor-bench-XXXXXX";
    if (!std::getenv("XDG_RUNTIME_DIR") && mkdtemp(runtimeDir.data()))
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    else
        runtimeDir.clear();
    const std::filesystem::path here =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::string game = (here / "startup_game").string();
    const std::string bare = (here / "startup_bare").string();
    if (platform == "wayland-vs-xcb") {
        const int status = WaylandAgainstX11(game);
        if (!runtimeDir.empty())
            std::filesystem::remove_all(runtimeDir);
        return status;
    }

    for (int i = 0; i < kWarmUps; ++i) {
        RunOnce(game);
        RunOnce(bare);
    }
    // Interleaved, so that any drift of the machine falls on both alike.
    std::vector<Sample> gameSamples, bareSamples;
    for (int i = 0; i < kRuns; ++i) {
        gameSamples.push_back(RunOnce(game));
        bareSamples.push_back(RunOnce(bare));
    }
    const Figures g = Summarise(gameSamples);
    const Figures b = Summarise(bareSamples);

    std::printf("start-up to first paint, QT_QPA_PLATFORM=%s, median of %d runs:\n",
                platform.c_str(), kRuns);
    const Targets targets = platform == "offscreen" ? kOffscreenTargets : kDisplayTargets;
    bool met = Verdict("wall time", g.ms, b.ms, "ms", targets.time);
    met = Verdict("peak RSS", static_cast<double>(g.maxRssKb) / 1024.0,
                  static_cast<double>(b.maxRssKb) / 1024.0, "MiB", targets.memory) &&
          met;

    const std::string idleCommand = game + " --idle";
    FILE* idle = popen(idleCommand.c_str(), "r");
    long cpuUs = -1, wakeUps = -1;
    if (!idle || std::fscanf(idle, "idle_cpu_us %ld wakeups %ld", &cpuUs, &wakeUps) != 2) {
        std::fprintf(stderr, "the idle run reported nothing\n");
        return 2;
    }
    pclose(idle);
    const double cpuMs = static_cast<double>(cpuUs) / 1000.0;
    const bool idleMet = cpuMs <= kIdleCpuTargetMs;
    std::printf("  %-22s %.2f ms CPU in 5 s, %ld event-loop wake-ups (target <= %.0f ms): %s\n",
                "idle", cpuMs, wakeUps, kIdleCpuTargetMs, idleMet ? "met" : "MISSED");
    if (!runtimeDir.empty())
        std::filesystem::remove_all(runtimeDir);
    return met && idleMet ? 0 : 1;
}
