// Puzzle pictures made from any file: the memory a file may cost the game, whatever its header
// claims, the names of the pictures made, byte for byte and within the file system's limit,
// the BMP encode's result, and the side that the child makes a picture at.
#include "picture/puzzlepicture.h"
#include "platform/boardpicture.h"
#include "platform/qt/qtaccess.h"
#include "probe/run_probe.h"
#include "support/testkit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using ::PrintTo;

// A 16 x 16 JPEG whose frame header then claims width x height, with its colours at full
// resolution when asked: a few hundred bytes.
QByteArray JpegClaiming(bool progressive, quint16 width, quint16 height, bool full = false) {
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(QColor(0x40, 0x80, 0xC0));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(small));
    QByteArray jpeg = buffer.data();
    for (qsizetype at = 2; at + 9 < jpeg.size();
         at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2)) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            EXPECT_EQ(marker, progressive ? 0xC2 : 0xC0);
            qToBigEndian(height, jpeg.data() + at + 5);
            qToBigEndian(width, jpeg.data() + at + 7);
            // Each component's sampling factors, after its id.
            for (int component = 0; full && component < jpeg[at + 9]; ++component)
                jpeg[at + 11 + 3 * component] = 0x11;
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return {};
}

// A GIF of side x side pixels whose one image holds no pixel at all: 34 bytes.
QByteArray EmptyGif(quint16 side) {
    QByteArray gif("GIF89a");
    const auto add16 = [&gif](quint16 value) {
        gif += char(value & 0xFF);
        gif += char(value >> 8);
    };
    add16(side);
    add16(side);
    gif += QByteArray("\x80\x00\x00"
                      "\x00\x00\x00"
                      "\xFF\xFF\xFF",
                      9); // two colours
    gif += ',';
    add16(0);
    add16(0);
    add16(side);
    add16(side);
    gif += QByteArray("\x00"
                      "\x02"
                      "\x01\x2C\x00"
                      ";",
                      6); // clear code and end, then the end
    return gif;
}

// A photo as a camera's JPEG, made by ImageMagick: a smooth gradient of width x height.
void ConvertPhoto(const QString& path, int width, int height, bool progressive,
                  const char* sampling) {
    std::vector<std::string> args = {"-size", std::to_string(width) + "x" + std::to_string(height),
                                     "gradient:red-blue", "-sampling-factor", sampling};
    if (progressive)
        args.insert(args.end(), {"-interlace", "JPEG"});
    args.push_back(path.toStdString());
    ASSERT_EQ(RunChild("/usr/bin/convert", args, "/").status, 0);
}

// A progressive CMYK JPEG by ImageMagick, 16 x 16 with its colours at full resolution, whose
// frame header then claims side x side: four components of coefficients, which a progressive
// decode keeps for the whole picture.
void CmykJpegClaiming(const QString& path, quint16 side) {
    ASSERT_EQ(RunChild("/usr/bin/convert",
                       {"-size", "16x16", "xc:blue", "-colorspace", "CMYK", "-interlace", "JPEG",
                        "-sampling-factor", "1x1", path.toStdString()},
                       "/")
                  .status,
              0);
    QByteArray jpeg = ReadFile(path);
    for (qsizetype at = 2; at + 9 < jpeg.size();
         at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2)) {
        if (static_cast<unsigned char>(jpeg[at + 1]) == 0xC2) {
            ASSERT_EQ(jpeg[at + 9], 4);
            qToBigEndian(side, jpeg.data() + at + 5);
            qToBigEndian(side, jpeg.data() + at + 7);
            WriteFile(path, jpeg);
            return;
        }
    }
    ADD_FAILURE() << "no progressive frame header";
}

struct Kind {
    const char* name;
    const char* file;
    std::function<void(const QString&)> make;
    bool made; // else "Too large a picture: "
    // Refused only by the child's address space, which AddressSanitizer leaves unlimited.
    bool byAddressSpace = false;
};

const std::vector<Kind> kKinds = {
    {.name = "ProgressiveJpegClaiming30000Squared",
     .file = "bomb.jpg",
     .make = [](const QString& path) { WriteFile(path, JpegClaiming(true, 30000, 30000)); },
     .made = false},
    {.name = "BaselineJpegClaiming65500Squared",
     .file = "bomb.jpg",
     .make = [](const QString& path) { WriteFile(path, JpegClaiming(false, 65500, 65500)); },
     .made = false},
    // Below the pixels a header may claim; its decoder needs more than the child may have.
    {.name = "Progressive444JpegClaiming9999Squared",
     .file = "bomb.jpg",
     .make = [](const QString& path) { WriteFile(path, JpegClaiming(true, 9999, 9999, true)); },
     .made = false,
     .byAddressSpace = true},
    // No more pixels than the child may read whole: only its decoder's memory runs out.
    {.name = "ProgressiveCmykJpegClaiming8192Squared",
     .file = "bomb.jpg",
     .make = [](const QString& path) { CmykJpegClaiming(path, 8192); },
     .made = false,
     .byAddressSpace = true},
    {.name = "GifOf8000Squared",
     .file = "bomb.gif",
     .make = [](const QString& path) { WriteFile(path, EmptyGif(8000)); },
     .made = true},
    {.name = "ProgressivePhotoOf48Megapixels",
     .file = "photo.jpg",
     .make = [](const QString& path) { ConvertPhoto(path, 8000, 6000, true, "2x2"); },
     .made = true},
    {.name = "Progressive444PhotoOf50Megapixels",
     .file = "photo.jpg",
     .make = [](const QString& path) { ConvertPhoto(path, 8660, 5774, true, "1x1"); },
     .made = true},
    {.name = "BaselinePhotoOf12Megapixels",
     .file = "photo.jpg",
     .make = [](const QString& path) { ConvertPhoto(path, 4000, 3000, false, "2x2"); },
     .made = true},
};

struct Prepared {
    std::string message;
    long gameKiB = 0;  // the game's own process
    long childKiB = 0; // the largest child it waited for
};

// Makes a puzzle picture of file in the game's own start-up, run as a child process.
Prepared PrepareInChild(const QString& file, const QString& folder) {
    const ChildRun run =
        RunChild(PLAQUOR_GAME_PROBE, {"--prepare", file.toStdString(), folder.toStdString()}, "/");
    EXPECT_EQ(run.status, 0);
    const QList<QByteArray> lines = run.out.split('\n');
    if (lines.size() < 3) {
        ADD_FAILURE() << run.out.toStdString();
        return {};
    }
    // The wait4 figure covers the game and every child it waited for.
    EXPECT_GE(run.peakKiB, std::max(lines[1].toLong(), lines[2].toLong()));
    return {lines[0].toStdString(), lines[1].toLong(), lines[2].toLong()};
}

class MemoryBoundTest : public AppDirTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(MemoryBoundTest, NoFileRaisesTheGamesPeakMemoryBeyondItsBound) {
    const Kind& kind = GetParam();
#ifdef __SANITIZE_ADDRESS__
    if (kind.byAddressSpace)
        GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
    WriteBmp(FilePath("board.bmp"), NinePiecePicture());
    // The game's footprint: a board picture is taken as it is.
    const Prepared normal = PrepareInChild(FilePath("board.bmp"), FilePath("made"));
    ASSERT_EQ(normal.message, "");
    kind.make(FilePath(kind.file));

    const Prepared prepared = PrepareInChild(FilePath(kind.file), FilePath("made"));

    std::cout << kind.name << " (" << QFileInfo(FilePath(kind.file)).size() << " bytes): game "
              << prepared.gameKiB << " KiB (normal " << normal.gameKiB << "), child "
              << prepared.childKiB << " KiB\n";
    const std::string made = Path("made/" + QFileInfo(kind.file).completeBaseName() + ".bmp");
    EXPECT_EQ(prepared.message, kind.made ? "Made a puzzle picture: " + made
                                          : "Too large a picture: " + std::string(kind.file));
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(made)), kind.made);
    if (kind.made) {
        EXPECT_EQ(QImage(QString::fromStdString(made)).size(), QSize(240, 240));
    }
    EXPECT_LE(prepared.gameKiB, normal.gameKiB + 64 * 1024);
#ifndef __SANITIZE_ADDRESS__
    // The child's address space holds its resident memory.
    EXPECT_LE(prepared.childKiB, 512 * 1024);
#endif
}

INSTANTIATE_TEST_SUITE_P(Picture, MemoryBoundTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return info.param.name; });

// What is no regular file is no picture, and is said so at once: a pipe that no one writes
// does not hold the game, and neither it nor a device is handed to a child to decode.
struct NotAFile {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> make;
};

class NotAFileTest : public AppDirTest, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(NotAFileTest, IsNoPictureAndReachesNoChild) {
    const NotAFile& c = GetParam();
    c.make(Path(c.file));
    // Ended after ten seconds should it wait for a writer.
    const ChildRun run =
        RunChild("/usr/bin/timeout",
                 {"10", PLAQUOR_GAME_PROBE, "--prepare", Path(c.file), Path("made")}, "/");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.split('\n');
    ASSERT_GE(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines[0].toStdString(), "Not a picture: " + std::string(c.file));
    EXPECT_EQ(lines[2].toLong(), 0) << "a child decoded it";
    EXPECT_FALSE(std::filesystem::exists(Path("made")));
}

INSTANTIATE_TEST_SUITE_P(
    Picture, NotAFileTest,
    ::testing::Values(
        NotAFile{.name = "PipeWithNoWriter",
                 .file = "pipe.jpg",
                 .make = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        NotAFile{.name = "LinkToADevice",
                 .file = "zero.jpg",
                 .make =
                     [](const std::string& path) {
                         std::filesystem::create_symlink("/dev/zero", path);
                     }}),
    [](const auto& info) { return info.param.name; });

// The game as a process of its own, through its probe.
using GameProcessTest = AppDirTest;

// Started with its standard input closed, as some launchers start programs, the game holds
// the chosen file at descriptor 0, and the child's copy of it falls on the descriptor the child
// reads the picture from: the picture is made all the same.
TEST_F(GameProcessTest, APhotoIsMadeIntoAPictureWhenTheGameHasNoStandardInput) {
    WriteJpeg(FilePath("photo.jpg"), GridPhoto({320, 240}));
    const ChildRun run = RunChild("/bin/sh",
                                  {"-c", "exec \"$0\" --prepare \"$1\" \"$2\" <&-",
                                   PLAQUOR_GAME_PROBE, Path("photo.jpg"), Path("made")},
                                  "/");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split('\n').value(0).toStdString(),
              "Made a puzzle picture: " + Path("made/photo.bmp"));
    EXPECT_EQ(QImage(QString::fromStdString(Path("made/photo.bmp"))).size(), QSize(240, 240));
}

// What a picture child writes back is checked: a BMP of another size, as a decoder taken over
// by a hostile file could write, is never saved as a picture for the board.
TEST_F(GameProcessTest, AForgedPictureFromTheChildIsNotSaved) {
    WriteJpeg(FilePath("photo.jpg"), GridPhoto({320, 240}));
    const ChildRun run =
        RunChild(PLAQUOR_GAME_PROBE, {"--prepare", Path("photo.jpg"), Path("made")}, "/",
                 {std::string("LD_PRELOAD=") + PLAQUOR_FORGED_PICTURE,
                  // AddressSanitizer's runtime would refuse to come after the preloaded library.
                  "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS").toStdString() +
                      ":verify_asan_link_order=0"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split('\n').value(0).toStdString(), "Cannot save in " + Path("made"));
    EXPECT_TRUE(!std::filesystem::exists(Path("made")) || std::filesystem::is_empty(Path("made")));
}

struct Name {
    const char* name;
    std::string chosen;  // the photo's name
    std::string earlier; // a picture already in the folder under the name first tried
    std::string made;
};

const std::string kE = "\xC3\xA9"; // é in UTF-8

std::string Times(std::size_t count, const std::string& text) {
    std::string whole;
    for (std::size_t n = 0; n < count; ++n)
        whole += text;
    return whole;
}

const std::vector<Name> kNames = {
    {.name = "NotUtf8", .chosen = "caf\xE9.png", .earlier = "", .made = "caf\xE9.bmp"},
    // A backslash is a character of a name here, not a separator.
    {.name = "Backslash", .chosen = "two\\parts.png", .earlier = "", .made = "two\\parts.bmp"},
    {.name = "Of253Bytes",
     .chosen = std::string(253, 'a'),
     .earlier = "",
     .made = std::string(251, 'a') + ".bmp"},
    {.name = "Of254Bytes",
     .chosen = std::string(254, 'b'),
     .earlier = "",
     .made = std::string(251, 'b') + ".bmp"},
    {.name = "Of255Bytes",
     .chosen = std::string(253, 'c') + ".j",
     .earlier = "",
     .made = std::string(251, 'c') + ".bmp"},
    {.name = "Of255BytesInUtf8",
     .chosen = Times(127, kE) + "d",
     .earlier = "",
     .made = Times(125, kE) + ".bmp"},
    {.name = "Of255BytesNotUtf8",
     .chosen = std::string(255, '\xE9'),
     .earlier = "",
     .made = std::string(251, '\xE9') + ".bmp"},
    // Only the last extension goes, so photos of one trip keep names of their own.
    {.name = "DotsInTheName",
     .chosen = "my.holiday.png",
     .earlier = "my.bmp",
     .made = "my.holiday.bmp"},
    {.name = "NumberedAtTheLimit",
     .chosen = std::string(251, 'e') + ".png",
     .earlier = std::string(251, 'e') + ".bmp",
     .made = std::string(249, 'e') + "-2.bmp"},
};

class MadeNameTest : public AppDirTest, public ::testing::WithParamInterface<Name> {
protected:
    // QTemporaryDir cannot remove a file whose name is not UTF-8.
    ~MadeNameTest() override { std::filesystem::remove_all(Path("")); }
};

TEST_P(MadeNameTest, TheMadeNameComesFromTheChosenBytesAndFitsTheFileSystem) {
    const Name& c = GetParam();
    const std::string folder = Path("made");
    const std::string chosen = Path("") + "/" + c.chosen;
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    ASSERT_TRUE(NinePiecePicture().save(&png, "png"));
    // By its bytes, which no QString keeps when they are not UTF-8.
    std::ofstream(chosen, std::ios::binary) << png.data().toStdString();
    ASSERT_TRUE(std::filesystem::exists(chosen));
    if (!c.earlier.empty()) {
        std::filesystem::create_directory(folder);
        std::ofstream(folder + "/" + c.earlier) << "another picture";
    }

    const PuzzlePicture picture = PreparePicture(chosen, folder);

    const std::string made = folder + "/" + c.made;
    EXPECT_EQ(picture.outcome, PuzzlePicture::kMade);
    EXPECT_EQ(picture.path, made);
    EXPECT_EQ(picture.message, "Made a puzzle picture: " + made);
    std::ifstream file(made, std::ios::binary);
    const QByteArray bytes = QByteArray::fromStdString(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    EXPECT_EQ(QImage::fromData(bytes, "bmp").size(), QSize(240, 240));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {c.made};
    if (!c.earlier.empty())
        expected.push_back(c.earlier);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(Picture, MadeNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return info.param.name; });

// A folder that takes no new file, and a file that cannot be written in full: the picture is
// said to be unsaved, at once, and nothing is left in the folder.
enum class Unwritable { Folder, FileSizeLimit };

class UnsavedTest : public AppDirTest, public ::testing::WithParamInterface<Unwritable> {
protected:
    void TearDown() override {
        if (mounted_) {
            EXPECT_EQ(umount2(folder_.c_str(), MNT_DETACH), 0);
        }
        if (limited_) {
            EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit_), 0);
            signal(SIGXFSZ, SIG_DFL);
        }
    }
    // Root writes into any folder whatever its mode, so root's gets a read-only file system,
    // in a mount namespace of this process that goes with it however it ends.
    void MakeUnwritable() {
        if (geteuid() != 0) {
            ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
            return;
        }
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("plaquor", folder_.c_str(), "tmpfs", MS_RDONLY, "mode=0777") != 0)
            GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
        mounted_ = true;
    }
    void LimitFileSize() {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit_), 0);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit none{.rlim_cur = 0, .rlim_max = limit_.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        limited_ = true;
    }

    std::string folder_ = Path("made");

private:
    bool mounted_ = false;
    bool limited_ = false;
    rlimit limit_{};
};

TEST_P(UnsavedTest, IsSaidAndLeavesNothing) {
    const std::string chosen = Path("photo.png");
    ASSERT_TRUE(NinePiecePicture().save(QString::fromStdString(chosen), "png"));
    ASSERT_TRUE(std::filesystem::create_directory(folder_));
    if (GetParam() == Unwritable::Folder) {
        ASSERT_NO_FATAL_FAILURE(MakeUnwritable());
        if (IsSkipped())
            return;
    } else {
        ASSERT_NO_FATAL_FAILURE(LimitFileSize());
    }

    // A folder that refuses every name must not be tried name after name, for ever; the case
    // would then run into its time-out.
    const PuzzlePicture picture = PreparePicture(chosen, folder_);

    EXPECT_EQ(picture.outcome, PuzzlePicture::kCannotSave);
    EXPECT_EQ(picture.message, "Cannot save in " + folder_);
    EXPECT_TRUE(picture.bmp.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

INSTANTIATE_TEST_SUITE_P(Picture, UnsavedTest,
                         ::testing::Values(Unwritable::Folder, Unwritable::FileSizeLimit),
                         [](const auto& info) {
                             return info.param == Unwritable::Folder ? "FolderTakesNoFile"
                                                                     : "FileSizeLimit";
                         });

// A link at the name is a name taken, even to the very picture: the made file is read, as it is
// written, the way the game's loader reads, and neither follows a link.
TEST_F(AppDirTest, ALinkAtTheMadeNameIsPassedOverAndKept) {
    const std::string folder = Path("made");
    const std::string chosen = Path("holiday.png");
    ASSERT_TRUE(NinePiecePicture().save(QString::fromStdString(chosen), "png"));
    ASSERT_EQ(PreparePicture(chosen, folder).path, folder + "/holiday.bmp");
    std::filesystem::rename(folder + "/holiday.bmp", Path("elsewhere.bmp"));
    std::filesystem::create_symlink(Path("elsewhere.bmp"), folder + "/holiday.bmp");

    const PuzzlePicture again = PreparePicture(chosen, folder);

    EXPECT_EQ(again.outcome, PuzzlePicture::kMade);
    EXPECT_EQ(again.path, folder + "/holiday-2.bmp");
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/holiday.bmp"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/holiday-2.bmp"));
    QFile link(QString::fromStdString(folder + "/holiday.bmp"));
    ASSERT_TRUE(link.open(QIODevice::ReadOnly));
    EXPECT_EQ(link.readAll().toStdString(), std::string(again.bmp.begin(), again.bmp.end()));
}

TEST(BmpEncodeTest, AnEncodeThatCannotWriteFails) {
    QFile full("/dev/full");
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_FALSE(platform::WriteBmp(NinePiecePicture(), full));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(platform::WriteBmp(NinePiecePicture(), buffer));
    EXPECT_EQ(QImage::fromData(buffer.data(), "bmp"), NinePiecePicture());
}

struct PluginCase {
    const char* name;
    const char* format;  // as QImageWriter writes it
    QStringList plugins; // the image plugins that the child loads for it
};

const std::vector<PluginCase> kPluginCases = {
    {.name = "Jpeg", .format = "jpeg", .plugins = {"libqjpeg.so"}},
    {.name = "Gif", .format = "gif", .plugins = {"libqgif.so"}},
    // Read by Qt itself, with no plugin at all.
    {.name = "Png", .format = "png", .plugins = {}},
};

class ChildPluginTest : public AppDirTest, public ::testing::WithParamInterface<PluginCase> {};

// The dynamic loader names every library that the child loads, the image plugins too.
TEST_P(ChildPluginTest, TheChildLoadsOnlyThePluginOfTheFormatItsBytesAnnounce) {
    const PluginCase& c = GetParam();
    const QString photo = FilePath("photo");
    if (QByteArray(c.format) == "gif") {
        // Qt writes no GIF: a one-pixel one, as its bytes.
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs="));
    } else {
        ASSERT_TRUE(QImageWriter(photo, c.format).write(GridPhoto({64, 48})));
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PLAQUOR_PICTURE_MAKER", "0 240");
    environment.insert("LD_DEBUG", "files");
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    // The child reads its picture from descriptor 3.
    child.start("/bin/sh",
                {"-c", "exec \"$0\" 3<\"$1\"", QCoreApplication::applicationFilePath(), photo});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0);
    QStringList loaded;
    const QRegularExpression plugin(R"(file=\S*/imageformats/(\S+\.so) \[\d+\];  dynamically)");
    for (const QRegularExpressionMatch& match :
         plugin.globalMatch(QString::fromLocal8Bit(child.readAllStandardError())))
        loaded << match.captured(1);
    loaded.removeDuplicates();
    EXPECT_EQ(loaded.join(' ').toStdString(), c.plugins.join(' ').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Picture, ChildPluginTest, ::testing::ValuesIn(kPluginCases),
                         [](const auto& info) { return info.param.name; });

struct SideCase {
    const char* name;
    int side;
    platform::BoardPicture::Outcome outcome;
};

const std::vector<SideCase> kSideCases = {
    {.name = "Board", .side = 240, .outcome = platform::BoardPicture::kMade},
    {.name = "Smaller", .side = 90, .outcome = platform::BoardPicture::kMade},
    {.name = "OnePixel", .side = 1, .outcome = platform::BoardPicture::kMade},
    {.name = "Largest", .side = 1024, .outcome = platform::BoardPicture::kMade},
    {.name = "None", .side = 0, .outcome = platform::BoardPicture::kCannotEncode},
    {.name = "Negative", .side = -240, .outcome = platform::BoardPicture::kCannotEncode},
    {.name = "BeyondTheLargest", .side = 1025, .outcome = platform::BoardPicture::kCannotEncode},
};

class BoardSideTest : public AppDirTest, public ::testing::WithParamInterface<SideCase> {};

// The side that the caller gives is the side that the child makes.
TEST_P(BoardSideTest, ThePictureIsMadeAtTheSideAskedFor) {
    const SideCase& c = GetParam();
    const QString photo = FilePath("photo.png");
    ASSERT_TRUE(GridPhoto({300, 200}).save(photo, "png"));
    const platform::PictureFile file(photo.toStdString());
    const platform::BoardPicture made = platform::MakeBoardPicture(file, c.side, false, "");
    ASSERT_EQ(made.outcome, c.outcome);
    if (c.outcome != platform::BoardPicture::kMade) {
        EXPECT_TRUE(made.bmp.empty());
        return;
    }
    const QImage board = QImage::fromData(made.bmp.data(), int(made.bmp.size()), "bmp");
    ASSERT_EQ(board.size(), QSize(c.side, c.side));
    // Each block of the grid at the middle of its cell, where a side that small has one.
    for (int n = 0; c.side >= 9 && n < 9; ++n) {
        const QRgb shown =
            board.pixel((2 * (n / 3) + 1) * c.side / 6, (2 * (n % 3) + 1) * c.side / 6);
        EXPECT_LE(std::abs(qRed(shown) - qRed(PieceColor(n))) +
                      std::abs(qGreen(shown) - qGreen(PieceColor(n))) +
                      std::abs(qBlue(shown) - qBlue(PieceColor(n))),
                  6)
            << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Picture, BoardSideTest, ::testing::ValuesIn(kSideCases),
                         [](const auto& info) { return info.param.name; });

} // namespace
