#include "app/frmMain.h"
#include "highscore/highscore.h"
#include "platform/qtaccess.h"
#include "platform/toolkit.h"
#include "support/testkit.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QWidget>
#include <grp.h>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// What lies where hscore.txt belongs before the program starts.
enum class Place {
    Missing,
    File,
    ReadOnlyFile,
    Directory,
    MissingInUnwritableDir,
};

class HighscoreTest : public AppDirTest {
protected:
    void TearDown() override {
        // Lets the temporary directory be removed whoever the process now runs as.
        chmod(dir_.path().toLocal8Bit().constData(), 0700);
        frmMain = nullptr;
    }

    QString ScorePath() const { return FilePath("hscore.txt"); }

    std::optional<QByteArray> ScoreBytes() const {
        QFile file(ScorePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    void WriteScoreFile(const QByteArray& bytes) const { WriteFile(ScorePath(), bytes); }

    // Lays out the application directory, then makes sure the current user really meets the
    // permissions it was given: root ignores them, so a root process becomes nobody.
    void Prepare(Place place, const QByteArray& bytes) {
        WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture());
        const QByteArray dir = dir_.path().toLocal8Bit();
        const QByteArray score = ScorePath().toLocal8Bit();
        switch (place) {
        case Place::Missing:
            return;
        case Place::File:
            return WriteScoreFile(bytes);
        case Place::Directory:
            ASSERT_TRUE(QDir(dir_.path()).mkdir("hscore.txt"));
            return;
        case Place::ReadOnlyFile:
            ASSERT_NO_FATAL_FAILURE(WriteScoreFile(bytes));
            ASSERT_EQ(chmod(score.constData(), 0444), 0);
            break;
        case Place::MissingInUnwritableDir:
            ASSERT_EQ(chmod(dir.constData(), 0555), 0);
            break;
        }
        ASSERT_NO_FATAL_FAILURE(RunAsPlayer());
        if (place == Place::ReadOnlyFile) {
            ASSERT_EQ(access(score.constData(), R_OK), 0);
            ASSERT_NE(access(score.constData(), W_OK), 0);
        } else {
            ASSERT_EQ(access(dir.constData(), R_OK | X_OK), 0);
            ASSERT_NE(access(dir.constData(), W_OK), 0);
        }
    }

    void RunAsPlayer() const {
        if (geteuid() != 0)
            return;
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        const auto give = [nobody](const QString& path) {
            ASSERT_EQ(chown(path.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0)
                << path.toStdString();
        };
        ASSERT_NO_FATAL_FAILURE(give(dir_.path()));
        QDirIterator files(dir_.path(), QDir::AllEntries | QDir::NoDotAndDotDot);
        while (files.hasNext())
            ASSERT_NO_FATAL_FAILURE(give(files.next()));
        ASSERT_EQ(setgroups(0, nullptr), 0);
        ASSERT_EQ(setgid(nobody->pw_gid), 0);
        ASSERT_EQ(setuid(nobody->pw_uid), 0);
        ASSERT_NE(geteuid(), 0u);
        ASSERT_NE(getuid(), 0u);
    }
};

struct StartCase {
    const char* name;
    Place place;
    QByteArray bytes;
    // The value the start-up reads and the label it shows, or none when the start-up ends
    // the program.
    std::optional<std::int32_t> value;
    const char* label;
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class HighscoreStartTest : public HighscoreTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(HighscoreStartTest, StartUpShowsTheStoredBest) {
    const StartCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Prepare(c.place, c.bytes));
    const std::optional<QByteArray> before = ScoreBytes();
    FrmMain form;
    frmMain = &form;
    ShowCounter counter;
    platform::WidgetOf(form)->installEventFilter(&counter);
    SeenBox report;
    if (!c.value)
        AnswerMessageBox(&report);

    Start(form);

    if (!c.value) {
        EXPECT_TRUE(HasEnded());
        EXPECT_NE(ExitStatus(), 0);
        EXPECT_FALSE(report.text.isEmpty());
        EXPECT_EQ(counter.shows, 0);
        EXPECT_EQ(ScoreBytes(), before);
        return;
    }
    ASSERT_FALSE(HasEnded());
    EXPECT_EQ(form.lblMoves.Caption(), c.label);
    EXPECT_EQ(GetHighscore(), *c.value);
    // Reading writes nothing: a missing file is left empty, any other exactly as it was.
    EXPECT_EQ(ScoreBytes(), before.value_or(QByteArray()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, HighscoreStartTest,
    ::testing::Values(StartCase{.name = "Missing",
                                .place = Place::Missing,
                                .bytes = {},
                                .value = 0,
                                .label = "# moves: 0\r\nHighscore: 0"},
                      StartCase{.name = "Empty",
                                .place = Place::File,
                                .bytes = {},
                                .value = 0,
                                .label = "# moves: 0\r\nHighscore: 0"},
                      StartCase{.name = "FourBytes",
                                .place = Place::File,
                                .bytes = QByteArray("\x07\x00\x00\x00", 4),
                                .value = 7,
                                .label = "# moves: 0\r\nHighscore: 7"},
                      StartCase{.name = "LongerFile",
                                .place = Place::File,
                                .bytes = QByteArray("\x05\x01\x00\x00\xaa\xbb\xcc", 7),
                                .value = 261,
                                .label = "# moves: 0\r\nHighscore: 261"},
                      StartCase{.name = "AllOnes",
                                .place = Place::File,
                                .bytes = QByteArray("\xff\xff\xff\xff", 4),
                                .value = -1,
                                .label = "# moves: 0\r\nHighscore: -1"},
                      StartCase{.name = "OneByte",
                                .place = Place::File,
                                .bytes = QByteArray("\x2a", 1),
                                .value = 0x2a,
                                .label = "# moves: 0\r\nHighscore: 42"},
                      StartCase{.name = "TwoBytes",
                                .place = Place::File,
                                .bytes = QByteArray("\x34\x12", 2),
                                .value = 0x1234,
                                .label = "# moves: 0\r\nHighscore: 4660"},
                      StartCase{.name = "ThreeBytes",
                                .place = Place::File,
                                .bytes = QByteArray("\x56\x34\xf2", 3),
                                .value = 0xf23456,
                                .label = "# moves: 0\r\nHighscore: 15873110"},
                      StartCase{.name = "ReadOnly",
                                .place = Place::ReadOnlyFile,
                                .bytes = QByteArray("\x09\x00\x00\x00", 4),
                                .value = 9,
                                .label = "# moves: 0\r\nHighscore: 9"},
                      StartCase{.name = "Directory",
                                .place = Place::Directory,
                                .bytes = {},
                                .value = std::nullopt,
                                .label = nullptr},
                      StartCase{.name = "MissingInUnwritableDir",
                                .place = Place::MissingInUnwritableDir,
                                .bytes = {},
                                .value = std::nullopt,
                                .label = nullptr}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(HighscoreTest, AFifoInPlaceOfTheFileEndsTheProgramInsteadOfBlockingIt) {
    WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture());
    ASSERT_EQ(mkfifo(ScorePath().toLocal8Bit().constData(), 0600), 0);
    FrmMain form;
    frmMain = &form;
    SeenBox report;
    AnswerMessageBox(&report);

    Start(form);

    EXPECT_TRUE(HasEnded());
    EXPECT_NE(ExitStatus(), 0);
    EXPECT_TRUE(report.text.contains("not a regular file")) << report.text.toStdString();
    EXPECT_TRUE(QFileInfo(ScorePath()).exists());
    EXPECT_FALSE(QFileInfo(ScorePath()).isFile());
}

TEST_F(HighscoreTest, SaveWritesTheFirstFourBytesAndResetsTheLabel) {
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
    FrmMain form;
    frmMain = &form;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ScorePath());
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(WriteScoreFile(*c.before));
        }
        form.lblMoves.SetCaption("# moves: 12\r\nHighscore: 99");

        SaveHighscore(c.score);

        EXPECT_EQ(ScoreBytes(), c.after);
        EXPECT_EQ(form.lblMoves.Caption(), c.label);
        EXPECT_EQ(GetHighscore(), c.score);
    }
}

TEST_F(HighscoreTest, SaveToAReadOnlyFileEndsTheProgram) {
    const QByteArray stored("\x09\x00\x00\x00", 4);
    ASSERT_NO_FATAL_FAILURE(Prepare(Place::ReadOnlyFile, stored));
    FrmMain form;
    frmMain = &form;
    Start(form);
    ASSERT_FALSE(HasEnded());
    SeenBox report;
    AnswerMessageBox(&report);

    Dispatch([] { SaveHighscore(3); });

    EXPECT_TRUE(HasEnded());
    EXPECT_NE(ExitStatus(), 0);
    EXPECT_FALSE(report.text.isEmpty());
    EXPECT_EQ(ScoreBytes(), stored);
}

} // namespace
