#include "highscore/highscore.h"

#include "app/frmMain.h"
#include "platform/binaryfile.h"
#include "platform/dialogs.h"
#include "platform/environment.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using platform::BinaryFile;
using platform::FileProbe;

// The file chosen for this run; empty when there is no place for a best.
std::optional<std::string> chosenFile;
// Held from LockHighscore to UnlockHighscore.
std::optional<platform::FileLock> updateLock;

// A copy of a shared best keeps its four bytes and at most this much of what follows them, so
// that a huge shared file costs every player neither room nor time.
constexpr std::uint64_t kCopiedTail = 64 * 1024;
// How long a win waits for another game's update of the best.
constexpr int kLockWaitMs = 1000;

// A folder under /usr belongs to the system's packages, whose manager keeps the list of what is
// there; nothing of a player's, root included, is written into it.
bool IsSystemFolder(const std::string& folder) {
    return folder.starts_with("/usr/");
}

// Beside the program whenever the player can keep the best there; otherwise in the player's
// own file, which starts as a copy of a readable one beside the program.
std::string ChooseHighscoreFile() {
    const std::string beside = platform::AppPath() + "/hscore.txt";
    const FileProbe there = platform::ProbeFile(beside);
    if (!IsSystemFolder(platform::AppPath()) &&
        (there.kind == FileProbe::ReadWrite ||
         (there.kind == FileProbe::Missing && platform::CanCreateIn(platform::AppPath()))))
        return beside;
    const std::string own = platform::StatePath() + "/hscore.txt";
    FileProbe mine{FileProbe::Unusable, {}};
    try {
        platform::MakePrivateFolder(platform::StatePath());
        mine = platform::ProbeFile(own);
    } catch (const platform::FileError& error) {
        mine.reason = error.what();
    }
    // A folder the player cannot write, such as one made by root, could never get the file.
    if (mine.kind == FileProbe::Missing && !platform::CanCreateIn(platform::StatePath()))
        mine = {FileProbe::Unusable, "the folder " + platform::StatePath() + " cannot be written"};
    if (mine.kind == FileProbe::Unusable) {
        std::fprintf(stderr, "%s: %s; no best score is kept\n", own.c_str(), mine.reason.c_str());
        return {};
    }
    platform::RemoveCutShortCopies(own);
    if (mine.kind == FileProbe::Missing && there.kind == FileProbe::ReadOnly) {
        try {
            platform::CopyToNewFile(beside, own, 4 + kCopiedTail);
        } catch (const platform::FileError& error) {
            std::fprintf(stderr, "%s; the best score starts afresh\n", error.what());
        }
    }
    return own;
}

// Chosen once, at the first use: the start-up's reading.
const std::string& HighscorePath() {
    if (!chosenFile)
        chosenFile = ChooseHighscoreFile();
    return *chosenFile;
}

void WriteHighscore(const std::int32_t& score) {
    if (HighscorePath().empty())
        return;
    const auto value = static_cast<std::uint32_t>(score);
    const std::array<std::uint8_t, 4> bytes{
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    BinaryFile file;
    file.Open(HighscorePath(), BinaryFile::Access::ReadWrite);
    file.Write(bytes);
    file.Close();
}

} // namespace

std::int32_t GetHighscore() {
    if (HighscorePath().empty())
        return 0;
    try {
        BinaryFile file;
        try {
            file.Open(HighscorePath(), BinaryFile::Access::ReadWrite);
        } catch (const platform::FileError&) {
            // A file that cannot be written still holds the best score.
            file.Open(HighscorePath(), BinaryFile::Access::ReadOnly);
        }
        // A short file reads as the bytes it has; the missing high bytes stay zero.
        std::array<std::uint8_t, 4> bytes{};
        file.Read(bytes);
        file.Close();
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) |
                                         static_cast<std::uint32_t>(bytes[1]) << 8 |
                                         static_cast<std::uint32_t>(bytes[2]) << 16 |
                                         static_cast<std::uint32_t>(bytes[3]) << 24);
    } catch (const platform::FileError&) {
        // Reset the file. The label shows the 0 just written instead of reading it back, so a
        // file whose reads always fail cannot lead here again.
        WriteHighscore(0);
        frmMain->lblMoves.SetCaption(MovesLabelText(0, 0));
        return 0;
    }
}

void SaveHighscore(const std::int32_t& score) {
    try {
        WriteHighscore(score);
    } catch (const platform::FileError& error) {
        // The game goes on, and the file keeps the bytes it had. Another game's win need not
        // wait for the player to read why.
        UnlockHighscore();
        platform::MsgBox(std::string("The best score could not be saved: ") + error.what(),
                         platform::kMbOk, "Plaquor");
    }
    frmMain->lblMoves.SetCaption(MovesLabelText(0, GetHighscore()));
}

void LockHighscore() {
    updateLock.reset();
    if (HighscorePath().empty())
        return;
    updateLock.emplace(HighscorePath(), kLockWaitMs);
    if (!updateLock->Held())
        std::fprintf(stderr, "%s: %s; the best score is updated without the lock\n",
                     HighscorePath().c_str(), updateLock->Reason().c_str());
}

void UnlockHighscore() {
    updateLock.reset();
}

void ForgetHighscoreFile() {
    updateLock.reset();
    chosenFile.reset();
}
