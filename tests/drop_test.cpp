// Pictures dropped on the window from a file manager, through Qt's own drag-and-drop events.
#include "app/frmMain.h"
#include "app/game.h"
#include "board/tiles.h"
#include "picture/picture.h"
#include "platform/flag.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/game_window.h"
#include "support/removed_on.h"
#include "support/testkit.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <ostream>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ::PrintTo;

const QString kShowThumbnail = "Show thumbnail";
const QString kHideThumbnail = "Hide thumbnail";

// The player's picture folder, as the test process's data home names it.
QString PictureFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/plaquor/pictures";
}

// What a game looks like from outside, to tell whether a drop changed it.
struct GameSeen {
    std::int32_t bitmap;
    std::vector<std::array<std::int32_t, 3>> tiles; // X, Y and Number of each
    std::int32_t moves;
    std::string label;
    std::string thumbnail;
    bool operator==(const GameSeen&) const = default;
};

class DropTest : public GameWindowTest {
protected:
    DropTest() {
        // The default picture's pieces differ from every other picture's here.
        QImage inverted = NinePiecePicture();
        inverted.invertPixels();
        WriteBmp(FilePath("puzzle.bmp"), inverted);
        WriteBmp(FilePath("board.bmp"), NinePiecePicture());
        QDir(PictureFolder()).removeRecursively();
        platform::Start(form);
    }
    // Drags data onto the board and drops it there, as a file manager does, and lets the event
    // loop run; says whether the window took the drag and the drop. The drop is sent even when
    // the drag was refused, as no real drag would, so that the drop itself is tried too.
    std::pair<bool, bool> Drop(QMimeData* data) {
        QWidget* window = platform::WidgetOf(form);
        const QPoint at(120, 120);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        QCoreApplication::processEvents();
        delete data;
        return {enter.isAccepted(), drop.isAccepted()};
    }

    static QMimeData* Files(const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        return data;
    }

    // One slide and the thumbnail shown: what a new game changes, and what it leaves.
    void PlayABit() {
        // A press on each cell beside the gap until one slides.
        const TileRec& gap = Tiles[FindBlank()];
        for (const QPoint step : {QPoint(80, 0), QPoint(-80, 0), QPoint(0, 80), QPoint(0, -80)}) {
            const QPoint at = QPoint(gap.X + 40, gap.Y + 40) + step;
            if (MoveCount == 0 && QRect(0, 0, 240, 240).contains(at))
                QTest::mouseClick(platform::WidgetOf(form), Qt::LeftButton, {}, at);
        }
        ASSERT_EQ(MoveCount, 1);
        QTest::mouseClick(platform::WidgetOf(form.cmdHint), Qt::LeftButton);
        ASSERT_EQ(form.cmdHint.Caption(), kHideThumbnail.toStdString());
    }

    GameSeen Seen() const {
        GameSeen seen{
            PictureBitmap, {}, MoveCount, form.lblMoves.Caption(), form.cmdHint.Caption()};
        for (const TileRec& tile : Tiles)
            seen.tiles.push_back({tile.X, tile.Y, tile.Number});
        return seen;
    }
};

struct Started {
    const char* name;
    const char* file;
    std::function<void(const QString&)> make;
    std::function<QImage()> picture; // what the new board is cut from
    int tolerance;
    const char* made; // in the picture folder, or none
    int decoded;      // BMP pictures decoded in the game's process for the new game
};

const std::vector<Started> kStarted = {
    {.name = "BoardPicture",
     .file = "board.bmp",
     .make = [](const QString&) {},
     .picture = NinePiecePicture,
     .tolerance = 3,
     .made = nullptr,
     .decoded = 1},
    {.name = "Photo",
     .file = "holiday.jpg",
     .make =
         [](const QString& path) {
             WriteJpeg(path, GridPhoto({1024, 768}));
         },
     .picture = [] { return Blocks(); },
     .tolerance = 12,
     .made = "holiday.bmp",
     .decoded = 1},
};

// Cases print as their names.
class DropStartsTest : public DropTest, public ::testing::WithParamInterface<Started> {};

TEST_P(DropStartsTest, TheFirstDroppedPictureStartsANewGameAsNewGameWould) {
    const Started& c = GetParam();
    c.make(FilePath(c.file));
    PlayABit();
    const GameSeen before = Seen();
    const int decoded = platform::DecodedBmps();

    // A second file dropped with it is left alone.
    EXPECT_EQ(Drop(Files({FilePath(c.file), FilePath("puzzle.bmp")})), std::make_pair(true, true));

    ASSERT_FALSE(platform::HasEnded());
    EXPECT_NE(PictureBitmap, before.bitmap);
    EXPECT_EQ(MoveCount, 0);
    EXPECT_EQ(Solved, platform::kFalse);
    // The moves label keeps the last game's text, and the thumbnail is hidden.
    EXPECT_EQ(form.lblMoves.Caption(), before.label);
    EXPECT_EQ(form.cmdHint.Caption(), kShowThumbnail.toStdString());
    const std::vector<int> cells =
        PiecesShown(platform::WidgetOf(form)->grab().toImage(), c.picture(), c.tolerance);
    EXPECT_TRUE(IsShuffledBoard(cells)) << ::testing::PrintToString(cells);
    EXPECT_EQ(QDir(PictureFolder()).entryList(QDir::Files),
              c.made ? QStringList{c.made} : QStringList{});
    EXPECT_EQ(platform::DecodedBmps() - decoded, c.decoded);
}

INSTANTIATE_TEST_SUITE_P(Drop, DropStartsTest, ::testing::ValuesIn(kStarted),
                         [](const auto& info) { return info.param.name; });

TEST_F(DropTest, AFileWhoseNameIsNoUtf8IsFoundByItsBytes) {
    // "café.bmp" in Latin-1: the é is the single byte 0xE9, which is no UTF-8.
    const QByteArray folder = QFile::encodeName(FilePath(""));
    std::filesystem::copy_file(Path("board.bmp"), folder.toStdString() + "/caf\xe9.bmp");
    auto* data = new QMimeData;
    data->setUrls(
        {QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(folder, "/") + "/caf%E9.bmp")});

    EXPECT_EQ(Drop(data), std::make_pair(true, true));

    ASSERT_FALSE(platform::HasEnded());
    const std::vector<int> cells =
        PiecesShown(platform::WidgetOf(form)->grab().toImage(), NinePiecePicture());
    EXPECT_TRUE(IsShuffledBoard(cells)) << ::testing::PrintToString(cells);
}

TEST_F(DropTest, AFileThatIsNoPictureIsSaidAndTheGameGoesOn) {
    WriteFile(FilePath("notes.txt"), "no picture\n");
    PlayABit();
    const GameSeen before = Seen();
    SeenBox box;
    AnswerMessageBox(&box);

    EXPECT_EQ(Drop(Files({FilePath("notes.txt")})), std::make_pair(true, true));

    EXPECT_EQ(box.text, "Not a picture: notes.txt");
    EXPECT_EQ(box.title, "Plaquor");
    EXPECT_FALSE(platform::HasEnded());
    EXPECT_TRUE(Seen() == before);
    EXPECT_FALSE(QFileInfo::exists(PictureFolder()));
}

// A name as long as a file's name may be: no box grows wider than the screen for it, and the
// box keeps the start of the name and its extension.
TEST_F(DropTest, ALongNameIsShortenedInTheMiddleToFitTheScreen) {
    const QString name = QString(246, 'n') + ".txt";
    WriteFile(FilePath(name), "no picture\n");
    QString text;
    int width = 0;
    AcceptMessageBox([&](QMessageBox* box) {
        text = box->text();
        width = box->frameGeometry().width();
    });

    Drop(Files({FilePath(name)}));

    const int room = QGuiApplication::primaryScreen()->availableGeometry().width();
    EXPECT_GT(width, 0);
    EXPECT_LE(width, room);
    EXPECT_TRUE(text.startsWith("Not a picture: nnnn")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("nnn.txt")) << text.toStdString();
    EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
    EXPECT_FALSE(platform::HasEnded());
}

struct Refused {
    const char* name;
    std::function<QMimeData*(const QString& board)> data;
};

const std::vector<Refused> kRefused = {
    {.name = "Text",
     .data =
         [](const QString& board) {
             auto* data = new QMimeData;
             data->setText(board);
             return data;
         }},
    {.name = "RemotePicture",
     .data =
         [](const QString&) {
             auto* data = new QMimeData;
             data->setUrls({QUrl("https://example.org/board.bmp")});
             return data;
         }},
    {.name = "FileOnAnotherHost",
     .data =
         [](const QString& board) {
             auto* data = new QMimeData;
             QUrl url = QUrl::fromLocalFile(board);
             url.setHost("elsewhere");
             data->setUrls({url});
             return data;
         }},
    {.name = "NulInTheName",
     .data =
         [](const QString& board) {
             auto* data = new QMimeData;
             data->setUrls({QUrl::fromEncoded(QUrl::fromLocalFile(board).toEncoded() + "%00.txt")});
             return data;
         }},
    // Read from the working folder, which holds board.bmp, were it taken.
    {.name = "RelativeFileUri",
     .data =
         [](const QString&) {
             auto* data = new QMimeData;
             data->setUrls({QUrl("file:board.bmp")});
             return data;
         }},
};

// This machine's own name, as the system gives it.
QString HostName() {
    char name[256] = {};
    EXPECT_EQ(gethostname(name, sizeof name - 1), 0);
    return QString::fromLocal8Bit(name);
}

struct Local {
    const char* name;
    std::function<QString()> host;
};

const std::vector<Local> kLocal = {
    {.name = "Localhost", .host = [] { return QString("localhost"); }},
    {.name = "LocalhostInCapitals", .host = [] { return QString("LOCALHOST"); }},
    {.name = "ThisMachine", .host = HostName},
};

class DropLocalHostTest : public DropTest, public ::testing::WithParamInterface<Local> {};

TEST_P(DropLocalHostTest, IsAFileOfThisMachine) {
    auto* data = new QMimeData;
    QUrl url = QUrl::fromLocalFile(FilePath("board.bmp"));
    url.setHost(GetParam().host());
    ASSERT_FALSE(url.host().isEmpty());
    data->setUrls({url});

    EXPECT_EQ(Drop(data), std::make_pair(true, true));

    ASSERT_FALSE(platform::HasEnded());
    const std::vector<int> cells =
        PiecesShown(platform::WidgetOf(form)->grab().toImage(), NinePiecePicture());
    EXPECT_TRUE(IsShuffledBoard(cells)) << ::testing::PrintToString(cells);
}

INSTANTIATE_TEST_SUITE_P(Drop, DropLocalHostTest, ::testing::ValuesIn(kLocal),
                         [](const auto& info) { return info.param.name; });

class DropRefusedTest : public DropTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(DropRefusedTest, IsRefusedAndTheGameGoesOn) {
    const GameSeen before = Seen();
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));

    EXPECT_EQ(Drop(GetParam().data(FilePath("board.bmp"))), std::make_pair(false, false));

    QDir::setCurrent(working);
    EXPECT_TRUE(Seen() == before);
}

INSTANTIATE_TEST_SUITE_P(Drop, DropRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return info.param.name; });

struct Vanishing {
    const char* name;
    const char* file;
    std::uint32_t events;
    std::function<QImage()> picture;
    int tolerance;
};

const std::vector<Vanishing> kVanishing = {
    {.name = "BoardPictureRemovedOnceOpened",
     .file = "board.bmp",
     .events = IN_OPEN,
     .picture = NinePiecePicture,
     .tolerance = 3},
    {.name = "BoardPictureRemovedOnceClosed",
     .file = "board.bmp",
     .events = IN_CLOSE_NOWRITE,
     .picture = NinePiecePicture,
     .tolerance = 3},
    {.name = "PhotoRemovedOnceOpened",
     .file = "holiday.jpg",
     .events = IN_OPEN,
     .picture = [] { return Blocks(); },
     .tolerance = 12},
    {.name = "PhotoRemovedOnceClosed",
     .file = "holiday.jpg",
     .events = IN_CLOSE_NOWRITE,
     .picture = [] { return Blocks(); },
     .tolerance = 12},
};

class DropVanishingTest : public DropTest, public ::testing::WithParamInterface<Vanishing> {};

// The picture is read as it was when it was opened, once: its removal right after the open,
// or after a first look, does not reach the game.
TEST_P(DropVanishingTest, IsPlayedAsItWasOpened) {
    WriteJpeg(FilePath("holiday.jpg"), GridPhoto({1024, 768}));
    PlayABit();
    const GameSeen before = Seen();
    const RemovedOn remover(FilePath(GetParam().file), GetParam().events);

    EXPECT_EQ(Drop(Files({FilePath(GetParam().file)})), std::make_pair(true, true));

    ASSERT_FALSE(platform::HasEnded());
    // The remover has seen the game open the file, and removes it.
    EXPECT_TRUE(remover.Removed());
    EXPECT_FALSE(QFileInfo::exists(FilePath(GetParam().file)));
    EXPECT_NE(PictureBitmap, before.bitmap);
    EXPECT_EQ(MoveCount, 0);
    const std::vector<int> cells = PiecesShown(platform::WidgetOf(form)->grab().toImage(),
                                               GetParam().picture(), GetParam().tolerance);
    EXPECT_TRUE(IsShuffledBoard(cells)) << ::testing::PrintToString(cells);
}

INSTANTIATE_TEST_SUITE_P(Drop, DropVanishingTest, ::testing::ValuesIn(kVanishing),
                         [](const auto& info) { return info.param.name; });

// While a thread swaps a board picture, a text and nothing at all at one name, every drop of
// that name starts a game on the board picture or says "Not a picture", and the game goes on.
TEST_F(DropTest, AFileSwappedInALoopIsPlayedOrSaidNeverFatal) {
    WriteFile(FilePath("notes.txt"), "no picture\n");
    const std::string board = Path("board.bmp");
    const std::string notes = Path("notes.txt");
    const std::string swapped = Path("swapped.bmp");
    const std::string next = Path("next");
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        for (int n = 0; !stop; ++n) {
            if (n % 3 == 2) {
                unlink(swapped.c_str());
                continue;
            }
            unlink(next.c_str());
            if (link(n % 3 == 0 ? board.c_str() : notes.c_str(), next.c_str()) == 0)
                rename(next.c_str(), swapped.c_str());
        }
    });
    int said = 0;
    const StandingAnswer boxes([&said](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            EXPECT_EQ(box->text(), "Not a picture: swapped.bmp");
            ++said;
            box->accept();
        }
    });
    int started = 0;
    for (int drop = 0; drop < 40 && !platform::HasEnded(); ++drop) {
        const std::int32_t bitmap = PictureBitmap;
        const int saidBefore = said;
        Drop(Files({FilePath("swapped.bmp")}));
        for (int i = 0; i < 200 && said == saidBefore && PictureBitmap == bitmap; ++i)
            QTest::qWait(5);
        started += PictureBitmap != bitmap;
    }
    stop = true;
    swapper.join();

    ASSERT_FALSE(platform::HasEnded());
    EXPECT_EQ(started + said, 40);
    EXPECT_GT(started, 0);
    EXPECT_GT(said, 0);
    const std::vector<int> cells =
        PiecesShown(platform::WidgetOf(form)->grab().toImage(), NinePiecePicture());
    EXPECT_TRUE(IsShuffledBoard(cells)) << ::testing::PrintToString(cells);
}

TEST_F(DropTest, APictureDroppedWhileTheInputBoxIsOpenIsRefused) {
    const GameSeen before = Seen();
    std::pair<bool, bool> taken{true, true};
    AnswerInputBox([&](platform::InputDialog* dialog) {
        taken = Drop(Files({FilePath("board.bmp")}));
        dialog->reject();
    });
    QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);
    QCoreApplication::processEvents();

    EXPECT_EQ(taken, std::make_pair(false, false));
    EXPECT_TRUE(Seen() == before);
}

} // namespace
