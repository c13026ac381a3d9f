#include "testkit.h"

#include "platform/toolkit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <memory>

AppDirTest::AppDirTest() {
    EXPECT_TRUE(dir_.isValid());
    platform::SetAppPath(dir_.path().toStdString());
}

void AnswerModal(std::function<void(QWidget*)> answer) {
    // Owned by the application, so a poll that is still waiting when a test ends is freed too.
    auto* poll = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, answer = std::move(answer)] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(modal);
        } else if (clock->elapsed() > 5000) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog opened";
        }
    });
    poll->start(5);
}

void AcceptMessageBox(QString* text, QString* title) {
    AnswerModal([text, title](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << "the open dialog is not a message box";
        if (text)
            *text = box->text();
        if (title)
            *title = box->windowTitle();
        box->accept();
    });
}

void WriteBmp(const QString& path, const QImage& image) {
    QImageWriter writer(path, "bmp");
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

QRgb PieceColor(int n) {
    static const QRgb colors[9] = {0xffe6194b, 0xff3cb44b, 0xffffe119, 0xff4363d8, 0xfff58231,
                                   0xff911eb4, 0xff46f0f0, 0xfff032e6, 0xffbcf60c};
    return colors[n];
}

QImage NinePiecePicture() {
    QImage image(240, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int n = 0; n < 9; ++n) {
        const QRect piece(80 * (n / 3), 80 * (n % 3), 80, 80);
        painter.fillRect(piece, QColor::fromRgb(PieceColor(n)));
        painter.fillRect(piece.left() + 4, piece.top() + 4, 8, 8, Qt::black);
    }
    return image;
}
