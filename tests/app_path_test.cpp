// A program in a folder whose name is not valid UTF-8 uses its own files there.
#include "app/game.h"
#include "picture/picture.h"
#include "platform/environment.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "probe/run_probe.h"
#include "support/game_window.h"
#include "support/testkit.h"

#include <QTest>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// "café app" in Latin-1: the é is the single byte 0xE9, which is no UTF-8.
const std::string kFolderName = "caf\xe9 app";

// On POSIX native() gives the name's bytes as they are on disk, with no conversion that could
// alter 0xE9. The set makes the comparison independent of the order in which the directory is
// listed.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().native());
    return names;
}

TEST(AppPathTest, AProgramInANonUtf8FolderUsesItsOwnFiles) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const fs::path top = root.path().toStdString();
    const fs::path folder = top / kFolderName;
    fs::create_directory(folder);
    fs::copy_file(PLAQUOR_GAME_PROBE, folder / "plaquor");
    fs::copy_file(PLAQUOR_DEFAULT_PICTURE, folder / "puzzle.bmp");
    // A folder path that came out empty would turn the score file's path into "/hscore.txt". Its
    // presence is noted before the run, so a file that was already there does not fail the test.
    const bool rootHadHighscore = fs::exists("/hscore.txt");

    const ChildRun run = RunChild(folder / "plaquor", {}, top);

    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << "no message box: " << run.out.toStdString();
    // Only hscore.txt is new, so the program wrote its score beside itself. The next check shows
    // that nothing landed in the parent, such as a second folder under a converted name.
    EXPECT_EQ(Names(folder), (std::set<std::string>{"hscore.txt", "plaquor", "puzzle.bmp"}));
    EXPECT_EQ(Names(top), std::set<std::string>{kFolderName});
    EXPECT_EQ(fs::exists("/hscore.txt"), rootHadHighscore);
}

TEST(AppPathTest, AProgramThatCannotFindItsFolderReportsItAndEnds) {
    // Making a mount namespace takes privileges, so the test is skipped for other users instead of
    // failing.
    if (geteuid() != 0 || !fs::exists("/usr/bin/unshare"))
        GTEST_SKIP() << "hiding /proc from the program needs root and unshare";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer itself cannot run without /proc";
#endif
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const fs::path folder = root.path().toStdString();
    fs::copy_file(PLAQUOR_GAME_PROBE, folder / "plaquor");
    fs::copy_file(PLAQUOR_DEFAULT_PICTURE, folder / "puzzle.bmp");
    const bool rootHadHighscore = fs::exists("/hscore.txt");

    // An empty /proc, in a mount namespace of the child's own.
    const ChildRun run = RunChild("/usr/bin/unshare",
                                  {"--mount", "--fork", "sh", "-c",
                                   "mount -t tmpfs none /proc && exec \"$0\"", folder / "plaquor"},
                                  folder);

    // The path reaches sh as $0 and is never parsed as shell text. exec then puts the program in
    // the shell's place, and unshare passes its child's status on, so this is the program's own
    // exit status. The message check below tells it from a failed mount.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith("Run-time error: the program's own folder cannot be found"))
        << run.out.toStdString();
    EXPECT_EQ(Names(folder), (std::set<std::string>{"plaquor", "puzzle.bmp"}));
    EXPECT_EQ(fs::exists("/hscore.txt"), rootHadHighscore);
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the test that needs the game window
// gets a fixture with its own name.
class NonUtf8FolderTest : public GameWindowTest {};

TEST_F(NonUtf8FolderTest, TheDefaultPathKeepsTheFolderBytes) {
    const std::string folder = Path("") + "/" + kFolderName;
    fs::create_directory(folder);
    fs::copy_file(PLAQUOR_DEFAULT_PICTURE, folder + "/puzzle.bmp");
    // The folder is set before Start, so the first picture is already loaded from there.
    platform::SetAppPath(folder);
    platform::Start(form);
    ASSERT_FALSE(platform::HasEnded());
    // The handle is kept so that the check at the end can tell a newly loaded picture from the one
    // loaded at the start.
    const std::int32_t firstPicture = PictureBitmap;

    // OK on the input box takes its default; the test support fails any message box after it
    // with its text.
    AnswerInputBox([](platform::InputDialog* input) { input->accept(); });
    // The click opens the modal input box and returns once it is answered, so the answer must be
    // in place beforehand.
    QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);

    EXPECT_FALSE(platform::HasEnded());
    EXPECT_GT(PictureDC, 0);
    EXPECT_NE(PictureBitmap, firstPicture);
}

} // namespace
