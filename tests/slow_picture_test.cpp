// Pictures whose making takes their child seconds: the window is drawn all the while, a box says
// what is being made and gives up on Escape or Cancel, and a picture on the command line holds
// back the first window a quarter of a second at most.
#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "picture/picture.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/game_window.h"
#include "support/testkit.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

namespace {

using ::PrintTo;

// The longest the window may take to be drawn once asked.
constexpr qint64 kMostRepaintMs = 250;

std::uint32_t Crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

QByteArray BigEndian32(std::uint32_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

QByteArray PngChunk(const QByteArray& type, const QByteArray& data) {
    return BigEndian32(std::uint32_t(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

// A grey PNG of 16 x 16 pixels behind chunks compressed comments, each of which inflates to
// 7 MB: each is read and inflated whole before the pixels.
QByteArray SlowPng(int chunks) {
    const QByteArray header = BigEndian32(16) + BigEndian32(16) + QByteArray("\x08\x02\0\0\0", 5);
    QByteArray rows;
    for (int y = 0; y < 16; ++y)
        rows += '\0' + QByteArray(16 * 3, '\x80');
    // qCompress puts the length before the zlib stream.
    const QByteArray text = qCompress(QByteArray(7'000'000, '\0'), 9).mid(4);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += PngChunk("IHDR", header);
    for (int n = 0; n < chunks; ++n)
        png += PngChunk("zTXt", "Comment" + QByteArray::number(n) + QByteArray(2, '\0') + text);
    return png + PngChunk("IDAT", qCompress(rows).mid(4)) + PngChunk("IEND", {});
}

// A progressive JPEG of GridPhoto whose last scan is repeated: every repeat is decoded again.
QByteArray SlowJpeg(int repeats) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(GridPhoto({2000, 2000})));
    const QByteArray jpeg = buffer.data();
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    EXPECT_GT(lastScan, 0);
    EXPECT_GT(end, lastScan);
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(repeats) + jpeg.mid(end);
}

// Asks the window to be drawn every 20 ms, and notes how long each ask waited for its paint.
class RepaintWatch : public QObject {
public:
    explicit RepaintWatch(QWidget* window) : window_(window) {
        window_->installEventFilter(this);
        connect(&ask_, &QTimer::timeout, this, [this] {
            if (asked_) {
                longest_ = std::max(longest_, clock_.elapsed());
                return;
            }
            asked_ = true;
            clock_.restart();
            window_->update();
        });
        ask_.start(20);
    }
    ~RepaintWatch() override { window_->removeEventFilter(this); }

    qint64 longest() const { return std::max(longest_, asked_ ? clock_.elapsed() : 0); }
    int answered() const { return answered_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && asked_) {
            longest_ = std::max(longest_, clock_.elapsed());
            asked_ = false;
            ++answered_;
        }
        return false;
    }

private:
    QWidget* window_;
    QTimer ask_;
    QElapsedTimer clock_;
    bool asked_ = false;
    qint64 longest_ = 0;
    int answered_ = 0;
};

// The box that says a picture is being made, once it is shown.
QProgressDialog* BusyBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QProgressDialog*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

enum class GiveUp { kNo, kEscape, kCancel };

// Once the busy box has been up for a while, gives up on it as asked, noting its text and
// when; from the event loop that the making runs.
class BusyAnswer {
public:
    explicit BusyAnswer(GiveUp how) {
        QObject::connect(&poll_, &QTimer::timeout, [this, how] {
            QProgressDialog* box = BusyBox();
            if (!box)
                return;
            if (!seen_.isValid())
                seen_.start();
            text = box->labelText();
            if (how == GiveUp::kNo || seen_.elapsed() < 600 || givenUp.isValid())
                return;
            givenUp.start();
            if (how == GiveUp::kEscape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->findChild<QPushButton*>()->click();
        });
        poll_.start(10);
    }

    QString text;
    QElapsedTimer givenUp;

private:
    QTimer poll_;
    QElapsedTimer seen_;
};

struct Slow {
    const char* name;
    const char* file;
    std::function<QByteArray()> bytes;
    GiveUp giveUp;
    const char* said; // the message box once it is over; none when given up
    // The child's every read of the file waits a second and a half, as on a stalled network
    // share: the child waits without using the processor.
    bool stalled = false;
    // The child is killed half a second into its box, as the system kills a process that
    // memory has run out for.
    bool killed = false;
};

// The children of this process, as the kernel lists them.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    QDir tasks("/proc/self/task");
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + "/children"));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : list.readAll().split(' ')) {
            if (!pid.trimmed().isEmpty())
                children.push_back(pid_t(pid.trimmed().toInt()));
        }
    }
    return children;
}

// While it lives, this process's children stall on reads of the file named.
class StalledStorage {
public:
    explicit StalledStorage(const char* name) : asanOptions_(qgetenv("ASAN_OPTIONS")) {
        qputenv("LD_PRELOAD", PLAQUOR_STORAGE_DELAY);
        // AddressSanitizer's runtime would refuse to come after the preloaded library.
        qputenv("ASAN_OPTIONS", asanOptions_ + ":verify_asan_link_order=0");
        qputenv("PLAQUOR_STORAGE_DELAY_MS", "1500");
        qputenv("PLAQUOR_STORAGE_DELAY_NAME", name);
    }
    ~StalledStorage() {
        for (const char* variable :
             {"LD_PRELOAD", "PLAQUOR_STORAGE_DELAY_MS", "PLAQUOR_STORAGE_DELAY_NAME"})
            qunsetenv(variable);
        qputenv("ASAN_OPTIONS", asanOptions_);
    }
    StalledStorage(const StalledStorage&) = delete;
    StalledStorage& operator=(const StalledStorage&) = delete;

private:
    QByteArray asanOptions_;
};

const std::vector<Slow> kSlow = {
    {.name = "PngGivenUpByEscape",
     .file = "comments.png",
     .bytes = [] { return SlowPng(400); },
     .giveUp = GiveUp::kEscape,
     .said = nullptr},
    {.name = "JpegGivenUpByCancel",
     .file = "scans.jpg",
     .bytes = [] { return SlowJpeg(1500); },
     .giveUp = GiveUp::kCancel,
     .said = nullptr},
    {.name = "PngOutOfTime",
     .file = "comments.png",
     .bytes = [] { return SlowPng(900); },
     .giveUp = GiveUp::kNo,
     .said = "Too large a picture: comments.png"},
    // Ended at the bound, not waited for.
    {.name = "PngOnStalledStorageOutOfTime",
     .file = "stalled.png",
     .bytes = [] { return SlowPng(20); },
     .giveUp = GiveUp::kNo,
     .said = "Too large a picture: stalled.png",
     .stalled = true},
    {.name = "PngKilledBySystem",
     .file = "stalled.png",
     .bytes = [] { return SlowPng(20); },
     .giveUp = GiveUp::kNo,
     .said = "Too large a picture: stalled.png",
     .stalled = true,
     .killed = true},
};

class SlowDropTest : public ActiveGameTest, public ::testing::WithParamInterface<Slow> {
protected:
    void Drop(const QString& path) {
        QWidget* window = platform::WidgetOf(form);
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(120, 120), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(120, 120), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        // The drop is taken up once it is over, from the event loop.
        QCoreApplication::processEvents();
    }
};

TEST_P(SlowDropTest, TheWindowIsDrawnThroughoutAndTheBoxGivesUpOrSays) {
    const Slow& c = GetParam();
    WriteFile(FilePath(c.file), c.bytes());
    StartUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    const std::vector<TileRec> board = Tiles;
    const std::int32_t bitmap = PictureBitmap;
    SeenBox seen;
    // It comes late: answered whenever it comes.
    const StandingAnswer boxes([&seen](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.text = box->text();
            box->accept();
        }
    });
    BusyAnswer busy(c.giveUp);
    const RepaintWatch watch(platform::WidgetOf(form));
    std::optional<StalledStorage> stalled;
    if (c.stalled)
        stalled.emplace(c.file);
    QTimer killer;
    QElapsedTimer boxShown;
    int killed = 0;
    QObject::connect(&killer, &QTimer::timeout, [&] {
        if (!BusyBox() || killed)
            return;
        if (!boxShown.isValid())
            boxShown.start();
        if (boxShown.elapsed() < 500)
            return;
        for (const pid_t child : Children())
            killed += kill(child, SIGKILL) == 0;
    });
    if (c.killed)
        killer.start(10);
    QElapsedTimer clock;
    clock.start();

    Drop(FilePath(c.file));
    stalled.reset();

    const qint64 took = clock.elapsed();
    EXPECT_LE(watch.longest(), kMostRepaintMs);
    EXPECT_GT(watch.answered(), 10);
    EXPECT_EQ(busy.text.toStdString(), std::string("Making a puzzle picture of ") + c.file + "…");
    EXPECT_EQ(BusyBox(), nullptr);
    if (c.giveUp != GiveUp::kNo) {
        ASSERT_TRUE(busy.givenUp.isValid());
        // Given up at once: the child is ended, not waited for.
        EXPECT_LE(busy.givenUp.elapsed(), kMostRepaintMs);
        EXPECT_LT(took, 4000);
    } else if (c.killed) {
        EXPECT_EQ(killed, 1);
        EXPECT_LT(took, 4000);
    } else {
        // The child's time is bounded.
        EXPECT_GE(took, 4000);
        EXPECT_LT(took, 8000);
    }
    EXPECT_EQ(seen.text.toStdString(), c.said ? c.said : "");
    EXPECT_FALSE(platform::HasEnded());
    EXPECT_EQ(PictureBitmap, bitmap);
    EXPECT_TRUE(SameBoard(Tiles, board));
}

INSTANTIATE_TEST_SUITE_P(Slow, SlowDropTest, ::testing::ValuesIn(kSlow),
                         [](const auto& info) { return info.param.name; });

using SlowTypedTest = ActiveGameTest;

// A slow photo typed in the New Game box: the window is drawn while it is made, and Escape in
// the box that says so gives up, leaving the game as it was.
TEST_F(SlowTypedTest, EscapeGivesUpAndTheGameGoesOn) {
    WriteFile(FilePath("comments.png"), SlowPng(400));
    StartUp();
    const Cell cell = NonWinningNeighbour();
    QTest::mouseClick(platform::WidgetOf(form), Qt::LeftButton, {},
                      QPoint(cell.column * kCell + kCell / 2, cell.row * kCell + kCell / 2));
    const std::vector<TileRec> board = Tiles;
    const std::int32_t bitmap = PictureBitmap;
    BusyAnswer busy(GiveUp::kEscape);
    const RepaintWatch watch(platform::WidgetOf(form));
    bool open = true;
    AnswerInputBox([&](platform::InputDialog* dialog) {
        dialog->field()->setText(FilePath("comments.png"));
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        open = dialog->isVisible();
        if (open)
            dialog->reject();
    });

    QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);

    EXPECT_LE(watch.longest(), kMostRepaintMs);
    EXPECT_GT(watch.answered(), 10);
    EXPECT_EQ(busy.text.toStdString(), "Making a puzzle picture of comments.png…");
    ASSERT_TRUE(busy.givenUp.isValid());
    EXPECT_LE(busy.givenUp.elapsed(), kMostRepaintMs);
    EXPECT_FALSE(open);
    EXPECT_FALSE(platform::HasEnded());
    EXPECT_EQ(PictureBitmap, bitmap);
    EXPECT_TRUE(SameBoard(Tiles, board));
    EXPECT_EQ(MoveCount, 1);
}

struct FirstSlow {
    const char* name;
    std::function<QByteArray()> bytes;
    GiveUp giveUp;
    const char* said; // the message box over the running window; none when given up or made
    bool made;        // the made picture's deal replaces the default one
};

const std::vector<FirstSlow> kFirstSlow = {
    {.name = "MadeLaterReplacesTheDefaultDeal",
     .bytes = [] { return SlowJpeg(900); },
     .giveUp = GiveUp::kNo,
     .said = nullptr,
     .made = true},
    {.name = "GivenUpLeavesTheDefaultGame",
     .bytes = [] { return SlowPng(400); },
     .giveUp = GiveUp::kCancel,
     .said = nullptr,
     .made = false},
    {.name = "OutOfTimeIsSaidOverTheRunningWindow",
     .bytes = [] { return SlowPng(900); },
     .giveUp = GiveUp::kNo,
     .said = "Too large a picture: first.pic",
     .made = false},
};

class SlowFirstPictureTest : public ActiveGameTest,
                             public ::testing::WithParamInterface<FirstSlow> {};

// The window comes at once with the default picture's game, which can be played while the
// command line's picture is made; then that picture's deal replaces it, or the box that says
// why not comes over it, or nothing when the player gave up.
TEST_P(SlowFirstPictureTest, HoldsBackTheWindowAQuarterOfASecondAtMost) {
    const FirstSlow& c = GetParam();
    WriteFile(FilePath("first.pic"), c.bytes());
    form.firstPicture = Path("first.pic");
    SeenBox seen;
    bool windowShownUnderTheBox = false;
    // It comes late: answered whenever it comes.
    const StandingAnswer boxes([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.text = box->text();
            windowShownUnderTheBox = platform::WidgetOf(form)->isVisible();
            box->accept();
        }
    });
    BusyAnswer busy(c.giveUp);
    QElapsedTimer clock;
    clock.start();

    StartUp();

    EXPECT_LT(clock.elapsed(), 250 + 250);
    const std::vector<int> first =
        PiecesShown(platform::WidgetOf(form)->grab().toImage(), NinePiecePicture());
    EXPECT_TRUE(IsShuffledBoard(first)) << ::testing::PrintToString(first);
    const std::int32_t defaultBitmap = PictureBitmap;
    const RepaintWatch watch(platform::WidgetOf(form));
    // The default game answers meanwhile.
    const Cell cell = NonWinningNeighbour();
    QTest::mouseClick(platform::WidgetOf(form), Qt::LeftButton, {},
                      QPoint(cell.column * kCell + kCell / 2, cell.row * kCell + kCell / 2));
    EXPECT_EQ(MoveCount, 1);
    // It comes over the window once the window is drawn.
    ASSERT_TRUE(QTest::qWaitFor([] { return BusyBox() != nullptr; }, 1000));

    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !BusyBox() && (!c.said || !seen.text.isEmpty()); }, 8000));

    EXPECT_LE(watch.longest(), kMostRepaintMs);
    EXPECT_GT(watch.answered(), 10);
    EXPECT_EQ(busy.text.toStdString(), "Making a puzzle picture of first.pic…");
    EXPECT_FALSE(platform::HasEnded());
    EXPECT_EQ(seen.text.toStdString(), c.said ? c.said : "");
    EXPECT_EQ(windowShownUnderTheBox, c.said != nullptr);
    if (c.made) {
        EXPECT_NE(PictureBitmap, defaultBitmap);
        EXPECT_EQ(MoveCount, 0);
        const std::vector<int> cells =
            PiecesShown(platform::WidgetOf(form)->grab().toImage(), Blocks(), 12);
        EXPECT_TRUE(IsShuffledBoard(cells)) << ::testing::PrintToString(cells);
    } else {
        EXPECT_EQ(PictureBitmap, defaultBitmap);
        EXPECT_EQ(MoveCount, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Slow, SlowFirstPictureTest, ::testing::ValuesIn(kFirstSlow),
                         [](const auto& info) { return info.param.name; });

// The children of a process that this one can see.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    QFile list(QString("/proc/%1/task/%1/children").arg(parent));
    std::vector<pid_t> children;
    if (!list.open(QIODevice::ReadOnly))
        return children;
    for (const QByteArray& pid : list.readAll().split(' ')) {
        if (!pid.trimmed().isEmpty())
            children.push_back(pid_t(pid.trimmed().toInt()));
    }
    return children;
}

using OrphanTest = AppDirTest;

// A game that dies while its child decodes a picture leaves no decoder running beyond the
// processor time the child is given: here the decode alone would take many times as long.
TEST_F(OrphanTest, AChildWhoseGameDiedEndsWithinItsProcessorTime) {
    // Orphans come to this process, which can then wait for them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    WriteFile(FilePath("comments.png"), SlowPng(3000));
    QProcess game;
    game.start(PLAQUOR_GAME_PROBE, {"--prepare", FilePath("comments.png"), FilePath("made")});
    ASSERT_TRUE(game.waitForStarted());
    std::vector<pid_t> makers;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(makers = ChildrenOf(pid_t(game.processId()))).empty(); }, 5000));
    ASSERT_EQ(makers.size(), 1u);
    const pid_t maker = makers[0];
    QTest::qWait(500);
    game.kill();
    ASSERT_TRUE(game.waitForFinished());
    QElapsedTimer clock;
    clock.start();

    // Counted in processor time, which a loaded machine stretches out in wall time. Left to
    // run, the child ends only once it writes to the pipe its game no longer reads.
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    while ((ended = wait4(maker, &status, WNOHANG, &usage)) == 0 && clock.elapsed() < 40000)
        QTest::qWait(50);

    if (ended != maker) {
        kill(maker, SIGKILL);
        waitpid(maker, &status, 0);
        FAIL() << "the child ran on for " << clock.elapsed() << " ms after its game died";
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL) << WTERMSIG(status);
    const double seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(seconds, 7.0);
}

} // namespace
