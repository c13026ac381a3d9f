// The README's command that turns a photo into a picture, run as the README writes it, on a
// photo-sized JPEG; the game then starts on what it made.
#include "app/frmMain.h"
#include "board/tiles.h"
#include "platform/lifetime.h"
#include "platform/qt/qtaccess.h"
#include "support/testkit.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {

// The photo: a 768 x 768 middle square of nine 256 x 256 blocks, between two 128-pixel strips
// that the crop must cut away. Block (column c, row r) is kBlocks[3 * c + r].
constexpr int kBlock = 256;
constexpr int kStrip = 128;
constexpr QRgb kStripColor = 0xffff00ff;
constexpr QRgb kBlocks[9] = {0xffc00000, 0xff00c000, 0xff0000c0, 0xffc0c000, 0xff00c0c0,
                             0xffc000c0, 0xff808080, 0xffffffff, 0xff603000};

QImage Photo() {
    QImage photo(2 * kStrip + 3 * kBlock, 3 * kBlock, QImage::Format_RGB32);
    photo.fill(kStripColor);
    QPainter p(&photo);
    for (int n = 0; n < 9; ++n)
        p.fillRect(kStrip + n / 3 * kBlock, n % 3 * kBlock, kBlock, kBlock, QColor(kBlocks[n]));
    return photo;
}

// The one line of the README's "Your own picture" section that runs convert.
QString ReadmeCommand() {
    QFile readme(PLAQUOR_README);
    EXPECT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QString section = text.section(QStringLiteral("\n## Your own picture\n"), 1)
                                .section(QRegularExpression(QStringLiteral("\n## ")), 0, 0);
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^convert .*$"), QRegularExpression::MultilineOption)
            .match(section);
    EXPECT_TRUE(line.hasMatch()) << "no convert command in the README's picture section";
    return line.captured();
}

// JPEG and the resize blur colours by a few steps; another block is far off.
bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

class ReadmePicture : public AppDirTest {};

TEST_F(ReadmePicture, TheDocumentedCommandMakesAPictureTheGameStartsOn) {
    const QString command = ReadmeCommand();
    ASSERT_TRUE(command.contains(QStringLiteral("photo.jpg")) &&
                command.contains(QStringLiteral("picture.bmp")))
        << command.toStdString();
    ASSERT_TRUE(Photo().save(FilePath("photo.jpg"), "JPG", 95));

    QProcess convert;
    convert.setWorkingDirectory(dir_.path());
    convert.setProcessChannelMode(QProcess::ForwardedChannels);
    convert.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(convert.waitForFinished(30000));
    ASSERT_EQ(convert.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(convert.exitCode(), 0) << command.toStdString();

    // The middle square, scaled to the board: each piece is one block, the strips are gone.
    const QImage picture = QImage(FilePath("picture.bmp")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(240, 240));
    for (int n = 0; n < 9; ++n)
        EXPECT_TRUE(Near(picture.pixel(n / 3 * 80 + 40, n % 3 * 80 + 40), kBlocks[n])) << n;
    for (const QPoint edge : {QPoint(0, 120), QPoint(239, 120)})
        EXPECT_FALSE(Near(picture.pixel(edge), kStripColor));

    ASSERT_TRUE(QFile::rename(FilePath("picture.bmp"), FilePath("puzzle.bmp")));
    // A refused picture would open the fatal error box; close it, so that the test can say so.
    QString refusal;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&refusal] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refusal = box->windowTitle() + QStringLiteral(": ") + box->text();
            box->accept();
        }
    });
    watch.start(10);
    FrmMain form;
    platform::Start(form);
    watch.stop();
    ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    ASSERT_FALSE(platform::HasEnded());

    // Every piece but the gap shows its block where it stands now.
    const QImage board =
        platform::WidgetOf(form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::int16_t gap = FindBlank();
    for (std::int16_t n = 0; n < 9; ++n) {
        if (n != gap) {
            EXPECT_TRUE(Near(board.pixel(Tiles[n].X + 40, Tiles[n].Y + 40), kBlocks[n])) << n;
        }
    }
}

} // namespace
