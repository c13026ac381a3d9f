#include "platform/boardpicture.h"

#include "board/geometry.h"
#include "platform/bmpcheck.h"
#include "platform/qtaccess.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// The child is this very program, run again with this variable set: it then makes the picture
// from descriptor kPictureInput onto its output before its main is reached.
constexpr const char* kMakerVariable = "PLAQUOR_PICTURE_MAKER";
constexpr int kPictureInput = 3;

// How the child ends.
enum Exit { kExitMade = 0, kExitNotAPicture = 10, kExitTooLarge = 11, kExitCannotEncode = 12 };

// A large photo is read with its shorter side this long: plenty for a smooth square of the
// board's size, and no more memory than a screen-size copy.
constexpr int kReadSide = 4 * kBoardPixels;
// Formats that cannot be read reduced are read whole up to this size, in MiB.
constexpr int kReadLimitMiB = 256;
constexpr rlim_t kMakerStackBytes = 2 << 20;
// A 24-bit BMP of the board's size, with room to spare.
constexpr std::size_t kMostOutput = 1 << 20;

// The largest centred square at the board's size, transparent parts laid on white; null when
// memory runs out.
QImage BoardSquareOf(const QImage& picture) {
    const int side = std::min(picture.width(), picture.height());
    const QImage square =
        picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side)
            .scaled(kBoardPixels, kBoardPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (square.isNull())
        return {};
    QImage board(kBoardPixels, kBoardPixels, QImage::Format_RGB32);
    board.fill(Qt::white);
    QPainter painter(&board);
    painter.drawImage(0, 0, square);
    return board;
}

// The format that the file's first bytes announce; empty for any other.
QByteArray FormatOf(QIODevice& file) {
    using namespace std::string_view_literals;
    static constexpr struct {
        std::string_view magic;
        qsizetype at;
        const char* format;
    } kMagics[] = {
        {"\xFF\xD8\xFF"sv, 0, "jpeg"}, {"\x89PNG\r\n\x1A\n"sv, 0, "png"},
        {"GIF8"sv, 0, "gif"},          {"BM"sv, 0, "bmp"},
        {"WEBP"sv, 8, "webp"},         {"II*\0"sv, 0, "tiff"},
        {"MM\0*"sv, 0, "tiff"},
    };
    const QByteArray head = file.peek(16);
    for (const auto& magic : kMagics) {
        if (head.mid(magic.at, qsizetype(magic.magic.size())) ==
            QByteArray::fromRawData(magic.magic.data(), qsizetype(magic.magic.size())))
            return magic.format;
    }
    return {};
}

int MakeFromInput(bool refuseBmp) {
    // Each of Qt's scaling threads would otherwise reserve an arena of its own in the bounded
    // address space.
    mallopt(M_ARENA_MAX, 1);
    // Qt's own allocations end the child as too large instead of throwing into the decoder.
    std::set_new_handler([] { _exit(kExitTooLarge); });
    QFile file;
    if (!file.open(kPictureInput, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return kExitNotAPicture;
    QImageReader reader(&file, FormatOf(file));
    // A known format is read by its own plugin alone; any other is found by asking every one.
    reader.setAutoDetectImageFormat(reader.format().isEmpty());
    reader.setAutoTransform(true);
    // Qt decodes a damaged BMP that the game's loader refuses, leaving missing pixels undefined.
    if (refuseBmp && reader.format() == "bmp")
        return kExitNotAPicture;
    const QSize size = reader.size();
    const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : 0;
    if (pixels > kMaxPicturePixels)
        return kExitTooLarge;
    const int shorter = std::min(size.width(), size.height());
    if (shorter > kReadSide)
        reader.setScaledSize(size * (double(kReadSide) / shorter));
    // The child's own limit: the game's loader keeps its lower one in the game's process.
    QImageReader::setAllocationLimit(kReadLimitMiB);
    errno = 0;
    const QImage picture = reader.read();
    if (picture.isNull())
        return errno == ENOMEM || pixels * 4 > qint64{kReadLimitMiB} << 20 ? kExitTooLarge
                                                                           : kExitNotAPicture;
    const QImage board = BoardSquareOf(picture);
    if (board.isNull())
        return kExitTooLarge;
    QFile output;
    if (!output.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) ||
        !WriteBmp(board, output) || !output.flush())
        return kExitCannotEncode;
    return kExitMade;
}

[[maybe_unused]] const bool kServedAsMaker = [] {
    const char* mode = std::getenv(kMakerVariable);
    if (!mode)
        return false;
    _exit(MakeFromInput(mode[0] == '1'));
}();

bool IsBoardBmp(const std::vector<std::uint8_t>& bytes) {
    const std::optional<BmpSides> sides = CompleteBmpSides(bytes);
    return sides && sides->width == kBoardPixels && sides->rows == kBoardPixels;
}

// Reads the child's output until it closes it, it writes too much or the time is up.
bool ReadOutput(int from, std::vector<std::uint8_t>& bytes) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kPictureMakerSeconds);
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{from, POLLIN, 0};
        const int polled = poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0)
            continue;
        const ssize_t got = read(from, chunk, sizeof chunk);
        if (got == 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > kMostOutput)
            return false;
    }
}

// Makes fd the given descriptor of the child, kept across exec.
void Place(int fd, int as) {
    if (fd == as)
        fcntl(fd, F_SETFD, 0);
    else
        dup2(fd, as);
}

} // namespace

// Written here, since Qt's writer first loads every image plugin to ask whether one of them
// writes BMP in its place.
bool WriteBmp(const QImage& image, QIODevice& device) {
    constexpr int kHeaderBytes = 14 + 40;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const int rowBytes = (pixels.width() * 3 + 3) & ~3;
    QByteArray bmp(kHeaderBytes + qsizetype(rowBytes) * pixels.height(), '\0');
    const auto put = [&bmp](int at, std::uint32_t value, int bytes) {
        for (int n = 0; n < bytes; ++n)
            bmp[at + n] = char(value >> (8 * n));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, std::uint32_t(bmp.size()), 4);
    put(10, kHeaderBytes, 4);
    // The information header: rows from the bottom, 24 bits a pixel, no compression.
    put(14, 40, 4);
    put(18, std::uint32_t(pixels.width()), 4);
    put(22, std::uint32_t(pixels.height()), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, std::uint32_t(bmp.size() - kHeaderBytes), 4);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        char* row = bmp.data() + kHeaderBytes + qsizetype(rowBytes) * (pixels.height() - 1 - y);
        for (int x = 0; x < pixels.width(); ++x) {
            row[3 * x] = char(qBlue(line[x]));
            row[3 * x + 1] = char(qGreen(line[x]));
            row[3 * x + 2] = char(qRed(line[x]));
        }
    }
    return device.write(bmp) == bmp.size();
}

BoardPicture MakeBoardPicture(const std::string& path, bool refuseBmp) {
    // Not waiting on a pipe or a device: only a regular file is read.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0)
        return {BoardPicture::kNotAPicture, {}};
    struct stat info {};
    int output[2];
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || pipe2(output, O_CLOEXEC) != 0) {
        close(file);
        return {BoardPicture::kNotAPicture, {}};
    }
    // Everything the child needs is made before the fork: only exec-safe calls follow it.
    const std::string mode = std::string(kMakerVariable) + (refuseBmp ? "=1" : "=0");
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry)
        envp.push_back(*entry);
    envp.push_back(const_cast<char*>(mode.c_str()));
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    [[maybe_unused]] const rlimit memory{kPictureMakerBytes, kPictureMakerBytes};
    const rlimit seconds{kPictureMakerSeconds, kPictureMakerSeconds + 1};
    // Threads take their stacks' size from this.
    const rlimit stack{kMakerStackBytes, kMakerStackBytes};

    const pid_t pid = fork();
    if (pid == 0) {
        Place(file, kPictureInput);
        Place(output[1], STDOUT_FILENO);
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer reserves terabytes of address space for itself.
        setrlimit(RLIMIT_AS, &memory);
#endif
        setrlimit(RLIMIT_CPU, &seconds);
        setrlimit(RLIMIT_STACK, &stack);
        execve(self, argv, envp.data());
        _exit(127);
    }
    close(file);
    close(output[1]);
    std::vector<std::uint8_t> bytes;
    const bool complete = pid > 0 && ReadOutput(output[0], bytes);
    close(output[0]);
    if (pid < 0)
        return {BoardPicture::kCannotEncode, {}};
    if (!complete)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete)
        return {BoardPicture::kTooLarge, {}};
    if (WIFSIGNALED(status))
        return {WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL
                    ? BoardPicture::kTooLarge
                    : BoardPicture::kNotAPicture,
                {}};
    switch (WEXITSTATUS(status)) {
    case kExitMade:
        if (IsBoardBmp(bytes))
            return {BoardPicture::kMade, std::move(bytes)};
        break;
    case kExitNotAPicture:
        return {BoardPicture::kNotAPicture, {}};
    case kExitTooLarge:
        return {BoardPicture::kTooLarge, {}};
    }
    return {BoardPicture::kCannotEncode, {}};
}

std::string PictureFilePatterns() {
    QStringList patterns;
    // Asking loads every image plugin, so it waits until a player browses.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << "*." + QString::fromLatin1(format)
                 << "*." + QString::fromLatin1(format).toUpper();
    return patterns.join(' ').toStdString();
}

} // namespace platform
