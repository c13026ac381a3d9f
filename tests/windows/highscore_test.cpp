// Where the Windows program keeps the best: beside the program when it can be kept there, else
// in %LOCALAPPDATA%\Plaquor\hscore.txt; four bytes, read as the Linux build reads them.
#include "highscore/highscore.h"
#include "platform/binaryfile.h"
#include "platform/environment.h"
#include "wintest.h"

#include <shlobj.h>

using namespace wintest;

namespace {

// The player's own file, as the system names its folder.
std::string OwnFile() {
    wchar_t* local = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local), S_OK);
    const std::string path = platform::win32::Utf8(local) + "\\Plaquor\\hscore.txt";
    // The system allocated this text, and it may be freed only after the path has been copied from
    // it.
    CoTaskMemFree(local);
    return path;
}

class HighscoreTest : public ::testing::Test {
protected:
    // Each test starts with a new program folder, no remembered file and no file of the player's
    // own. program_ is a member, so it exists before this body runs.
    HighscoreTest() {
        platform::SetAppPath(program_.path());
        ForgetHighscoreFile();
        DeleteFileW(platform::win32::Wide(OwnFile()).c_str());
    }
    ~HighscoreTest() override {
        ForgetHighscoreFile();
        DeleteFileW(platform::win32::Wide(OwnFile()).c_str());
    }
    const TempFolder program_;
};

TEST_F(HighscoreTest, TheBestBesideTheProgramIsItsFourBytes) {
    // The lowest byte comes first: 0x39 + 5 * 256 = 57 + 1280 = 1337. The fifth byte is not read
    // as part of the number.
    WriteFileBytes(program_ / "hscore.txt", {0x39, 0x05, 0x00, 0x00, 'x'});
    EXPECT_EQ(GetHighscore(), 1337);
    ForgetHighscoreFile();
    // Missing bytes count as zero: 0x10 + 1 * 256 = 272.
    WriteFileBytes(program_ / "hscore.txt", {0x10, 0x01});
    EXPECT_EQ(GetHighscore(), 272);
    EXPECT_FALSE(Exists(OwnFile()));
}

TEST_F(HighscoreTest, AMissingBestIsMadeBesideTheProgram) {
    EXPECT_EQ(GetHighscore(), 0);
    // The file is created empty, and an empty file reads as 0.
    EXPECT_EQ(FileBytes(program_ / "hscore.txt"), Bytes{});
    EXPECT_FALSE(Exists(OwnFile()));
}

TEST_F(HighscoreTest, WhereNoneCanBeKeptBesideTheProgramThePlayersOwnIsUsed) {
    // A folder that already has the file's name keeps the file from being made there.
    ASSERT_TRUE(CreateDirectoryW(platform::win32::Wide(program_ / "hscore.txt").c_str(), nullptr));
    EXPECT_EQ(GetHighscore(), 0);
    EXPECT_EQ(FileBytes(OwnFile()), Bytes{});
    ForgetHighscoreFile();
    WriteFileBytes(OwnFile(), {0x07, 0x00, 0x00, 0x00});
    EXPECT_EQ(GetHighscore(), 7);
}

TEST_F(HighscoreTest, AWinsLockKeepsOtherGamesOutUntilItIsLetGo) {
    EXPECT_EQ(GetHighscore(), 0);
    LockHighscore();
    EXPECT_FALSE(platform::FileLock(program_ / "hscore.txt", 50).Held());
    // The game that holds the lock can still read the best.
    EXPECT_EQ(GetHighscore(), 0);
    UnlockHighscore();
    EXPECT_TRUE(platform::FileLock(program_ / "hscore.txt", 50).Held());
}

} // namespace
