// The child that makes a board picture from a photo, against libjpeg-turbo's own decoder on
// the same 1 MP baseline JPEG, and the floor of any child that decodes with Qt: a program
// linked to Qt Gui that does nothing. Wall time from the spawn to the exit, median of many runs.
#include "board/geometry.h"
#include "platform/boardpicture.h"

#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kWarmUps = 3;
constexpr int kRuns = 31;
constexpr double kTarget = 2.0;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ChildMs(const std::string& photo) {
    const Clock::time_point start = Clock::now();
    const platform::PictureFile file(photo);
    const platform::BoardPicture made = platform::MakeBoardPicture(file, kBoardPixels, false, "");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (made.outcome != platform::BoardPicture::kMade) {
        std::fprintf(stderr, "the child made no picture\n");
        std::exit(2);
    }
    return ms;
}

// The program of args, its output thrown away.
double ProgramMs(const std::vector<const char*>& args) {
    std::vector<const char*> argv = args;
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ) !=
        0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(2);
    }
    return ms;
}

// djpeg (libjpeg-turbo-progs) at the scale the child reads this photo at.
double DecoderMs(const std::string& photo) {
    return ProgramMs({"djpeg", "-scale", "1/1", "-bmp", photo.c_str()});
}

double FloorMs() {
    return ProgramMs({PLAQUOR_CHILD_FLOOR});
}

} // namespace

int main() {
    const QTemporaryDir dir;
    // 1155 x 866: a million pixels at 4:3, whose shorter side the child reads whole.
    QImage photo(1155, 866, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y,
                           qRgb(x * 255 / photo.width(), y * 255 / photo.height(), (x ^ y) & 255));
    }
    const std::string path = dir.filePath("photo.jpg").toStdString();
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    writer.setQuality(90);
    if (!writer.write(photo)) {
        std::fprintf(stderr, "cannot write the photo\n");
        return 2;
    }
    for (int i = 0; i < kWarmUps; ++i) {
        ChildMs(path);
        DecoderMs(path);
        FloorMs();
    }
    std::vector<double> child, decoder, floor;
    // Interleaved, so that any drift of the machine falls on all alike.
    for (int i = 0; i < kRuns; ++i) {
        child.push_back(ChildMs(path));
        decoder.push_back(DecoderMs(path));
        floor.push_back(FloorMs());
    }
    const double ratio = Median(child) / Median(decoder);
    const bool met = ratio <= kTarget;
    std::printf("picture child on a 1 MP baseline JPEG, median of %d runs:\n", kRuns);
    std::printf("  child %.1f ms  djpeg -scale 1/1 %.1f ms  ratio %.2f (target <= %.1f): %s\n",
                Median(child), Median(decoder), ratio, kTarget, met ? "met" : "MISSED");
    std::printf("  floor: an empty program linked to Qt Gui alone %.1f ms (%.2f x djpeg)\n",
                Median(floor), Median(floor) / Median(decoder));
    return met ? 0 : 1;
}
