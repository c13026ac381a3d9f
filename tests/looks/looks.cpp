// The game under each look a player can give it, started as a player starts it: a process of
// its own on the X server, with the desktop's platform theme, palette and font, or Qt's own
// options. In every look each caption is whole inside its control and reads at 4.5 : 1 or
// better against what it is drawn on, both measured in the window's pixels, and the board shows
// the picture's pieces; so does the thumbnail once it is shown.
#include "probe/run_probe.h"
#include "support/testkit.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using ::PrintTo;

// qt6ct's colour schemes list the palette's colours in the order of its roles: window text,
// button, light, midlight, dark, mid, text, bright text, button text, base, window, shadow,
// highlight, highlighted text, link, visited link, alternate base, none, tool tip base, tool tip
// text, placeholder text.
QString SchemeLine(const char* colours) {
    return QString("[ColorScheme]\nactive_colors=%1\ninactive_colors=%1\ndisabled_colors=%1\n")
        .arg(colours);
}

// Fusion's well-known dark palette.
const char* const kDarkFusion =
    "#ffffffff, #ff353535, #ff505050, #ff404040, #ff232323, #ff2c2c2c, #ffffffff, #ffff0000, "
    "#ffffffff, #ff2a2a2a, #ff353535, #ff141414, #ff2a82da, #ff000000, #ff2a82da, #ff8a5ad0, "
    "#ff424242, #ff000000, #ff353535, #ffffffff, #80ffffff";
// White on black, with yellow and cyan for what stands out, as high-contrast desktops give it.
const char* const kHighContrast =
    "#ffffffff, #ff000000, #ffffffff, #ffffffff, #ffffffff, #ffffffff, #ffffffff, #ffffff00, "
    "#ffffffff, #ff000000, #ff000000, #ffffffff, #ff1aebff, #ff000000, #ffffff00, #ffffff00, "
    "#ff000000, #ff000000, #ff000000, #ffffffff, #80ffffff";

struct Look {
    const char* name;
    std::vector<std::string> args = {};
    std::vector<std::string> env = {}; // %F is the folder of the test's files
    // qt6ct's configuration, in %F/config/qt6ct; a scheme is written to %F/scheme.conf.
    const char* qt6ct = nullptr;
    const char* scheme = nullptr;
    QRgb window = 0;      // the window's own colour, beside the controls
    const char* family{}; // the family the captions are drawn in
};

const std::vector<Look> kLooks = {
    {.name = "Default", .window = 0xB4B4B4, .family = "DejaVu Sans Condensed"},
    {.name = "FusionWithADarkPalette",
     .args = {"-style", "Fusion"},
     .env = {"QT_QPA_PLATFORMTHEME=qt6ct"},
     .qt6ct = "[Appearance]\ncustom_palette=true\ncolor_scheme_path=%F/scheme.conf\n"
              "style=Fusion\n",
     .scheme = kDarkFusion,
     .window = 0x353535,
     .family = "DejaVu Sans"},
    {.name = "AdwaitaDarkThroughGtk3",
     // GTK's own accessibility bridge, which the gtk3 theme would start to no use beside Qt's
     // own, keeps two strings for good, which the sanitizers' run reports.
     .env = {"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark", "NO_AT_BRIDGE=1"},
     .window = 0x323232,
     .family = "DejaVu Sans Condensed"},
    {.name = "Qt6ctDarkerAt13Points",
     .env = {"QT_QPA_PLATFORMTHEME=qt6ct"},
     .qt6ct = "[Appearance]\ncustom_palette=true\n"
              "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\nstyle=Fusion\n"
              "[Fonts]\ngeneral=\"DejaVu Sans,13,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n",
     .window = 0x222020,
     .family = "DejaVu Sans"},
    {.name = "HighContrast",
     .env = {"QT_QPA_PLATFORMTHEME=qt6ct"},
     .qt6ct = "[Appearance]\ncustom_palette=true\ncolor_scheme_path=%F/scheme.conf\n"
              "style=Fusion\n",
     .scheme = kHighContrast,
     .window = 0x000000,
     .family = "DejaVu Sans"},
    {.name = "DarkStyleSheet",
     .args = {"-stylesheet", "%F/dark.qss"},
     .window = 0x202124,
     .family = "DejaVu Sans Condensed"},
    // A rule with a background and a font: the style would draw the buttons' captions in the
    // rule's font, too large for them.
    {.name = "DarkStyleSheetAt13Points",
     .args = {"-stylesheet", "%F/dark13.qss"},
     .window = 0x202124,
     .family = "DejaVu Sans Condensed"},
    {.name = "ButtonStyleSheetWithABackgroundAt13Points",
     .args = {"-stylesheet", "%F/buttons13.qss"},
     .window = 0xB4B4B4,
     .family = "DejaVu Sans Condensed"},
};

// WCAG 2's relative luminance and contrast ratio.
double Luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a text in the pixels of its rectangle: its ground is the colour most of them
// have, its ink the one that stands out most from that ground, where the glyphs cover pixels
// whole.
double TextContrast(const QImage& window, const QRectF& rect) {
    const QRect pixels = rect.toAlignedRect() & window.rect();
    std::map<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[window.pixel(x, y) & RGB_MASK];
    }
    if (counts.empty())
        return 0;
    const QRgb ground =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    double best = 1;
    for (const auto& [colour, count] : counts)
        best = std::max(best, Contrast(colour, ground));
    return best;
}

struct Text {
    QString control;
    QRectF rect;
    QString family;
    QString text;
};

struct Drawn {
    std::map<QString, QRect> controls;
    std::vector<Text> texts;
};

Drawn ReadTexts(const QString& path) {
    QFile file(path);
    Drawn drawn;
    if (!file.open(QIODevice::ReadOnly))
        return drawn;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f[0] == "control" && f.size() == 6)
            drawn.controls[f[1]] = QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
        else if (f[0] == "text" && f.size() == 9)
            drawn.texts.push_back({f[1],
                                   QRectF(QPointF(f[2].toDouble(), f[3].toDouble()),
                                          QPointF(f[4].toDouble(), f[5].toDouble())),
                                   f[6], f[8]});
    }
    return drawn;
}

// Where the player sees each control: the three buttons at their places and sizes, and the room
// the moves label has, right of the thumbnail box's left edge and above its top.
const std::map<QString, QRect> kPlaces = {{"cmdHint", {264, 125, 81, 33}},
                                          {"cmdNewGame", {264, 168, 81, 33}},
                                          {"cmdEnd", {264, 211, 81, 33}},
                                          {"lblMoves", {264, 1, 427 - 264, 40 - 1}}};
const std::map<QString, QStringList> kCaptions = {{"cmdHint", {"Show thumbnail"}},
                                                  {"cmdNewGame", {"New Game"}},
                                                  {"cmdEnd", {"Quit"}},
                                                  {"lblMoves", {"# moves: 0", "Highscore: 0"}}};

// text with %F made the folder's path.
std::string In(const QString& folder, std::string text) {
    for (std::size_t at; (at = text.find("%F")) != std::string::npos;)
        text.replace(at, 2, folder.toStdString());
    return text;
}

// Every control at its place, every caption whole inside its control, in the look's font, and
// at 4.5 : 1 or better; hint is the thumbnail button's caption.
void ExpectWholeAndReadable(const QImage& window, const Drawn& drawn, const Look& look,
                            const QString& hint) {
    std::map<QString, QStringList> captions = kCaptions;
    captions["cmdHint"] = QStringList{hint};
    for (const auto& [control, place] : kPlaces) {
        SCOPED_TRACE(control.toStdString());
        const auto shown = drawn.controls.find(control);
        ASSERT_NE(shown, drawn.controls.end());
        // The label sizes itself to its text, inside its room; the buttons keep their own.
        if (control == "lblMoves")
            EXPECT_TRUE(place.contains(shown->second))
                << shown->second.x() << "," << shown->second.y() << " " << shown->second.width()
                << "x" << shown->second.height();
        else
            EXPECT_EQ(shown->second, place);
        QStringList lines;
        for (const Text& text : drawn.texts) {
            if (text.control != control)
                continue;
            lines << text.text;
            SCOPED_TRACE(text.text.toStdString());
            EXPECT_EQ(text.family, look.family);
            EXPECT_TRUE(QRectF(shown->second).contains(text.rect))
                << text.rect.left() << "," << text.rect.top() << " to " << text.rect.right() << ","
                << text.rect.bottom();
            EXPECT_GE(TextContrast(window, text.rect), 4.5);
        }
        EXPECT_EQ(lines, captions.at(control));
    }
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
           std::abs(qBlue(a) - qBlue(b)) <= 3;
}

// Every cell shows a piece of the picture, the gap's cell the cover, each pixel as drawn from the
// piece found at its centre.
void ExpectBoard(const QImage& window, const QImage& picture) {
    const std::vector<int> cells = PiecesShown(window, picture);
    ASSERT_TRUE(IsShuffledBoard(cells)) << ::testing::PrintToString(cells);
    QImage expected(240, 240, QImage::Format_RGB32);
    for (int cell = 0; cell < 9; ++cell) {
        const QPoint corner(80 * (cell / 3), 80 * (cell % 3));
        const int piece = cells[cell];
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 80; ++x) {
                expected.setPixel(corner + QPoint(x, y),
                                  piece == kGapShown
                                      ? 0xff202020
                                      : picture.pixel(80 * (piece / 3) + x, 80 * (piece % 3) + y));
            }
        }
    }
    EXPECT_EQ(WrongPixelsPerCell(window.copy(0, 0, 240, 240), expected), std::vector<int>(9, 0));
}

class LooksTest : public ::testing::TestWithParam<Look> {};

TEST_P(LooksTest, EveryCaptionIsWholeAndReadableAndTheBoardAndTheThumbnailShowThePicture) {
    const Look& look = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path();
    ASSERT_TRUE(QFile::copy(PLAQUOR_GAME_PROBE, folder + "/plaquor"));
    const QImage picture = NinePiecePicture();
    WriteBmp(folder + "/puzzle.bmp", picture);
    WriteFile(folder + "/dark.qss", "QWidget { background-color: #202124; color: #e8eaed; }\n");
    WriteFile(folder + "/dark13.qss",
              "QWidget { background-color: #202124; color: #e8eaed; font-size: 13pt; }\n");
    WriteFile(folder + "/buttons13.qss",
              "QPushButton { background-color: #ddd; font-size: 13pt }\n");
    ASSERT_TRUE(QDir(folder).mkpath("config/qt6ct"));
    if (look.qt6ct)
        WriteFile(folder + "/config/qt6ct/qt6ct.conf",
                  QByteArray::fromStdString(In(folder, look.qt6ct)));
    if (look.scheme)
        WriteFile(folder + "/scheme.conf", SchemeLine(look.scheme).toUtf8());

    // Nothing of the desktop this test runs on reaches the game, only the look's own settings.
    std::vector<std::string> env = {"QT_QPA_PLATFORMTHEME",
                                    "GTK_THEME",
                                    "QT_STYLE_OVERRIDE",
                                    "XDG_CURRENT_DESKTOP",
                                    "DESKTOP_SESSION",
                                    "KDE_FULL_SESSION",
                                    "XDG_CONFIG_HOME=" + In(folder, "%F/config"),
                                    "XDG_DATA_HOME=" + In(folder, "%F/data"),
                                    "XDG_STATE_HOME=" + In(folder, "%F/state"),
                                    "PLAQUOR_PROBE_LOOK=" + folder.toStdString()};
    for (const std::string& variable : look.env)
        env.push_back(In(folder, variable));
    std::vector<std::string> args;
    for (const std::string& arg : look.args)
        args.push_back(In(folder, arg));
    const ChildRun run =
        RunChild((folder + "/plaquor").toStdString(), args, folder.toStdString(), env);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    {
        SCOPED_TRACE("at the start");
        const QImage window = QImage(folder + "/window.png").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(window.size(), QSize(427, 249));
        // The window takes the look's colour; beside the controls nothing else is drawn.
        EXPECT_EQ(window.pixel(400, 240) & RGB_MASK, look.window)
            << QColor(window.pixel(400, 240)).name().toStdString();
        ExpectWholeAndReadable(window, ReadTexts(folder + "/texts.txt"), look, "Show thumbnail");
        ExpectBoard(window, picture);
    }
    {
        SCOPED_TRACE("with the thumbnail shown");
        const QImage window =
            QImage(folder + "/thumbnail.png").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(window.size(), QSize(427, 249));
        ExpectWholeAndReadable(window, ReadTexts(folder + "/thumbnail.txt"), look,
                               "Hide thumbnail");
        ExpectBoard(window, picture);
        // The whole picture inside the thumbnail box's border of 2 pixels, 76 pixels a side:
        // each piece's colour at the centre of its third.
        for (int n = 0; n < 9; ++n) {
            const QPoint centre(264 + 2 + 76 * (2 * (n / 3) + 1) / 6,
                                40 + 2 + 76 * (2 * (n % 3) + 1) / 6);
            EXPECT_TRUE(Near(window.pixel(centre), PieceColor(n)))
                << "piece " << n << ": " << QColor(window.pixel(centre)).name().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Game, LooksTest, ::testing::ValuesIn(kLooks),
                         [](const auto& info) { return info.param.name; });

} // namespace
