// The game started with a command line, as a child process: which picture its first board
// shows, what it says and how it ends.
#include "probe/run_probe.h"
#include "support/removed_on.h"
#include "support/testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ::PrintTo;

namespace fs = std::filesystem;

// The variables through which Qt would find a display.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

enum class Board { kNone, kDefault, kBoardPicture, kPhoto };

struct Line {
    const char* name;
    std::vector<std::string> args = {}; // in the folder of the test's files
    std::vector<std::string> env = {};  // %F is that folder
    int status = 0;
    std::optional<std::string> out = {}; // all of standard output
    std::vector<std::string> outHas = {};
    std::vector<std::string> errHas = {};
    Board board = Board::kNone;
    const char* made = nullptr;      // the picture made in the picture folder
    const char* boardCopy = nullptr; // a copy of board.bmp by this name
    // Where pictures are made, in the folder.
    const char* pictures = "data/plaquor/pictures";
    bool styled = false;     // the window is drawn with the style sheet x.qss
    bool toFullDisk = false; // standard output is /dev/full
    // Removed as soon as the game first opens it, in the folder.
    const char* removedOnOpen = nullptr;
};

// text with %F made the folder's path.
std::string In(const fs::path& folder, std::string text) {
    for (std::size_t at; (at = text.find("%F")) != std::string::npos;)
        text.replace(at, 2, folder.string());
    return text;
}

const std::string kVersionLine = "plaquor " PLAQUOR_PROJECT_VERSION "\n";

const std::vector<Line> kLines = {
    {.name = "NoArgument", .status = 0, .out = "", .board = Board::kDefault},
    {.name = "BoardPicture",
     .args = {"board.bmp"},
     .status = 0,
     .out = "",
     .board = Board::kBoardPicture},
    // "café.bmp" in Latin-1: the é is the single byte 0xE9, which is no UTF-8.
    {.name = "NonUtf8Name",
     .args = {"caf\xe9.bmp"},
     .status = 0,
     .out = "",
     .board = Board::kBoardPicture,
     .boardCopy = "caf\xe9.bmp"},
    {.name = "Photo",
     .args = {"holiday.jpg"},
     .status = 0,
     .out = "",
     .board = Board::kPhoto,
     .made = "holiday.bmp"},
    {.name = "TextFile",
     .args = {"notes.txt"},
     .status = 0,
     .out = "Not a picture: notes.txt\n",
     .errHas = {"Not a picture: notes.txt\n"},
     .board = Board::kDefault},
    {.name = "MissingFile",
     .args = {"missing.jpg"},
     .status = 0,
     .out = "Not a picture: missing.jpg\n",
     .errHas = {"Not a picture: missing.jpg\n"},
     .board = Board::kDefault},
    {.name = "PictureFolderBlocked",
     .args = {"holiday.jpg"},
     .env = {"XDG_DATA_HOME=%F/blocked"},
     .status = 0,
     .out = "Cannot save in %F/blocked/plaquor/pictures\n",
     .errHas = {"Cannot save in %F/blocked/plaquor/pictures\n"},
     .board = Board::kDefault},
    {.name = "VersionWithoutDisplay",
     .args = {"--version"},
     .env = kNoDisplay,
     .status = 0,
     .out = kVersionLine,
     .board = Board::kNone},
    {.name = "ShortVersion",
     .args = {"-v"},
     .env = kNoDisplay,
     .status = 0,
     .out = kVersionLine,
     .board = Board::kNone},
    {.name = "HelpWithoutDisplay",
     .args = {"--help"},
     .env = kNoDisplay,
     .status = 0,
     // The program as it was called, which only a Qt application can tell the parser.
     .outHas = {"Usage: %F/plaquor [options] [PICTURE]\n", "\n  PICTURE ", "-h, --help",
                "-v, --version"},
     .board = Board::kNone},
    {.name = "UnknownOption",
     .args = {"--shuffle-less", "board.bmp"},
     .env = kNoDisplay,
     .status = 2,
     .out = "",
     .errHas = {"plaquor: Unknown option 'shuffle-less'.\n", "--help"},
     .board = Board::kNone},
    {.name = "TwoPictures",
     .args = {"board.bmp", "holiday.jpg"},
     .env = kNoDisplay,
     .status = 2,
     .out = "",
     .errHas = {"'holiday.jpg'", "--help"},
     .board = Board::kNone},
    // Qt's own options still reach Qt: without -platform there would be no display at all.
    {.name = "QtOptionsAroundThePicture",
     .args = {"-platform", "offscreen", "board.bmp", "-style", "Fusion", "--reverse"},
     .env = kNoDisplay,
     .status = 0,
     .out = "",
     .board = Board::kBoardPicture},
    // The X11 options of every Qt program, which desktop files and scripts still pass.
    {.name = "XGeometryOption",
     .args = {"-geometry", "400x300+0+0", "board.bmp"},
     .status = 0,
     .out = "",
     .board = Board::kBoardPicture},
    // After "--" even a name that Qt would read as its option is the picture.
    {.name = "QtOptionAfterTheDoubleDashIsThePicture",
     .args = {"--", "-stylesheet=x.qss"},
     .status = 0,
     .out = "",
     .board = Board::kBoardPicture,
     .boardCopy = "-stylesheet=x.qss"},
    {.name = "QtOptionBeforeTheDoubleDashReachesQt",
     .args = {"-stylesheet=x.qss", "--", "board.bmp"},
     .status = 0,
     .out = "",
     .board = Board::kBoardPicture,
     .styled = true},
    {.name = "LinkToABoardPicture",
     .args = {"link.bmp"},
     .status = 0,
     .out = "",
     .board = Board::kBoardPicture},
    {.name = "LinkToAPhoto",
     .args = {"link.jpg"},
     .status = 0,
     .out = "",
     .board = Board::kPhoto,
     .made = "link.bmp"},
    {.name = "Folder",
     .args = {"album/"},
     .status = 0,
     .out = "Not a picture: album\n",
     .errHas = {"Not a picture: album\n"},
     .board = Board::kDefault},
    {.name = "EmptyArgument",
     .args = {""},
     .status = 0,
     .out = "Not a picture: (an empty name)\n",
     .errHas = {"Not a picture: (an empty name)\n"},
     .board = Board::kDefault},
    // A relative data home is no data home: the pictures go to the home's.
    {.name = "RelativeDataHome",
     .args = {"holiday.jpg"},
     .env = {"XDG_DATA_HOME=relative", "HOME=%F/home"},
     .status = 0,
     .out = "",
     .board = Board::kPhoto,
     .made = "holiday.bmp",
     .pictures = "home/.local/share/plaquor/pictures"},
    // Read through the one descriptor opened, so that its removal meanwhile does not reach the
    // game.
    {.name = "BoardPictureRemovedOnceOpened",
     .args = {"gone.bmp"},
     .status = 0,
     .out = "",
     .board = Board::kBoardPicture,
     .boardCopy = "gone.bmp",
     .removedOnOpen = "gone.bmp"},
    {.name = "VersionToAFullDisk",
     .args = {"--version"},
     .env = kNoDisplay,
     .status = 1,
     .out = "",
     .errHas = {"plaquor: cannot write to standard output: No space left on device\n"},
     .board = Board::kNone,
     .toFullDisk = true},
    {.name = "HelpToAFullDisk",
     .args = {"--help"},
     .env = kNoDisplay,
     .status = 1,
     .out = "",
     .errHas = {"plaquor: cannot write to standard output: No space left on device\n"},
     .board = Board::kNone,
     .toFullDisk = true},
};

// The pixels of image in the colour that x.qss gives the buttons.
int StyledPixels(const QImage& image) {
    int styled = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            styled += (image.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
    }
    return styled;
}

// Cases print as their names.
class CommandLineTest : public ::testing::TestWithParam<Line> {};

TEST_P(CommandLineTest, StartsOnThePictureOrSaysWhy) {
    const Line& line = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    const fs::path folder = root.path().toStdString();
    fs::copy_file(PLAQUOR_GAME_PROBE, folder / "plaquor");
    // Three pictures whose pieces all differ from each other's.
    QImage inverted = NinePiecePicture();
    inverted.invertPixels();
    WriteBmp(dir.filePath("puzzle.bmp"), inverted);
    WriteBmp(dir.filePath("board.bmp"), NinePiecePicture());
    WriteJpeg(dir.filePath("holiday.jpg"), GridPhoto({1024, 768}));
    WriteFile(dir.filePath("notes.txt"), "no picture\n");
    WriteFile(dir.filePath("blocked"), "a file where the data folder would be\n");
    WriteFile(dir.filePath("x.qss"), "QPushButton { background-color: #ff00ff; border: none; }\n");
    ASSERT_TRUE(dir.mkdir("album"));
    ASSERT_TRUE(dir.mkdir("home"));
    fs::create_symlink("board.bmp", folder / "link.bmp");
    fs::create_symlink("holiday.jpg", folder / "link.jpg");
    if (line.boardCopy)
        fs::copy_file(folder / "board.bmp", folder / line.boardCopy);
    const QString grab = dir.filePath("grab.png");
    std::vector<std::string> env;
    for (const std::string& variable : line.env)
        env.push_back(In(folder, variable));
    if (std::none_of(env.begin(), env.end(),
                     [](const std::string& set) { return set.starts_with("XDG_DATA_HOME="); }))
        env.push_back("XDG_DATA_HOME=" + (folder / "data").string());
    env.push_back("PLAQUOR_PROBE_GRAB=" + grab.toStdString());

    std::vector<std::string> args = line.args;
    if (line.toFullDisk)
        args = {"-c", "exec ./plaquor \"$@\" >/dev/full", "sh"};
    if (line.toFullDisk)
        args.insert(args.end(), line.args.begin(), line.args.end());
    std::optional<RemovedOn> remover;
    if (line.removedOnOpen)
        remover.emplace(dir.filePath(line.removedOnOpen), IN_OPEN);
    const ChildRun run =
        RunChild(line.toFullDisk ? "/bin/sh" : (folder / "plaquor").string(), args, folder, env);

    EXPECT_EQ(run.status, line.status) << run.err.toStdString();
    if (line.out) {
        EXPECT_EQ(run.out.toStdString(), In(folder, *line.out));
    }
    for (const std::string& part : line.outHas)
        EXPECT_TRUE(run.out.contains(In(folder, part)))
            << part << " not in " << run.out.toStdString();
    for (const std::string& part : line.errHas)
        EXPECT_TRUE(run.err.contains(In(folder, part)))
            << part << " not in " << run.err.toStdString();
    if (line.errHas.empty()) {
        EXPECT_FALSE(run.err.contains("plaquor:")) << run.err.toStdString();
    }

    const QImage window(grab);
    EXPECT_EQ(window.isNull(), line.board == Board::kNone) << "a window was painted, or none";
    if (!window.isNull()) {
        const QImage expected = line.board == Board::kDefault        ? inverted
                                : line.board == Board::kBoardPicture ? NinePiecePicture()
                                                                     : Blocks();
        // A photo goes through JPEG and scaling.
        const std::vector<int> cells =
            PiecesShown(window, expected, line.board == Board::kPhoto ? 12 : 3);
        EXPECT_TRUE(IsShuffledBoard(cells)) << ::testing::PrintToString(cells);
        EXPECT_EQ(StyledPixels(window) > 0, line.styled);
    }
    const QStringList made = QDir(dir.filePath(line.pictures)).entryList(QDir::Files);
    EXPECT_EQ(made, line.made ? QStringList{line.made} : QStringList{});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("blocked/plaquor")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("relative")));
    if (remover) {
        EXPECT_TRUE(remover->Removed());
    }
}

INSTANTIATE_TEST_SUITE_P(Game, CommandLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return info.param.name; });

} // namespace
