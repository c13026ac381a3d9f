// Renders the game's window into a PNG without a display: `screenshot OUT.png [--won]`.
// With --won the board is put one slide from home and that slide is played, so the picture
// shows a won game. That game runs in a temporary folder with a copy of the picture, so its
// win saves a best there and never into the player's hscore.txt beside the tool.
#include "app/frmMain.h"
#include "board/tiles.h"
#include "platform/environment.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
void PlayWinningSlide(FrmMain& form) {
    Tiles = HomeTiles;
    std::int16_t gap = FindBlank();
    // The piece below the gap, or above it on the bottom row, slides back home.
    const std::int16_t neighbour = gap % 3 == 2 ? gap - 1 : gap + 1;
    MoveTile(neighbour);
    const TileRec& cell = Tiles[neighbour];
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    platform::Dispatch([&] {
        form.Form_MouseDown(1, 0, static_cast<float>(cell.X + 40) * 15,
                            static_cast<float>(cell.Y + 40) * 15);
    });
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [--won]\n", argv[0]);
        return 2;
    }
    platform::Application app(argc, argv);
    const bool won = argc > 2 && std::strcmp(argv[2], "--won") == 0;
    std::optional<QTemporaryDir> folder;
    if (won) {
        const QString picture = QFile::decodeName(platform::AppPath().c_str()) + "/puzzle.bmp";
        folder.emplace();
        if (!folder->isValid() || !QFile::copy(picture, folder->filePath("puzzle.bmp"))) {
            std::fprintf(stderr, "cannot copy the picture into a temporary folder\n");
            return 1;
        }
        platform::SetAppPath(QFile::encodeName(folder->path()).toStdString());
    }
    FrmMain form;
    platform::Start(form);
    if (platform::HasEnded()) {
        std::fprintf(stderr, "the game ended at start-up\n");
        return 1;
    }
    if (won)
        PlayWinningSlide(form);
    QApplication::processEvents();
    if (!platform::WidgetOf(form)->grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
