// `make screenshot`'s tool, run as the Makefile runs it: beside the game's picture and the
// player's hscore.txt, which no picture it draws may change.
#include "support/testkit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using ::PrintTo;

struct ScreenshotCase {
    const char* name;
    // Follows the output name on the tool's command line, so {"--won"} gives "shot.png --won" and
    // an empty list gives "shot.png" alone.
    QStringList args;
    // Chooses only which board is expected; the tool learns of it through args, so the two must
    // agree.
    bool won;
};

// A best of 7 and a tail that the game never writes.
const QByteArray kBest = QByteArray::fromHex("07000000") + "a player's own tail";

class ScreenshotTest : public AppDirTest, public ::testing::WithParamInterface<ScreenshotCase> {};

TEST_P(ScreenshotTest, DrawsTheWindowAndLeavesThePlayersBestAsItWas) {
    // The tool runs from a copy in the test's own folder, so that the picture and score file
    // written below lie beside it.
    const QString tool = FilePath("screenshot");
    ASSERT_TRUE(QFile::copy(PLAQUOR_SCREENSHOT, tool));
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::ExeOwner));
    WriteBmp(FilePath("puzzle.bmp"), NinePiecePicture());
    WriteFile(FilePath("hscore.txt"), kBest);
    // The tool's temporary files, apart from Qt's runtime folder.
    const QTemporaryDir temporary;
    // Without a runtime folder of its own, Qt may make one under TMPDIR, and the check that the
    // temporary folder is empty would fail.
    const QTemporaryDir runtime;
    ASSERT_TRUE(temporary.isValid() && runtime.isValid());

    QProcess run;
    run.setWorkingDirectory(dir_.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", temporary.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    run.setProcessEnvironment(env);
    run.start(tool, QStringList{"shot.png"} + GetParam().args);
    ASSERT_TRUE(run.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    // Compared byte for byte: writing back the same best of 7 without the tail would still fail.
    EXPECT_EQ(ReadFile(FilePath("hscore.txt")), kBest);
    EXPECT_TRUE(
        QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "the tool left files in the temporary folder";
    const QImage shot(FilePath("shot.png"));
    ASSERT_FALSE(shot.isNull());
    const std::vector<int> cells = PiecesShown(shot, NinePiecePicture());
    // A won board shows all nine pieces in order, the last one included, with no gap.
    if (GetParam().won)
        EXPECT_EQ(cells, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    else
        EXPECT_TRUE(IsShuffledBoard(cells)) << ::testing::PrintToString(cells);
}

INSTANTIATE_TEST_SUITE_P(Pictures, ScreenshotTest,
                         ::testing::Values(ScreenshotCase{"Playing", {}, false},
                                           ScreenshotCase{"Won", {"--won"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
