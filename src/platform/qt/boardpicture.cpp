#include "platform/boardpicture.h"

#include "platform/bmpcheck.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform {

namespace {

// The child is this very program, run again with this variable set to "R S", R being 1 when a
// BMP is refused and 0 otherwise, S the board's side: it then makes the picture from
// descriptor kPictureInput onto its output before its main is reached.
constexpr const char* kMakerVariable = "PLAQUOR_PICTURE_MAKER";
constexpr int kPictureInput = 3;

// How the child ends.
enum Exit { kExitMade = 0, kExitNotAPicture = 10, kExitTooLarge = 11, kExitCannotEncode = 12 };

// A large photo is read with its shorter side this many times the board's: plenty for a smooth
// square of the board's size, and no more memory than a screen-size copy.
constexpr int kReadSides = 4;
// Formats that cannot be read reduced are read whole up to this size, in MiB.
constexpr int kReadLimitMiB = 256;
constexpr rlim_t kMakerStackBytes = 2 << 20;

// The most that the child may write: a 24-bit BMP of the board's side, whose pixels take 3
// bytes each and whose rows fewer than 3 more, with room to spare.
std::size_t MostOutput(int side) {
    return std::size_t(side) * std::size_t(side) * 4 + 1024;
}

// The largest centred square at the board's side, transparent parts laid on white; null when
// memory runs out.
QImage BoardSquareOf(const QImage& picture, int boardSide) {
    const int side = std::min(picture.width(), picture.height());
    const QImage square =
        picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side)
            .scaled(boardSide, boardSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (square.isNull())
        return {};
    QImage board(boardSide, boardSide, QImage::Format_RGB32);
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

int MakeFromInput(bool refuseBmp, int boardSide) {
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
    const int readSide = kReadSides * boardSide;
    if (shorter > readSide)
        reader.setScaledSize(size * (double(readSide) / shorter));
    // The child's own limit: the game's loader keeps its lower one in the game's process.
    QImageReader::setAllocationLimit(kReadLimitMiB);
    errno = 0;
    const QImage picture = reader.read();
    if (picture.isNull())
        return errno == ENOMEM || pixels * 4 > qint64{kReadLimitMiB} << 20 ? kExitTooLarge
                                                                           : kExitNotAPicture;
    const QImage board = BoardSquareOf(picture, boardSide);
    if (board.isNull())
        return kExitTooLarge;
    QFile output;
    if (!output.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) ||
        !WriteBmp(board, output) || !output.flush())
        return kExitCannotEncode;
    return kExitMade;
}

bool IsBoardSide(int side) {
    return side >= 1 && side <= kMaxBoardSide;
}

[[maybe_unused]] const bool kServedAsMaker = [] {
    const char* mode = std::getenv(kMakerVariable);
    if (!mode)
        return false;
    const std::string_view given(mode);
    int side = 0;
    const char* sideEnd = given.data() + given.size();
    if (given.size() < 3 || (given[0] != '0' && given[0] != '1') || given[1] != ' ' ||
        std::from_chars(given.data() + 2, sideEnd, side).ptr != sideEnd || !IsBoardSide(side))
        _exit(kExitCannotEncode);
    _exit(MakeFromInput(given[0] == '1', side));
}();

bool IsBoardBmp(const std::vector<std::uint8_t>& bytes, int side) {
    const std::optional<BmpSides> sides = CompleteBmpSides(bytes);
    return sides && sides->width == side && sides->rows == side;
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

PictureFile::PictureFile(const std::string& path) {
    // Not waiting on a pipe or a device: only a regular file is read.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        status_ = errno == ENOENT || errno == ENOTDIR ? kMissing : kUnusable;
        return;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd_);
        fd_ = -1;
        return;
    }
    status_ = kOpen;
}

PictureFile::~PictureFile() {
    if (fd_ >= 0)
        close(fd_);
}

namespace {

using Clock = std::chrono::steady_clock;

// A child making a picture, and what it has written so far.
class Making {
public:
    // Nothing when no child could be started; failure then says why.
    static std::unique_ptr<Making> Start(const PictureFile& picture, int side, bool refuseBmp,
                                         BoardPicture::Outcome& failure);
    Making(const Making&) = delete;
    Making& operator=(const Making&) = delete;
    ~Making() { Finish(); }

    int output() const { return output_; }
    Clock::time_point deadline() const { return deadline_; }
    // Reads what the child has written so far; true once it is done with its output: closed,
    // or more than a board picture, or unreadable.
    bool Pump();
    // Waits here, through nothing but the pipe, until the child is done with its output or
    // until; true when it is done.
    bool WaitHere(Clock::time_point until);
    // What came of it; a child not done with its output is ended first.
    BoardPicture Finish();

private:
    Making(pid_t pid, int output, int side)
        : pid_(pid), output_(output), side_(side),
          deadline_(Clock::now() + std::chrono::seconds(kPictureMakerSeconds)) {}

    pid_t pid_;
    int output_;
    int side_;
    Clock::time_point deadline_;
    std::vector<std::uint8_t> bytes_;
    bool closed_ = false;
    bool failed_ = false;
};

std::unique_ptr<Making> Making::Start(const PictureFile& picture, int side, bool refuseBmp,
                                      BoardPicture::Outcome& failure) {
    if (!IsBoardSide(side)) {
        failure = BoardPicture::kCannotEncode;
        return nullptr;
    }
    failure = BoardPicture::kNotAPicture;
    int output[2];
    // The child reads from the file's start, through a descriptor of its own.
    const int file = picture.fd() < 0 ? -1 : fcntl(picture.fd(), F_DUPFD_CLOEXEC, 0);
    if (file < 0 || lseek(file, 0, SEEK_SET) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        if (file >= 0)
            close(file);
        return nullptr;
    }
    // Everything the child needs is made before the fork: only exec-safe calls follow it.
    const std::string mode =
        std::string(kMakerVariable) + (refuseBmp ? "=1 " : "=0 ") + std::to_string(side);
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
    if (pid < 0) {
        close(output[0]);
        failure = BoardPicture::kCannotEncode;
        return nullptr;
    }
    // Read as it comes, so that the event loop never waits on it.
    fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<Making>(new Making(pid, output[0], side));
}

bool Making::Pump() {
    std::uint8_t chunk[64 * 1024];
    while (!closed_ && !failed_) {
        const ssize_t got = read(output_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        if (got < 0)
            failed_ = true;
        else if (got == 0)
            closed_ = true;
        else
            bytes_.insert(bytes_.end(), chunk, chunk + got);
        if (bytes_.size() > MostOutput(side_))
            failed_ = true;
    }
    return true;
}

bool Making::WaitHere(Clock::time_point until) {
    while (!Pump()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min(until, deadline_) - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, int(left.count())) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

BoardPicture Making::Finish() {
    if (pid_ <= 0)
        return {BoardPicture::kGivenUp, {}};
    const bool complete = closed_ && !failed_;
    if (!complete)
        kill(pid_, SIGKILL);
    close(output_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    if (!complete)
        return {BoardPicture::kTooLarge, {}};
    if (WIFSIGNALED(status))
        return {WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL
                    ? BoardPicture::kTooLarge
                    : BoardPicture::kNotAPicture,
                {}};
    switch (WEXITSTATUS(status)) {
    case kExitMade:
        if (IsBoardBmp(bytes_, side_))
            return {BoardPicture::kMade, std::move(bytes_)};
        break;
    case kExitNotAPicture:
        return {BoardPicture::kNotAPicture, {}};
    case kExitTooLarge:
        return {BoardPicture::kTooLarge, {}};
    }
    return {BoardPicture::kCannotEncode, {}};
}

QWidget* BoxParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* window = StartupForm() ? WidgetOf(*StartupForm()) : nullptr;
    return window && window->isVisible() ? window : nullptr;
}

// The box that says a picture is being made, with its Cancel button; Escape cancels too.
void SetUpBusyBox(QProgressDialog& box, const std::string& what) {
    box.setWindowTitle(QStringLiteral("Plaquor"));
    box.setLabelText(QString::fromUtf8(what));
    box.setCancelButtonText(QStringLiteral("Cancel"));
    // No steps to count: a bar that only says the work goes on.
    box.setRange(0, 0);
    box.setMinimumDuration(0);
    box.setAutoClose(false);
    box.setAutoReset(false);
}

// A picture made while the window is in the player's hands, handed over once it is made.
class LaterMaking : public QObject {
public:
    LaterMaking(std::unique_ptr<Making> making, const std::string& what,
                std::function<void(BoardPicture)> done)
        : QObject(qApp), making_(std::move(making)), done_(std::move(done)),
          notifier_(making_->output(), QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] {
            if (making_->Pump())
                Hand(false);
        });
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { Hand(false); });
        deadline_.start(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                making_->deadline() - Clock::now())
                                                .count()));
        // Once the window it stands over is on the screen, where it can be placed over it.
        const auto show = [self = QPointer<LaterMaking>(this), what] {
            if (self && !self->handed_)
                self->ShowBox(what);
        };
        if (Form* form = StartupForm())
            form->AfterNextPaint(show);
        else
            QTimer::singleShot(0, this, show);
    }
    ~LaterMaking() override { delete box_; }

    // Ends it, handing nothing over.
    void Abandon() {
        done_ = nullptr;
        Hand(true);
    }

private:
    void ShowBox(const std::string& what) {
        box_ = new QProgressDialog(BoxParent());
        SetUpBusyBox(*box_, what);
        connect(box_, &QProgressDialog::canceled, this, [this] { Hand(true); });
        box_->show();
    }

    // Ends the child if it still runs, and hands over what came of it.
    void Hand(bool givenUp) {
        if (std::exchange(handed_, true))
            return;
        notifier_.setEnabled(false);
        deadline_.stop();
        if (box_)
            box_->hide();
        BoardPicture handed = making_->Finish();
        if (givenUp)
            handed = {BoardPicture::kGivenUp, {}};
        const std::function<void(BoardPicture)> done = std::exchange(done_, nullptr);
        deleteLater();
        if (done)
            Dispatch([&] { done(handed); });
    }

    std::unique_ptr<Making> making_;
    std::function<void(BoardPicture)> done_;
    QSocketNotifier notifier_;
    QTimer deadline_;
    // Goes with the window it stands over, should that go first.
    QPointer<QProgressDialog> box_;
    bool handed_ = false;
};

QPointer<LaterMaking> later;

} // namespace

BoardPicture MakeBoardPicture(const PictureFile& picture, int side, bool refuseBmp,
                              const std::string& what) {
    BoardPicture::Outcome failure{};
    const std::unique_ptr<Making> making = Making::Start(picture, side, refuseBmp, failure);
    if (!making)
        return {failure, {}};
    if (!QApplication::instance()) {
        making->WaitHere(making->deadline());
        return making->Finish();
    }
    // Waited for through the event loop, so that the window is drawn meanwhile, with a box
    // that keeps every other input from the game and can give up.
    enum { kDone = 100, kOutOfTime, kGivenUp };
    QProgressDialog box(BoxParent());
    SetUpBusyBox(box, what);
    box.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QSocketNotifier notifier(making->output(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        if (making->Pump())
            loop.exit(kDone);
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.exit(kOutOfTime); });
    deadline.start(std::max<qint64>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(making->deadline() - Clock::now())
               .count()));
    QObject::connect(&box, &QProgressDialog::canceled, &loop, [&] { loop.exit(kGivenUp); });
    box.show();
    const int how = loop.exec();
    notifier.setEnabled(false);
    box.hide();
    BoardPicture made = making->Finish();
    // A loop ended otherwise has been ended with the program.
    if (how != kDone && how != kOutOfTime)
        return {BoardPicture::kGivenUp, {}};
    return made;
}

void MakeBoardPictureLater(const PictureFile& picture, int side, bool refuseBmp,
                           const std::string& what, std::chrono::milliseconds holdBack,
                           const std::function<void(BoardPicture)>& done) {
    GiveUpBoardPictureLater();
    BoardPicture::Outcome failure{};
    std::unique_ptr<Making> making = Making::Start(picture, side, refuseBmp, failure);
    if (!making) {
        done({failure, {}});
        return;
    }
    if (making->WaitHere(Clock::now() + holdBack) || !QApplication::instance()) {
        making->WaitHere(making->deadline());
        done(making->Finish());
        return;
    }
    later = new LaterMaking(std::move(making), what, done);
}

void GiveUpBoardPictureLater() {
    if (later)
        later->Abandon();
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
