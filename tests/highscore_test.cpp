/*
 * Checks how the game finds, reads and stores its best score in hscore.txt, by starting a real
 * game window and winning with one click. The base fixture points HOME at a temporary folder and
 * lets a test run as root go on as nobody, so that file permissions count. The table-driven tests
 * lay out files, start the game, win, and then compare the file's bytes, the label and what went
 * to standard error. Order matters throughout: what root must own is made before the change of
 * user, and root is taken back before folders are removed or file systems unmounted.
 */
#include "app/frmMain.h"
#include "app/game.h"
#include "highscore/highscore.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"
#include "support/board_support.h"
#include "support/game_window.h"
#include "support/testkit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

using ::PrintTo;

// The bytes that follow the four of the best. The length is given by hand: four letters, 0xff and
// a newline make six. Since 0xff is not valid UTF-8, a store that passed the file through text
// would change it, and a store that cut the file after the best would lose it.
const QByteArray kTail("tail\xff\n", 6);
// What a file elsewhere holds that a link beside the program points to.
const QByteArray kElsewhere("root:x:0:0:root:/root:/bin/bash\n");
// The total of every win below: lower than any best the tables store.
constexpr std::int32_t kTotal = 5;

// The bytes of a regular file at the path, links not followed, up to its first MiB; none for
// anything else.
std::optional<QByteArray> RegularBytes(const QString& path) {
    // The lstat comes before the open for two reasons: a link is judged as a link and not as its
    // target, and a fifo is turned away without being opened, which would wait for a writer.
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The cap keeps the 1 GiB file of one place case out of memory. What lies past the first
    // 1048576 bytes goes unseen here, so that case compares the length separately with LengthAt.
    return file.read(1 << 20);
}

// The length of what stands at the path, links not followed.
off_t LengthAt(const QString& path) {
    struct stat info {};
    // The -1 tells a missing file from an empty one, whose length is 0.
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_size : -1;
}

// The names in a folder that a cut-short copy's temporary files have: the file's name,
// ".part-" and six letters or digits.
std::vector<std::string> PartsIn(const QString& folder) {
    // Anchored at both ends with exactly six characters, so hscore.txt.part-a1B2c3 matches, while
    // a1B2c (five), a1B2c3d (seven) and a1B2.3 (a dot) do not.
    static const QRegularExpression part("^hscore\\.txt\\.part-[A-Za-z0-9]{6}$");
    std::vector<std::string> parts;
    // Sorting by name makes the result comparable with a fixed list: a capital X comes before a
    // small a, so part-XXXXXX stands ahead of part-a1B2c3. A folder that does not exist gives an
    // empty list.
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name)) {
        if (part.match(name).hasMatch())
            parts.push_back(name.toStdString());
    }
    return parts;
}

// The mode of what stands at the path, links not followed; 0 when nothing does.
mode_t ModeAt(const QString& path) {
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}
// Keeps just the type bits, so that permissions do not matter: a file of mode 0100444 gives
// S_IFREG. As ModeAt gives 0 for a missing path, a result of 0 means that nothing stands there,
// not even a dangling link.
mode_t KindAt(const QString& path) {
    return ModeAt(path) & S_IFMT;
}

// Gives each test a player with an empty home, and the tools to start the game, win it and look at
// the result. The temporary folders are members, so they outlast TearDown, which has to be back at
// root before they are removed.
class HighscoreTest : public GameWindowTest {
protected:
    // The old values are saved in the initialiser list, before the body replaces them. The body
    // may use the temporary folders because members are constructed before it runs.
    HighscoreTest() : home_(qgetenv("HOME")), stateHome_(qgetenv("XDG_STATE_HOME")) {
        qputenv("HOME", QFile::encodeName(playerHome_.path()));
        // Without this variable the player's own place follows from HOME, which is what OwnFolder
        // assumes. A value from the tester's own session would send the best out of the temporary
        // folders.
        qunsetenv("XDG_STATE_HOME");
        // The player gets into these whoever it is; what it may write is set by each test.
        for (const QTemporaryDir* dir : {&playerHome_, &elsewhere_, &state_})
            chmod(QFile::encodeName(dir->path()).constData(), 0777);
        WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture());
    }
    ~HighscoreTest() override {
        qputenv("HOME", home_);
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. The test for null keeps the two apart, so that an unset
        // variable does not come back as an empty one.
        if (stateHome_.isNull())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", stateHome_);
    }
    // Runs before the destructors, so root's rights are back by the time the temporary folders are
    // deleted. A derived fixture that overrides this must still call it, as HighscoreRefusalTest
    // does.
    void TearDown() override { BackFromPlayer(); }

    QString ScorePath() const { return FilePath("hscore.txt"); }
    // The player's own place while XDG_STATE_HOME is unset or not usable. Tests that expect the
    // best beside the program check that nothing stands here.
    QString OwnFolder() const { return playerHome_.filePath(".local/state/plaquor"); }
    QString Elsewhere(const QString& name) const { return elsewhere_.filePath(name); }

    // The mode governs adding and removing names in the program's folder, not writing to a file
    // already there: with 0555 the player can still overwrite an hscore.txt of mode 0666. Called
    // before BecomePlayer, since only the owner or root may change the mode.
    void SetFolderMode(mode_t mode) const {
        ASSERT_EQ(chmod(QFile::encodeName(dir_.path()).constData(), mode), 0);
    }

    // Root may write anything, so a test run as root goes on as nobody; it turns back into
    // root at the end of the test, so that the files can be removed.
    void BecomePlayer() {
        // A run that is not root already meets the permissions as they are and goes on unchanged;
        // player_ stays false, so BackFromPlayer has nothing to undo.
        if (geteuid() != 0)
            return;
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        // With a size of 0, getgroups only reports how many groups there are. The second call
        // fills the list, which BackFromPlayer needs to put the groups back.
        groups_.resize(static_cast<std::size_t>(getgroups(0, nullptr)));
        ASSERT_EQ(getgroups(static_cast<int>(groups_.size()), groups_.data()),
                  static_cast<int>(groups_.size()));
        // The order is forced: groups first, then the group id, and the user id last, because
        // after seteuid the process no longer has the right to change the other two. Root's
        // supplementary groups have to go as well, or they could still open files to the player.
        // Only the effective ids change, which leaves the way back to root.
        ASSERT_EQ(setgroups(0, nullptr), 0);
        ASSERT_EQ(setegid(nobody->pw_gid), 0);
        ASSERT_EQ(seteuid(nobody->pw_uid), 0);
        player_ = true;
    }
    void BackFromPlayer() {
        // Makes the call harmless in a test that never changed user, and also when it is repeated.
        if (!player_)
            return;
        // The reverse of BecomePlayer: the user id comes first, since the group id and the groups
        // can be set again only with root's rights.
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
        EXPECT_EQ(setgroups(groups_.size(), groups_.data()), 0);
        player_ = false;
    }

    // Starts the game, with what it writes to standard error in errors.
    void StartUp() {
        // The filter goes in before Start, so that the window's first show is counted;
        // ExpectRunning relies on a count of exactly 1.
        WidgetOf(form)->installEventFilter(&shows);
        Capture([this] { Start(form); });
    }
    // Runs run, with what the game writes to standard error meanwhile added to errors.
    void Capture(const std::function<void()>& run) {
        int ends[2];
        // Nothing reads the pipe while run is at work. Without O_NONBLOCK, output that fills the
        // pipe would block the game for good; with it, the write fails instead. It also keeps the
        // read loop from hanging if some other process still holds the writing end.
        ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
        const int saved = dup(STDERR_FILENO);
        dup2(ends[1], STDERR_FILENO);
        // Standard error is now this process's one descriptor for the writing end, so that
        // restoring it below closes the pipe for writing.
        close(ends[1]);
        run();
        // Has to come before the reading: it puts the real standard error back and closes the
        // writing end, after which read returns the buffered bytes and then 0, which ends the
        // loop.
        dup2(saved, STDERR_FILENO);
        close(saved);
        char buffer[4096];
        // Appends and does not clear, so a second Capture in the same test adds to what StartUp
        // caught. The loop ends at 0, the end of the pipe, as well as at -1.
        for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
            errors.append(buffer, got);
        close(ends[0]);
    }
    // Presses the piece that completes the picture with a total of kTotal and closes the
    // congratulation; a message box after it is answered into after.
    void Win(SeenBox* after = nullptr) {
        const Cell cell = OneSlideFromHome();
        // The click below counts as one more move: 4 set here plus 1 makes 5, the total that
        // labels show as "# moves: 5".
        MoveCount = kTotal - 1;
        // The answer is arranged before the click, because the box opens while the click is being
        // handled and has to be closed from within. The answer to a second box is arranged from
        // inside the first one's, so that it cannot be used up by the congratulation. With after
        // null, no second box is expected.
        AcceptMessageBox([after](QMessageBox*) {
            if (after)
                AnswerMessageBox(after);
        });
        // Aims at the middle of the cell: for column 2 that is two whole cells and half a cell
        // from the left edge.
        QTest::mouseClick(WidgetOf(form), Qt::LeftButton, {},
                          QPoint(cell.column * kCell + kCell / 2, cell.row * kCell + kCell / 2));
    }
    // Wins the game; inside sees the box that follows the win's while it is open.
    void Win(const std::function<void(QMessageBox*)>& inside) {
        const Cell cell = OneSlideFromHome();
        MoveCount = kTotal - 1;
        // Nested like the other overload, but inside is handed the open box itself, so a test can
        // look at files and locks while the game waits for the player. A plain Win() picks the
        // other overload, since this one has no default argument.
        AcceptMessageBox([inside](QMessageBox*) { AcceptMessageBox(inside); });
        QTest::mouseClick(WidgetOf(form), Qt::LeftButton, {},
                          QPoint(cell.column * kCell + kCell / 2, cell.row * kCell + kCell / 2));
    }
    // The game is on: not ended, and its window shown once.
    void ExpectRunning() const {
        EXPECT_FALSE(HasEnded());
        // Exactly one show: a window that was never shown and one shown again, as after a restart,
        // both fail.
        EXPECT_EQ(shows.shows, 1);
        EXPECT_TRUE(WidgetOf(form)->isVisible());
    }

    // Counts the window's shows from StartUp on.
    ShowCounter shows;
    // What the game wrote to standard error in StartUp and in each Capture since, in order.
    QByteArray errors;
    // In turn: the player's HOME, the folder that links beside the program point into, and the
    // folder that an absolute XDG_STATE_HOME names.
    QTemporaryDir playerHome_, elsewhere_, state_;

private:
    QByteArray home_, stateHome_;
    std::vector<gid_t> groups_;
    // True while the effective ids are those of nobody; set once the whole change has succeeded.
    bool player_ = false;
};

// Reading. Each file is the player's own to read and write, so it stays where it is.

struct ReadCase {
    const char* name;
    std::optional<QByteArray> bytes; // none: no file
    const char* label;
};

// Takes one ReadCase at a time. Start-up alone is under test here: no game is won and
// SaveHighscore is not called.
class HighscoreReadTest : public HighscoreTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(HighscoreReadTest, StartUpShowsTheStoredBestAndWritesNothing) {
    const ReadCase& c = GetParam();
    // No value means that no file is made, while an empty array makes a file of length 0; the
    // cases Missing and Empty differ in just this.
    if (c.bytes)
        WriteFile(ScorePath(), *c.bytes);

    StartUp();

    ASSERT_NO_FATAL_FAILURE(ExpectRunning());
    EXPECT_EQ(form.lblMoves.Caption(), c.label);
    // An optional without a value does not equal an empty array. So for the case Missing this asks
    // for an empty regular file after start-up: hscore.txt has then been made, but no best written
    // into it. In the other cases the bytes must be the ones put there.
    EXPECT_EQ(RegularBytes(ScorePath()), c.bytes.value_or(QByteArray()));
    // With a usable file beside the program, not even the player's own folder may be made.
    EXPECT_EQ(KindAt(OwnFolder()), 0u);
}

// The best is a signed number of 32 bits, low byte first, and bytes a short file lacks count as
// zero. So 34 12 reads as 0x1234, or 4660, and 56 34 f2 as 0x00f23456, or 15873110, without the
// high bit of f2 making it negative. Four ff bytes give -1. Bytes after the fourth are ignored: 05
// 01 00 00 aa bb cc is 5 + 256, or 261.
INSTANTIATE_TEST_SUITE_P(
    Files, HighscoreReadTest,
    ::testing::Values(
        ReadCase{.name = "Missing", .bytes = std::nullopt, .label = "# moves: 0\r\nHighscore: 0"},
        ReadCase{.name = "Empty", .bytes = QByteArray(), .label = "# moves: 0\r\nHighscore: 0"},
        ReadCase{.name = "FourBytes",
                 .bytes = QByteArray("\x07\x00\x00\x00", 4),
                 .label = "# moves: 0\r\nHighscore: 7"},
        ReadCase{.name = "LongerFile",
                 .bytes = QByteArray("\x05\x01\x00\x00\xaa\xbb\xcc", 7),
                 .label = "# moves: 0\r\nHighscore: 261"},
        ReadCase{.name = "AllOnes",
                 .bytes = QByteArray("\xff\xff\xff\xff", 4),
                 .label = "# moves: 0\r\nHighscore: -1"},
        ReadCase{.name = "AllFourBytesDiffer",
                 .bytes = QByteArray("\x78\x56\x34\x12", 4),
                 .label = "# moves: 0\r\nHighscore: 305419896"},
        ReadCase{.name = "OneByte",
                 .bytes = QByteArray("\x2a", 1),
                 .label = "# moves: 0\r\nHighscore: 42"},
        ReadCase{.name = "TwoBytes",
                 .bytes = QByteArray("\x34\x12", 2),
                 .label = "# moves: 0\r\nHighscore: 4660"},
        ReadCase{.name = "ThreeBytes",
                 .bytes = QByteArray("\x56\x34\xf2", 3),
                 .label = "# moves: 0\r\nHighscore: 15873110"}),
    [](const auto& info) { return info.param.name; });

// Calls the store directly, without starting or winning a game. It is expected to write the score
// it is given even when the file's best is lower: in the case "short", 23 replaces 1. Whether a
// score deserves to be stored is therefore not decided in SaveHighscore.
TEST_F(HighscoreTest, SaveWritesTheFirstFourBytesAndResetsTheLabel) {
    // In after, the first four bytes are the score, low byte first, and the rest is what before
    // held from its fifth byte on. 23 is 0x17, so 63 00 00 00 01 02 03 becomes 17 00 00 00 01 02
    // 03; -2 becomes fe ff ff ff. A file shorter than four bytes grows to four.
    const struct {
        const char* name;
        std::optional<QByteArray> before;
        std::int32_t score;
        QByteArray after;
        const char* label;
    } cases[] = {
        {.name = "short",
         .before = QByteArray("\x01", 1),
         .score = 23,
         .after = QByteArray("\x17\x00\x00\x00", 4),
         .label = "# moves: 0\r\nHighscore: 23"},
        {.name = "longer",
         .before = QByteArray("\x63\x00\x00\x00\x01\x02\x03", 7),
         .score = 23,
         .after = QByteArray("\x17\x00\x00\x00\x01\x02\x03", 7),
         .label = "# moves: 0\r\nHighscore: 23"},
        {.name = "all four bytes differ",
         .before = QByteArray("\x05\x00\x00\x00\x01", 5),
         .score = 0x12345678,
         .after = QByteArray("\x78\x56\x34\x12\x01", 5),
         .label = "# moves: 0\r\nHighscore: 305419896"},
        {.name = "negative",
         .before = QByteArray("\x05\x00\x00\x00", 4),
         .score = -2,
         .after = QByteArray("\xfe\xff\xff\xff", 4),
         .label = "# moves: 0\r\nHighscore: -2"},
        {.name = "missing",
         .before = std::nullopt,
         .score = 23,
         .after = QByteArray("\x17\x00\x00\x00", 4),
         .label = "# moves: 0\r\nHighscore: 23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so the file of the case before has to go; otherwise "missing"
        // would start with a file.
        QFile::remove(ScorePath());
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(WriteFile(ScorePath(), *c.before));
        }
        // Neither number here is one a case expects, so a label that SaveHighscore left alone
        // could not pass. The 12 also shows that the moves go back to 0.
        form.lblMoves.SetCaption("# moves: 12\r\nHighscore: 99");

        SaveHighscore(c.score);

        EXPECT_EQ(ReadFile(ScorePath()), c.after);
        EXPECT_EQ(form.lblMoves.Caption(), c.label);
        // Reads the best back through the store, which checks the sign and the byte order a second
        // time, in the other direction.
        EXPECT_EQ(GetHighscore(), c.score);
    }
}

// Where the best lives, for what stands at hscore.txt beside the program and in the player's
// own place, and for the player's state folder.

enum class Stands {
    Nothing,
    File,
    ReadOnlyFile,
    LinkToFile,
    DanglingLink,
    Fifo,
    ReadOnlyFifo,
    Folder,
    // A link to a device that accepts any write and then reads back as empty: a best stored there
    // would seem saved and be lost.
    DevNull
};
// What XDG_STATE_HOME holds at start-up. Absolute moves the player's own place to state_; Relative
// is expected to have the same effect as Unset.
enum class StateHome { Unset, Absolute, Relative };
// The player's own folder as the test leaves it: not made (unless a file is put in it), made
// by root and not writable by the player, or a regular file.
enum class StateFolder { None, RootOwned, File };

// One layout of files and what the game must make of it. Members with a default are named in the
// table only where a case needs them. Designated initialisers must follow the order of
// declaration, so moving a member here means reordering the table too.
struct PlaceCase {
    const char* name;
    Stands beside;
    bool folderWritable;   // the program's folder, for the player
    QByteArray bytes = {}; // of a file beside the program
    Stands own = Stands::Nothing;
    QByteArray ownBytes = {}; // of a file in the player's own place
    StateHome stateHome = StateHome::Unset;
    StateFolder stateFolder = StateFolder::None;
    off_t besideLength = 0; // a file beside the program is made this long, the rest a hole
    // The player's folder holds what copies cut short leave; copyUnderWay: while another game
    // copies into the folder.
    bool leftovers = false;
    bool copyUnderWay = false;
    std::int32_t shown; // the best at start-up
    // The bytes of a regular file after the win, beside the program and in the player's own
    // place; none where no regular file stands.
    std::optional<QByteArray> besideAfter;
    std::optional<QByteArray> ownAfter;
    bool kept = true; // false: there is no place for a best
};

class HighscorePlaceTest : public HighscoreTest, public ::testing::WithParamInterface<PlaceCase> {
protected:
    QString OwnPlace() const {
        // Looks at the case and not at the environment, so it can be used before XDG_STATE_HOME is
        // set. An absolute state folder gets "plaquor" directly beneath it; the other two values
        // fall through to the place under HOME.
        switch (GetParam().stateHome) {
        case StateHome::Absolute:
            return state_.filePath("plaquor");
        case StateHome::Relative:
        case StateHome::Unset:
            break;
        }
        return OwnFolder();
    }

    void Put(Stands what, const QString& path, const QByteArray& bytes, off_t length = 0) const {
        const QByteArray name = QFile::encodeName(path);
        switch (what) {
        case Stands::Nothing:
            return;
        case Stands::File:
            ASSERT_NO_FATAL_FAILURE(WriteFile(path, bytes));
            // The chmod makes the mode exact: the umask would otherwise take away the others'
            // right to write, and a file made by root would be closed to nobody.
            ASSERT_EQ(chmod(name.constData(), 0666), 0);
            return;
        case Stands::ReadOnlyFile:
            ASSERT_NO_FATAL_FAILURE(WriteFile(path, bytes));
            // Lengthens the file with a hole, so 1 GiB takes hardly any disk space and reads as
            // zeros. It comes before the chmod to 0444, after which a run that is not root could
            // no longer change the length.
            if (length) {
                ASSERT_EQ(truncate(name.constData(), length), 0);
            }
            ASSERT_EQ(chmod(name.constData(), 0444), 0);
            return;
        case Stands::LinkToFile:
            ASSERT_EQ(symlink(QFile::encodeName(Elsewhere("target")).constData(), name.constData()),
                      0);
            return;
        case Stands::DanglingLink:
            // Nothing ever makes the target. Opening such a link with leave to create a file would
            // put one there, which the test's check of "missing" would reveal.
            ASSERT_EQ(
                symlink(QFile::encodeName(Elsewhere("missing")).constData(), name.constData()), 0);
            return;
        // Open to the player whatever the umask, so that only their kind keeps them unused.
        case Stands::Fifo:
            ASSERT_EQ(mkfifo(name.constData(), 0666), 0);
            ASSERT_EQ(chmod(name.constData(), 0666), 0);
            return;
        // Opened for reading only, which would wait for a writer.
        case Stands::ReadOnlyFifo:
            ASSERT_EQ(mkfifo(name.constData(), 0444), 0);
            return;
        case Stands::Folder:
            ASSERT_EQ(mkdir(name.constData(), 0777), 0);
            ASSERT_EQ(chmod(name.constData(), 0777), 0);
            return;
        case Stands::DevNull:
            ASSERT_EQ(symlink("/dev/null", name.constData()), 0);
            return;
        }
    }
};

// Goes through two runs in one process: the first starts, shows the best and wins; the second has
// only to find what the first stored. Between them the files on both places are compared with the
// case, including those that must not have changed.
TEST_P(HighscorePlaceTest, TheGameStartsAndAWinStoresTheBestInTheRightFile) {
    const PlaceCase& c = GetParam();
    // A file a link points to, writable by the player, so that a write through the link would
    // land in it.
    ASSERT_NO_FATAL_FAILURE(WriteFile(Elsewhere("target"), kElsewhere));
    ASSERT_EQ(chmod(QFile::encodeName(Elsewhere("target")).constData(), 0666), 0);
    // The file goes in before the folder's mode is set, because a run that is not root could not
    // add a name to a folder of mode 0555.
    ASSERT_NO_FATAL_FAILURE(Put(c.beside, ScorePath(), c.bytes, c.besideLength));
    ASSERT_NO_FATAL_FAILURE(SetFolderMode(c.folderWritable ? 0777 : 0555));
    // Made ahead of BecomePlayer, so in a run as root the folder belongs to root, and 0755 leaves
    // nobody free to look into it but not to add a file.
    if (c.stateFolder == StateFolder::RootOwned) {
        ASSERT_TRUE(QDir().mkpath(OwnPlace()));
        ASSERT_EQ(chmod(QFile::encodeName(OwnPlace()).constData(), 0755), 0);
    }
    if (c.stateFolder == StateFolder::File) {
        // Only the parent is made as a folder; a regular file then takes the name the game needs
        // for its own folder, so that folder cannot be made.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(OwnPlace()).path()));
        ASSERT_NO_FATAL_FAILURE(WriteFile(OwnPlace(), "not a folder"));
    }
    // The dividing line of the set-up: what is made above belongs to the user who started the
    // test, and what is made below belongs to the player.
    ASSERT_NO_FATAL_FAILURE(BecomePlayer());
    if (c.stateHome == StateHome::Absolute)
        qputenv("XDG_STATE_HOME", QFile::encodeName(state_.path()));
    if (c.stateHome == StateHome::Relative)
        qputenv("XDG_STATE_HOME", "state");
    const QString own = OwnPlace() + "/hscore.txt";
    // Leftovers need the folder even when no own file is wanted; Put then returns without doing
    // anything. The folder is made by the player, with the mode the game itself is expected to
    // give it.
    if (c.own != Stands::Nothing || c.leftovers) {
        ASSERT_TRUE(QDir().mkpath(OwnPlace()));
        ASSERT_EQ(chmod(QFile::encodeName(OwnPlace()).constData(), 0700), 0);
        ASSERT_NO_FATAL_FAILURE(Put(c.own, own, c.ownBytes));
    }
    // Two starts killed while copying, and names that only look like theirs.
    const std::vector<std::string> cutShort{"hscore.txt.part-XXXXXX", "hscore.txt.part-a1B2c3"};
    const QStringList lookAlikes{"hscore.txt.part-a1B2c", "hscore.txt.part-a1B2c3d",
                                 "hscore.txt.part-a1B2.3", "best.part-a1B2c3"};
    if (c.leftovers) {
        // Each leftover holds a best of 1, which no case expects, so a leftover taken for the real
        // file would show in the label.
        for (const std::string& name : cutShort) {
            ASSERT_NO_FATAL_FAILURE(
                WriteFile(OwnPlace() + "/" + QString::fromStdString(name), LittleEndian(1)));
        }
        for (const QString& name : lookAlikes)
            ASSERT_NO_FATAL_FAILURE(WriteFile(OwnPlace() + "/" + name, LittleEndian(1)));
    }
    int copying = -1;
    if (c.copyUnderWay) {
        // Plays the part of another game that is copying: it holds a shared lock on the folder
        // itself. A flock belongs to the open file description, so it stands in the way of an
        // exclusive lock even when that is asked for from the same process.
        copying = open(QFile::encodeName(OwnPlace()).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(copying, 0);
        ASSERT_EQ(flock(copying, LOCK_SH), 0);
    }
    // Noted before the start, to show later that a link, fifo or folder is still the same kind of
    // thing, or that nothing has appeared where nothing stood.
    const mode_t besideKind = KindAt(ScorePath());
    const mode_t ownKind = KindAt(own);

    StartUp();

    // Closing releases the lock. It has to last until start-up is over, since that is when
    // leftovers would be removed.
    if (copying >= 0)
        close(copying);
    ASSERT_NO_FATAL_FAILURE(ExpectRunning());
    EXPECT_EQ(form.lblMoves.Caption(), "# moves: 0\r\nHighscore: " + std::to_string(c.shown));
    // One line names the player's file when there is no place for a best, and none otherwise.
    EXPECT_EQ(errors.count(QFile::encodeName(own)), c.kept ? 0 : 1) << errors.toStdString();
    // Together with the line above, this limits what may be said: with no place for a best, the
    // one mention of hscore.txt is the player's own, so a further complaint about the file beside
    // the program would make the count 2.
    EXPECT_EQ(errors.count("hscore.txt"), c.kept ? 0 : 1) << errors.toStdString();
    // A copy's temporary file goes, and so do those of copies cut short, unless a copy is
    // under way; nothing else is taken.
    EXPECT_EQ(PartsIn(OwnPlace()), c.copyUnderWay ? cutShort : std::vector<std::string>());
    for (const QString& name : lookAlikes) {
        if (c.leftovers) {
            EXPECT_EQ(KindAt(OwnPlace() + "/" + name), S_IFREG) << name.toStdString();
        }
    }
    if (!c.kept) {
        // With no place for a best, the best is 0, and reading it changes nothing.
        form.lblMoves.SetCaption("# moves: 3\r\nHighscore: 0");
        EXPECT_EQ(GetHighscore(), 0);
        EXPECT_EQ(form.lblMoves.Caption(), "# moves: 3\r\nHighscore: 0");
    }

    // No answer is arranged for a second box, since a win without a place for the best is expected
    // to pass without a message.
    Win();

    ExpectRunning();
    // A best of 0 counts as none, so a total of 5 replaces it just as it replaces 99. With no
    // place to keep it, the label stays at 0 even after the win.
    EXPECT_EQ(form.lblMoves.Caption(),
              "# moves: 5\r\nHighscore: " + std::to_string(c.kept ? kTotal : 0));
    EXPECT_EQ(RegularBytes(ScorePath()), c.besideAfter);
    EXPECT_EQ(RegularBytes(own), c.ownAfter);
    // RegularBytes sees just the first MiB, so the length shows whether the rest of the shared
    // file was left alone.
    if (c.besideLength) {
        EXPECT_EQ(LengthAt(ScorePath()), c.besideLength);
    }
    // No value in besideAfter can mean nothing, a link, a fifo or a folder; the kind noted before
    // the start tells which of them must still be there.
    if (!c.besideAfter) {
        EXPECT_EQ(KindAt(ScorePath()), besideKind);
    }
    if (!c.ownAfter) {
        EXPECT_EQ(KindAt(own), ownKind);
    }
    // A link's target is never read as a best and never written; a dangling link gets none.
    EXPECT_EQ(ReadFile(Elsewhere("target")), kElsewhere);
    EXPECT_EQ(KindAt(Elsewhere("missing")), 0u);
    // The player's folder is made only when the best lives there, private to the player.
    if (c.ownAfter && c.own == Stands::Nothing) {
        EXPECT_EQ(ModeAt(OwnPlace()) & 07777, 0700u);
    }
    // Two cases in which the game has no business under HOME: the best does not live in the
    // player's place, or XDG_STATE_HOME names another one. Cases where the test itself made
    // folders there are left out by the conditions on own and stateFolder.
    if ((!c.ownAfter && c.own == Stands::Nothing && c.stateFolder == StateFolder::None) ||
        c.stateHome == StateHome::Absolute) {
        EXPECT_EQ(KindAt(playerHome_.filePath(".local")), 0u);
    }

    // The next run finds the best where this one left it.
    CleanUp();
    // The second window runs in the same process, so the choice of file has to be dropped first;
    // otherwise it would not be shown that a new start arrives at the same place.
    ForgetHighscoreFile();
    FrmMain next;
    Start(next);
    EXPECT_FALSE(HasEnded());
    EXPECT_EQ(next.lblMoves.Caption(),
              "# moves: 0\r\nHighscore: " + std::to_string(c.kept ? kTotal : 0));
}

// Ten bytes: 63 00 00 00 for 99, then the six of kTail. It stands below kTail because objects of
// one source file are initialised in order of definition.
const QByteArray kBest = LittleEndian(99) + kTail;
const QByteArray kStored = LittleEndian(kTotal);
// A shared file of 1 GiB, nearly all of it a hole: the first MiB of it, and what a copy keeps,
// its best and 64 KiB after it.
constexpr off_t kHuge = off_t{1} << 30;
// What RegularBytes returns for the huge file: the ten bytes of kBest and 1048566 zeros, 1 MiB in
// all.
const QByteArray kHugeStart = kBest + QByteArray((1 << 20) - kBest.size(), '\0');
// Four bytes of best and 65536 after them: six of kTail and 65530 zeros from the hole, 65540 in
// all. The best is already the 5 of the win, as the copy is compared after it.
const QByteArray kHugeKept = kStored + kTail + QByteArray(65536 - kTail.size(), '\0');

// The cases follow one order of choice: a writable regular file beside the program, else the
// player's own place, else none. In ReadOnlyFileIsCopied the start copies 99 and its tail to the
// own place, and the win then writes 5 over the first four bytes there, while the shared file
// keeps 99. An own file that already exists goes before the shared one, so 7 is shown and not 99.
// When the own place is unusable, the shared best is not shown either: the fifo case has 99 beside
// the program and shows 0.
INSTANTIATE_TEST_SUITE_P(Places, HighscorePlaceTest,
                         ::testing::Values(PlaceCase{.name = "NothingInAWritableFolder",
                                                     .beside = Stands::Nothing,
                                                     .folderWritable = true,
                                                     .shown = 0,
                                                     .besideAfter = kStored,
                                                     .ownAfter = std::nullopt},
                                           PlaceCase{.name = "NothingInAReadOnlyFolder",
                                                     .beside = Stands::Nothing,
                                                     .folderWritable = false,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = kStored},
                                           PlaceCase{.name = "WritableFile",
                                                     .beside = Stands::File,
                                                     .folderWritable = true,
                                                     .bytes = kBest,
                                                     .shown = 99,
                                                     .besideAfter = kStored + kTail,
                                                     .ownAfter = std::nullopt},
                                           PlaceCase{.name = "WritableFileInAReadOnlyFolder",
                                                     .beside = Stands::File,
                                                     .folderWritable = false,
                                                     .bytes = kBest,
                                                     .shown = 99,
                                                     .besideAfter = kStored + kTail,
                                                     .ownAfter = std::nullopt},
                                           PlaceCase{.name = "ReadOnlyFileIsCopied",
                                                     .beside = Stands::ReadOnlyFile,
                                                     .folderWritable = true,
                                                     .bytes = kBest,
                                                     .shown = 99,
                                                     .besideAfter = kBest,
                                                     .ownAfter = kStored + kTail},
                                           PlaceCase{.name = "ReadOnlyFileBesideAnOwnFile",
                                                     .beside = Stands::ReadOnlyFile,
                                                     .folderWritable = false,
                                                     .bytes = kBest,
                                                     .own = Stands::File,
                                                     .ownBytes = LittleEndian(7) + "mine",
                                                     .shown = 7,
                                                     .besideAfter = kBest,
                                                     .ownAfter = kStored + "mine"},
                                           PlaceCase{.name = "LinkToAFile",
                                                     .beside = Stands::LinkToFile,
                                                     .folderWritable = true,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = kStored},
                                           PlaceCase{.name = "DanglingLink",
                                                     .beside = Stands::DanglingLink,
                                                     .folderWritable = true,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = kStored},
                                           PlaceCase{.name = "Fifo",
                                                     .beside = Stands::Fifo,
                                                     .folderWritable = true,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = kStored},
                                           PlaceCase{.name = "ReadOnlyFifo",
                                                     .beside = Stands::ReadOnlyFifo,
                                                     .folderWritable = true,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = kStored},
                                           PlaceCase{.name = "Folder",
                                                     .beside = Stands::Folder,
                                                     .folderWritable = true,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = kStored},
                                           PlaceCase{.name = "LinkToDevNull",
                                                     .beside = Stands::DevNull,
                                                     .folderWritable = true,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = kStored},
                                           PlaceCase{.name = "StateHomeIsHonoured",
                                                     .beside = Stands::Nothing,
                                                     .folderWritable = false,
                                                     .stateHome = StateHome::Absolute,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = kStored},
                                           PlaceCase{.name = "RelativeStateHomeIsIgnored",
                                                     .beside = Stands::Nothing,
                                                     .folderWritable = false,
                                                     .stateHome = StateHome::Relative,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = kStored},
                                           PlaceCase{.name = "NoPlaceWhenTheOwnFileIsALink",
                                                     .beside = Stands::Nothing,
                                                     .folderWritable = false,
                                                     .own = Stands::LinkToFile,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = std::nullopt,
                                                     .kept = false},
                                           PlaceCase{.name = "NoPlaceWhenTheOwnFileIsAFifo",
                                                     .beside = Stands::ReadOnlyFile,
                                                     .folderWritable = false,
                                                     .bytes = kBest,
                                                     .own = Stands::Fifo,
                                                     .shown = 0,
                                                     .besideAfter = kBest,
                                                     .ownAfter = std::nullopt,
                                                     .kept = false},
                                           PlaceCase{.name = "NoPlaceWhenTheOwnFileIsAFolder",
                                                     .beside = Stands::Nothing,
                                                     .folderWritable = false,
                                                     .own = Stands::Folder,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = std::nullopt,
                                                     .kept = false},
                                           PlaceCase{.name = "NoPlaceInARootOwnedStateFolder",
                                                     .beside = Stands::Nothing,
                                                     .folderWritable = false,
                                                     .stateFolder = StateFolder::RootOwned,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = std::nullopt,
                                                     .kept = false},
                                           PlaceCase{.name = "NoPlaceInARootOwnedFolderNorACopy",
                                                     .beside = Stands::ReadOnlyFile,
                                                     .folderWritable = false,
                                                     .bytes = kBest,
                                                     .stateFolder = StateFolder::RootOwned,
                                                     .shown = 0,
                                                     .besideAfter = kBest,
                                                     .ownAfter = std::nullopt,
                                                     .kept = false},
                                           PlaceCase{.name = "NoPlaceWhenTheStateFolderIsAFile",
                                                     .beside = Stands::Nothing,
                                                     .folderWritable = false,
                                                     .stateFolder = StateFolder::File,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = std::nullopt,
                                                     .kept = false},
                                           PlaceCase{.name = "HugeSharedFileIsCopiedInPart",
                                                     .beside = Stands::ReadOnlyFile,
                                                     .folderWritable = false,
                                                     .bytes = kBest,
                                                     .besideLength = kHuge,
                                                     .shown = 99,
                                                     .besideAfter = kHugeStart,
                                                     .ownAfter = kHugeKept},
                                           PlaceCase{.name = "CutShortCopiesAreRemoved",
                                                     .beside = Stands::ReadOnlyFile,
                                                     .folderWritable = false,
                                                     .bytes = kBest,
                                                     .leftovers = true,
                                                     .shown = 99,
                                                     .besideAfter = kBest,
                                                     .ownAfter = kStored + kTail},
                                           PlaceCase{.name = "CutShortCopiesStayDuringACopy",
                                                     .beside = Stands::Nothing,
                                                     .folderWritable = false,
                                                     .leftovers = true,
                                                     .copyUnderWay = true,
                                                     .shown = 0,
                                                     .besideAfter = std::nullopt,
                                                     .ownAfter = kStored}),
                         [](const auto& info) { return info.param.name; });

// Games won at nearly the same moment.

// On a disk that takes 100 ms for each read and write of the best's file, the better game wins
// first and the other 50 ms later, so that the other decides on a best that is about to change
// and writes last: the better best stays.
TEST_F(HighscoreTest, TwoGamesWonTogetherKeepTheBetterBest) {
    // Both totals, 23 and 30, beat the stored 99, so a game that decided on this first best alone
    // would store its own.
    ASSERT_NO_FATAL_FAILURE(WriteFile(ScorePath(), kBest));
    QProcess better, other;
    // Real processes, because the store's state and its locks are then as separate as for two
    // players. They share the program's folder and differ only in the total.
    for (QProcess* game : {&better, &other}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PLAQUOR_APP_DIR", dir_.path());
        environment.insert("PLAQUOR_TOTAL", game == &better ? "23" : "30");
        environment.insert("PLAQUOR_STORAGE_DELAY_MS", "100");
        environment.insert("LD_PRELOAD", PLAQUOR_STORAGE_DELAY);
        // AddressSanitizer's runtime would refuse to come after the preloaded library.
        environment.insert("ASAN_OPTIONS",
                           environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        game->setProcessEnvironment(environment);
        // Standard error goes straight to the test's own, so that what is read from the games
        // below is their standard output alone.
        game->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        game->start(PLAQUOR_WIN_PROBE, {});
    }
    // Both games must have started before either may win; otherwise the time a start takes would
    // swallow the 50 ms between them. The wait ends with a failure if a game exits or says nothing
    // for 20 seconds.
    for (QProcess* game : {&better, &other}) {
        QByteArray said;
        while (!said.contains("ready\n") && game->waitForReadyRead(20000))
            said += game->readAll();
        ASSERT_TRUE(said.contains("ready\n")) << said.toStdString();
    }

    better.write("\n");
    // QProcess buffers what is written, so without this call the newline might go out only after
    // the pause.
    better.waitForBytesWritten();
    // Half of one delayed access. The first game's read, begun at 0 ms, lasts until 100, so the
    // second starts at 50 with 99 still in the file. If it kept to that, it would store 30 over
    // the 23.
    QTest::qSleep(50);
    other.write("\n");
    other.waitForBytesWritten();

    for (QProcess* game : {&better, &other}) {
        ASSERT_TRUE(game->waitForFinished(20000));
        EXPECT_EQ(game->exitStatus(), QProcess::NormalExit);
        const QByteArray said = game->readAll();
        EXPECT_EQ(game->exitCode(), 0) << said.toStdString();
        // Holds for both games: the one that won with 30 must also show the 23 of the other.
        EXPECT_TRUE(said.contains("Highscore: 23")) << said.toStdString();
    }
    EXPECT_EQ(ReadFile(ScorePath()), LittleEndian(23) + kTail);
}

// Another game's update that does not end within a second is not waited for any longer: the
// win is saved, and one line says so.
TEST_F(HighscoreTest, AWinWaitsASecondForAnotherGameThenSavesWithoutTheLock) {
    ASSERT_NO_FATAL_FAILURE(WriteFile(ScorePath(), kBest));
    StartUp();
    ASSERT_NO_FATAL_FAILURE(ExpectRunning());
    // Opened separately from whatever the game holds, so the two locks conflict although they are
    // in one process. Reading is enough, as flock does not ask for the right to write.
    const int other = open(QFile::encodeName(ScorePath()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // Taken after start-up, so that it is the win and not the start that meets the lock.
    ASSERT_EQ(flock(other, LOCK_EX), 0);

    Capture([this] { Win(); });

    // Kept open until the win is over; closing it sooner would release the lock and let the game
    // have it within its second.
    close(other);
    ExpectRunning();
    EXPECT_EQ(ReadFile(ScorePath()), kStored + kTail);
    EXPECT_EQ(form.lblMoves.Caption(), "# moves: 5\r\nHighscore: 5");
    EXPECT_EQ(errors.count("hscore.txt"), 1) << errors.toStdString();
    // With the count above, this makes the line about the lock the one line that names the file.
    EXPECT_EQ(errors.count(QFile::encodeName(ScorePath()) + ": still locked after 1000 ms"), 1)
        << errors.toStdString();
}

// A best that cannot be written at a win.

enum class Refusal { DiskFull, FileSizeLimit, MadeReadOnly };

// One way for a write to fail after a start that went well. label is what the window shows after
// the win, with its 5 moves; saved is what it shows after a direct SaveHighscore, which sets the
// moves back to 0.
struct RefusalCase {
    const char* name;
    Refusal refusal;
    QByteArray bytes; // of hscore.txt before the win
    const char* reason;
    const char* label; // after the win
    const char* saved; // after a save of a lower score that fails, too
};

// Adds conditions that outlive a test unless undone: a mounted file system and a limit on the
// whole process. The two flags record which of them TearDown has to undo.
class HighscoreRefusalTest : public HighscoreTest,
                             public ::testing::WithParamInterface<RefusalCase> {
protected:
    void TearDown() override {
        // Comes first, because unmounting needs root's rights.
        HighscoreTest::TearDown();
        if (mounted_) {
            // The folder cannot be removed while something is mounted on it. MNT_DETACH takes the
            // file system out of the tree even if a file on it is still open.
            EXPECT_EQ(umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH), 0);
        }
        if (limited_) {
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit_), 0);
            signal(SIGXFSZ, SIG_DFL);
        }
    }

    // The program's folder becomes a small file system of its own.
    void MountSmallFileSystem() {
        // Mounting needs privileges, so this is called before BecomePlayer; where it is refused,
        // the test is skipped and not failed.
        if (mount("plaquor", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                  "size=512k,mode=0777") != 0)
            GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
        mounted_ = true;
        // The mount hides what the folder held, including the picture the constructor wrote, so
        // the picture is written again.
        WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture());
    }
    // Fills the file system up.
    void Fill() const {
        const int filler = open(QFile::encodeName(FilePath("filler")).constData(),
                                O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(filler, 0);
        const std::vector<char> block(4096, 'x');
        // At most 128 blocks of 4096 bytes fit into 512k, so the loop is short. It ends at the
        // first write that fails, and errno is read before close could change it.
        while (write(filler, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(filler);
    }
    // No file of this process may grow from now on.
    void LimitFileSize() {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit_), 0);
        // Going past the limit sends SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write fails with EFBIG instead, the "File too large" the case expects.
        signal(SIGXFSZ, SIG_IGN);
        // Lowers only the soft limit. The hard one stays as it was, so TearDown may raise the soft
        // limit again without privileges.
        const rlimit none{.rlim_cur = 0, .rlim_max = limit_.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        limited_ = true;
    }

private:
    bool mounted_ = false;
    bool limited_ = false;
    rlimit limit_{};
};

// The start comes before the refusal, so that the store settles on the file beside the program
// while it can still be written. With the order reversed, the best could go to the player's own
// place and nothing would fail.
TEST_P(HighscoreRefusalTest, ShowsWhyAndTheGameGoesOnWithTheFileAsItWas) {
    const RefusalCase& c = GetParam();
    if (c.refusal == Refusal::DiskFull) {
        ASSERT_NO_FATAL_FAILURE(MountSmallFileSystem());
        // GTEST_SKIP returns only from the function it stands in, so the test has to ask and
        // return by itself.
        if (IsSkipped())
            return;
    }
    ASSERT_NO_FATAL_FAILURE(SetFolderMode(0777));
    ASSERT_NO_FATAL_FAILURE(BecomePlayer());
    // Written after the change of user, so the player owns the file and can take away its own
    // right to write further down.
    ASSERT_NO_FATAL_FAILURE(WriteFile(ScorePath(), c.bytes));
    StartUp();
    ASSERT_NO_FATAL_FAILURE(ExpectRunning());
    switch (c.refusal) {
    case Refusal::DiskFull:
        ASSERT_NO_FATAL_FAILURE(Fill());
        break;
    case Refusal::FileSizeLimit:
        ASSERT_NO_FATAL_FAILURE(LimitFileSize());
        break;
    case Refusal::MadeReadOnly:
        ASSERT_EQ(chmod(QFile::encodeName(ScorePath()).constData(), 0444), 0);
        break;
    }
    SeenBox failure;
    // Starts at a value that flock does not return for success, so the check for 0 fails if the
    // box never opens.
    int lockWhileShown = -1;

    Win([&](QMessageBox* box) {
        failure = {.text = box->text(), .title = box->windowTitle(), .icon = box->icon()};
        // Another game may take the file's lock while the player reads why.
        const int other = open(QFile::encodeName(ScorePath()).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        // With LOCK_NB a lock still held by the game gives -1 at once. Waiting for it would hang,
        // as the game cannot go on until this box is closed.
        lockWhileShown = flock(other, LOCK_EX | LOCK_NB);
        close(other);
    });

    EXPECT_EQ(failure.title, "Plaquor");
    EXPECT_EQ(failure.text, "The best score could not be saved: " + ScorePath() + ": " + c.reason);
    EXPECT_EQ(lockWhileShown, 0);
    ExpectRunning();
    EXPECT_EQ(form.lblMoves.Caption(), c.label);
    EXPECT_EQ(ReadFile(ScorePath()), c.bytes);
    // A failed write must not move the best to the player's own place.
    EXPECT_EQ(KindAt(OwnFolder()), 0u);

    // The store's own label shows the best the file holds, not the score it could not save.
    SeenBox again;
    AnswerMessageBox(&again);
    // 3 is below every best in the table, yet the same failure is reported and the file keeps its
    // bytes.
    SaveHighscore(3);
    EXPECT_EQ(again.text, failure.text);
    EXPECT_EQ(form.lblMoves.Caption(), c.saved);
    EXPECT_EQ(ReadFile(ScorePath()), c.bytes);
}

// The first two cases start with an empty file, since a full disk or a limit on size stops a file
// from growing; their best stays 0. The third holds 9 and a tail: 5 would beat it, but mode 0444
// turns the write away, so the label goes on showing 9.
INSTANTIATE_TEST_SUITE_P(Refusals, HighscoreRefusalTest,
                         ::testing::Values(RefusalCase{.name = "DiskFull",
                                                       .refusal = Refusal::DiskFull,
                                                       .bytes = {},
                                                       .reason = "No space left on device",
                                                       .label = "# moves: 5\r\nHighscore: 0",
                                                       .saved = "# moves: 0\r\nHighscore: 0"},
                                           RefusalCase{.name = "FileSizeLimit",
                                                       .refusal = Refusal::FileSizeLimit,
                                                       .bytes = {},
                                                       .reason = "File too large",
                                                       .label = "# moves: 5\r\nHighscore: 0",
                                                       .saved = "# moves: 0\r\nHighscore: 0"},
                                           RefusalCase{.name = "MadeReadOnly",
                                                       .refusal = Refusal::MadeReadOnly,
                                                       .bytes = LittleEndian(9) + kTail,
                                                       .reason = "Permission denied",
                                                       .label = "# moves: 5\r\nHighscore: 9",
                                                       .saved = "# moves: 0\r\nHighscore: 9"}),
                         [](const auto& info) { return info.param.name; });

} // namespace
