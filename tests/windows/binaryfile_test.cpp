// The file rules of the Win32 layer on the system itself: no reparse point followed, nothing but
// a regular file on a disk used, any name, the copy of a shared best and the lock of a win.
#include "platform/binaryfile.h"
#include "wintest.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <winioctl.h>

using namespace platform;
using namespace wintest;
using platform::win32::Wide;

namespace {

// Runs the Win32 file layer against real files and compares the outcome with what the folder then
// holds. Nearly every test works in its own TempFolder, sets the scene with WriteFileBytes or a
// Win32 call, acts through the platform functions, and reads back with FileBytes and Names. Tests
// that need a link make one and confirm it with IsReparsePoint, skipping where the system makes
// none. The probe table puts one kind of thing at a time at a single path, so ProbeFile, Open and
// FileLock can be held to the same verdict. These four bytes are the usual content, and finding
// them unchanged shows that nothing was written through.
const Bytes kBest{0x2A, 0x00, 0x00, 0x00};

// The buffer is cut to the count that was read, so a short file gives a shorter result, not one
// padded with zeros: asking for 4 bytes of a 2-byte file returns 2.
Bytes Read(BinaryFile& file, std::size_t most) {
    Bytes bytes(most);
    bytes.resize(file.Read(bytes));
    return bytes;
}

// A junction (a mount point) at link, to the folder target, as mklink /J makes it.
bool MakeJunction(const std::string& link, const std::string& target) {
    // A mount point is set on a directory that already exists, so an empty one is made first. If a
    // later step fails it stays there as a plain folder, which IsReparsePoint tells from a
    // junction.
    if (!CreateDirectoryW(Wide(link).c_str(), nullptr))
        return false;
    // Backup semantics are needed to get a handle to a directory at all, and the reparse flag
    // opens the folder itself, not what it may lead to.
    const HANDLE folder =
        CreateFileW(Wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    // The system resolves the substitute name, which must be an absolute path in the NT form with
    // this prefix; the print name is only for display.
    const std::wstring substitute = L"\\??\\" + Wide(target);
    const std::wstring print = Wide(target);
    // The mount point's buffer: tag, lengths, then the two names, each ending in a nul.
    const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    // Eight bytes of header (tag, data length, reserved), eight for the four offsets and lengths,
    // then the names. For the target C:\t the names take (8 + 1 + 4 + 1) * 2 = 28 bytes and the
    // buffer 44.
    std::vector<std::uint8_t> buffer(8 + 8 + names);
    // Stores the low byte first, as the structure wants it: 0x0124 becomes 0x24, 0x01. The two
    // reserved bytes at 6 are never put and keep the zero the vector gave them.
    auto put16 = [&buffer](std::size_t at, std::size_t value) {
        buffer[at] = std::uint8_t(value);
        buffer[at + 1] = std::uint8_t(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    // The data length leaves out the eight header bytes: 36 for the 44-byte buffer of C:\t. The
    // system refuses a buffer whose length disagrees with it.
    put16(4, 8 + names);
    // Offsets count from the first name at byte 16, and lengths leave out the nul. For C:\t the
    // substitute name has offset 0 and length 16, the print name offset 18 and length 8.
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    // Without an OVERLAPPED the call requires this pointer, even though no output is asked for.
    DWORD returned = 0;
    const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                      DWORD(buffer.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    return made;
}

// The flag lets an account without the symbolic link privilege make one when Developer Mode is on.
// The target need not exist, which the dangling cases rely on.
bool MakeFileLink(const std::string& link, const std::string& target) {
    return CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

// Whether a reparse point stands at the path: Wine 8 says it made a symbolic link and makes
// nothing, and makes no junction.
bool IsReparsePoint(const std::string& path) {
    // The attributes are those of the link itself, so a dangling link is found too.
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a reparse point.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(BinaryFile, ReadWriteMakesAMissingFileEmptyAndKeepsAnExistingOneWhole) {
    const TempFolder folder;
    BinaryFile made;
    made.Open(folder / "hscore.txt", BinaryFile::Access::ReadWrite);
    EXPECT_EQ(made.Size(), 0u);
    made.Close();

    WriteFileBytes(folder / "kept.txt", {1, 2, 3, 4, 5, 6});
    BinaryFile kept;
    kept.Open(folder / "kept.txt", BinaryFile::Access::ReadWrite);
    // Four bytes over a file of six: the size stays 6 and the tail 5, 6 survives, which an open
    // that truncates would lose.
    kept.Write(kBest);
    EXPECT_EQ(kept.Size(), 6u);
    kept.Close();
    EXPECT_EQ(FileBytes(folder / "kept.txt"), (Bytes{0x2A, 0, 0, 0, 5, 6}));
}

TEST(BinaryFile, ReadsUpToTheEndOfAShortFile) {
    const TempFolder folder;
    WriteFileBytes(folder / "short.txt", {7, 8});
    BinaryFile file;
    file.Open(folder / "short.txt", BinaryFile::Access::ReadOnly);
    EXPECT_EQ(Read(file, 4), (Bytes{7, 8}));
}

TEST(BinaryFile, AnyNameIsKeptAsItIsWritten) {
    const TempFolder folder;
    // Beyond the ANSI code page: Greek, CJK and a character outside the BMP.
    const std::string name = "\xCE\xB1\xCE\xB2 \xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\xA7\xA9.txt";
    BinaryFile file;
    file.Open(folder / name, BinaryFile::Access::ReadWrite);
    file.Write(kBest);
    file.Close();
    // Listing the folder shows the name as stored; reopening by the same name would not reveal one
    // that was altered the same way both times.
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{name});
    EXPECT_EQ(FileBytes(folder / name), kBest);
}

TEST(BinaryFile, ALongPathIsUsed) {
    const TempFolder folder;
    std::string deep = folder.path();
    const std::string part(60, 'd');
    for (int n = 0; n < 6; ++n) {
        deep += "\\" + part;
        // The prefix lifts the MAX_PATH limit for this call. Open below gets the plain path, so
        // the layer has to cope with the length by itself.
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Wide(deep)).c_str(), nullptr)) << deep;
    }
    // Six levels add 6 * 61 = 366 characters, and this guards the premise of the test.
    ASSERT_GT(deep.size(), std::size_t{MAX_PATH});
    BinaryFile file;
    file.Open(deep + "\\hscore.txt", BinaryFile::Access::ReadWrite);
    file.Write(kBest);
    file.Close();
    EXPECT_EQ(ProbeFile(deep + "\\hscore.txt").kind, FileProbe::ReadWrite);
}

struct ProbeRow {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Makes what stands at the path; false when the system cannot make it.
    bool (*make)(const TempFolder&, const std::string& at);
    FileProbe::Kind kind;
    // Compared word for word. The text "a symbolic link" also marks the rows that may be skipped,
    // the junction among them.
    const char* reason;
};

const ProbeRow kProbes[] = {
    {"Missing", [](const TempFolder&, const std::string&) { return true; }, FileProbe::Missing, ""},
    {"Regular",
     [](const TempFolder&, const std::string& at) {
         WriteFileBytes(at, kBest);
         return true;
     },
     FileProbe::ReadWrite, ""},
    {"Folder",
     [](const TempFolder&, const std::string& at) {
         return bool(CreateDirectoryW(Wide(at).c_str(), nullptr));
     },
     FileProbe::Unusable, "not a regular file"},
    {"FileSymbolicLink",
     [](const TempFolder& folder, const std::string& at) {
         WriteFileBytes(folder / "elsewhere.txt", kBest);
         return MakeFileLink(at, folder / "elsewhere.txt");
     },
     FileProbe::Unusable, "a symbolic link"},
    {"DanglingSymbolicLink",
     [](const TempFolder& folder, const std::string& at) {
         // The target is never made, so if it appears later, something was created through the
         // link.
         return MakeFileLink(at, folder / "nothing.txt");
     },
     FileProbe::Unusable, "a symbolic link"},
    {"Junction",
     [](const TempFolder& folder, const std::string& at) {
         return CreateDirectoryW(Wide(folder / "target").c_str(), nullptr) &&
                MakeJunction(at, folder / "target");
     },
     FileProbe::Unusable, "a symbolic link"},
};

class Probe : public testing::TestWithParam<ProbeRow> {};

TEST_P(Probe, TellsTheKindFromTheOpenedHandle) {
    const TempFolder folder;
    const std::string at = folder / "hscore.txt";
    const bool made = GetParam().make(folder, at);
    // The std::string makes this a comparison of text, not of pointers. Only link rows may skip; a
    // failure to make any other row fails the test below.
    if (GetParam().reason == std::string("a symbolic link") && !(made && IsReparsePoint(at)))
        GTEST_SKIP() << "this system makes no such reparse point";
    ASSERT_TRUE(made) << "error " << GetLastError();
    const FileProbe probe = ProbeFile(at);
    EXPECT_EQ(probe.kind, GetParam().kind) << probe.reason;
    EXPECT_EQ(probe.reason, GetParam().reason);
    if (probe.kind != FileProbe::Unusable)
        return;
    // Neither opened, nor made or written through.
    BinaryFile file;
    // ReadWrite makes a missing file, so on the dangling link this is the call that could create
    // the target.
    EXPECT_THROW(file.Open(at, BinaryFile::Access::ReadWrite), FileError);
    EXPECT_THROW(file.Open(at, BinaryFile::Access::ReadOnly), FileError);
    EXPECT_FALSE(FileLock(at, 0).Held());
    EXPECT_FALSE(Exists(folder / "nothing.txt"));
    EXPECT_TRUE(Names(folder / "target").empty());
    if (Exists(folder / "elsewhere.txt")) {
        EXPECT_EQ(FileBytes(folder / "elsewhere.txt"), kBest);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Probe, testing::ValuesIn(kProbes),
                         [](const auto& row) { return std::string(row.param.name); });

// NUL opens successfully without any file behind it, so a successful open alone does not prove a
// file on a disk.
TEST(BinaryFile, ADeviceIsNoFile) {
    EXPECT_EQ(ProbeFile("NUL").kind, FileProbe::Unusable);
    EXPECT_EQ(ProbeFile("NUL").reason, "not a regular file");
}

TEST(BinaryFile, CreateNewWritesANewFileOnlyAndRemoveFileTakesIt) {
    const TempFolder folder;
    BinaryFile made;
    made.Open(folder / "holiday.bmp", BinaryFile::Access::CreateNew);
    made.Write(kBest);
    made.Close();
    EXPECT_EQ(FileBytes(folder / "holiday.bmp"), kBest);
    ASSERT_TRUE(CreateDirectoryW(Wide(folder / "folder.bmp").c_str(), nullptr));
    // A folder takes the name as much as a file does, and both must give FileExists.
    for (const char* taken : {"holiday.bmp", "folder.bmp"}) {
        BinaryFile again;
        EXPECT_THROW(again.Open(folder / taken, BinaryFile::Access::CreateNew), FileExists)
            << taken;
    }
    EXPECT_EQ(FileBytes(folder / "holiday.bmp"), kBest);
    EXPECT_TRUE(RemoveFile(folder / "holiday.bmp"));
    EXPECT_FALSE(RemoveFile(folder / "holiday.bmp"));
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"folder.bmp"});
}

TEST(BinaryFile, CreateNewTakesALinkAsANameTaken) {
    const TempFolder folder;
    if (!MakeFileLink(folder / "holiday.bmp", folder / "nothing.bmp") ||
        !IsReparsePoint(folder / "holiday.bmp"))
        GTEST_SKIP() << "this system makes no symbolic link";
    BinaryFile file;
    // The name is taken although the link's target is missing; following the link would create
    // nothing.bmp.
    EXPECT_THROW(file.Open(folder / "holiday.bmp", BinaryFile::Access::CreateNew), FileExists);
    EXPECT_FALSE(Exists(folder / "nothing.bmp"));
}

TEST(CopyToNewFile, CopiesAtMostTheLimitAndLeavesNoTemporaryFile) {
    const TempFolder folder;
    WriteFileBytes(folder / "shared.txt", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    CopyToNewFile(folder / "shared.txt", folder / "own.txt", 6);
    EXPECT_EQ(FileBytes(folder / "own.txt"), (Bytes{1, 2, 3, 4, 5, 6}));
    CopyToNewFile(folder / "shared.txt", folder / "whole.txt", 100);
    EXPECT_EQ(FileBytes(folder / "whole.txt"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The exact list of names also shows that no temporary file was left behind.
    EXPECT_EQ(Names(folder.path()),
              (std::vector<std::string>{"own.txt", "shared.txt", "whole.txt"}));
}

TEST(CopyToNewFile, KeepsAFileThatIsAlreadyThere) {
    const TempFolder folder;
    WriteFileBytes(folder / "shared.txt", {1, 2, 3, 4});
    WriteFileBytes(folder / "own.txt", {9});
    // An existing target is no error: the call returns normally and the single byte 9 stays.
    CopyToNewFile(folder / "shared.txt", folder / "own.txt", 100);
    EXPECT_EQ(FileBytes(folder / "own.txt"), Bytes{9});
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"own.txt", "shared.txt"}));
}

TEST(CopyToNewFile, RefusesALinkAndLeavesNothing) {
    const TempFolder folder;
    WriteFileBytes(folder / "elsewhere.txt", kBest);
    if (!MakeFileLink(folder / "shared.txt", folder / "elsewhere.txt") ||
        !IsReparsePoint(folder / "shared.txt"))
        GTEST_SKIP() << "this system makes no symbolic link";
    EXPECT_THROW(CopyToNewFile(folder / "shared.txt", folder / "own.txt", 100), FileError);
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"elsewhere.txt", "shared.txt"}));
}

TEST(RemoveCutShortCopies, TakesExactlyTheCopiesTemporaryNames) {
    const TempFolder folder;
    // Each name misses the pattern in one way: no suffix, four characters, seven, an underscore,
    // another file's name. The two removed below have exactly six letters or digits after
    // ".part-".
    const std::vector<std::string> kept{"hscore.txt", "hscore.txt.part-ab12",
                                        "hscore.txt.part-ab1234X", "hscore.txt.part-ab_123",
                                        "other.txt.part-ab1234"};
    for (const std::string& name : kept)
        WriteFileBytes(folder / name, kBest);
    WriteFileBytes(folder / "hscore.txt.part-ab1234", kBest);
    WriteFileBytes(folder / "hscore.txt.part-Zz0099", kBest);
    RemoveCutShortCopies(folder / "hscore.txt");
    std::vector<std::string> sorted = kept;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Names(folder.path()), sorted);
}

TEST(FileLock, IsHeldByOneAtATimeAndLeavesTheBytesReadable) {
    const TempFolder folder;
    WriteFileBytes(folder / "hscore.txt", kBest);
    // Stays held to the end of the test. The second lock is refused even though it comes from the
    // same process.
    const FileLock first(folder / "hscore.txt", 0);
    ASSERT_TRUE(first.Held()) << first.Reason();
    const auto start = std::chrono::steady_clock::now();
    const FileLock second(folder / "hscore.txt", 200);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(second.Reason(), "still locked after 200 ms");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    // The lock keeps other games out, not this one's reads and writes of the best.
    BinaryFile file;
    file.Open(folder / "hscore.txt", BinaryFile::Access::ReadWrite);
    EXPECT_EQ(Read(file, 4), kBest);
    file.Close();
    // A new open starts at the first byte again, so the write replaces the old four bytes.
    file.Open(folder / "hscore.txt", BinaryFile::Access::ReadWrite);
    file.Write(Bytes{1, 0, 0, 0});
    file.Close();
    EXPECT_EQ(FileBytes(folder / "hscore.txt"), (Bytes{1, 0, 0, 0}));
}

TEST(FileLock, MakesAMissingFileAndGoesWithItsObject) {
    const TempFolder folder;
    {
        // The inner block ends the lock's life, so the lock taken after it with no wait must
        // succeed.
        const FileLock lock(folder / "hscore.txt", 0);
        EXPECT_TRUE(lock.Held()) << lock.Reason();
    }
    // The file outlives the lock and is empty; comparing with Bytes{} tells that from a missing
    // file.
    EXPECT_EQ(FileBytes(folder / "hscore.txt"), Bytes{});
    EXPECT_TRUE(FileLock(folder / "hscore.txt", 0).Held());
}

TEST(Folders, APrivateFolderIsMadeWithTheFoldersAboveIt) {
    const TempFolder folder;
    const std::string deep = folder / "a\\b\\Plaquor";
    MakePrivateFolder(deep);
    // Repeated on purpose: a folder that is already there must be accepted.
    MakePrivateFolder(deep);
    EXPECT_TRUE(GetFileAttributesW(Wide(deep).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(CanCreateIn(deep));
    // CanCreateIn must leave nothing behind from its check.
    EXPECT_TRUE(Names(deep).empty());
    EXPECT_FALSE(CanCreateIn(folder / "missing"));
    WriteFileBytes(folder / "file", kBest);
    // A regular file stands where a parent folder is needed, so the path cannot be made.
    EXPECT_THROW(MakePrivateFolder(folder / "file\\below"), FileError);
    EXPECT_GE(LongestNameIn(folder.path()), 255u);
}

} // namespace
