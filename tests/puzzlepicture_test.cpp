// Puzzle pictures made from any file: the memory a file may cost the game, whatever its header
// claims, the names of the pictures made, byte for byte and within the file system's limit,
// and the BMP encode's result.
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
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
    environment.insert("PLAQUOR_PICTURE_MAKER", "0");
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

} // namespace
