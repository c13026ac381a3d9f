// What the tests share: a temporary application directory, BMP fixtures and answering the
// modal dialogs that the game opens.
#pragma once

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>

class QWidget;

// Installed as an event filter, counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        shows += event->type() == QEvent::Show;
        return false;
    }
};

// Each test gets its own application directory, so parallel tests never share a file.
class AppDirTest : public ::testing::Test {
protected:
    AppDirTest();
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    std::string Path(const QString& name) const { return FilePath(name).toStdString(); }

    QTemporaryDir dir_;
};

// Once a modal dialog is open, answer is called with it (from the event loop that the dialog
// runs); it must close the dialog. Fails the test if none opens within a few seconds.
void AnswerModal(std::function<void(QWidget*)> answer);
// Answers the next message box by pressing its only button; stores its text and title.
void AcceptMessageBox(QString* text = nullptr, QString* title = nullptr);

// Writes image as a BMP file; Indexed8 images give 8-bit files, others 24-bit.
void WriteBmp(const QString& path, const QImage& image);
// A 240 x 240 picture whose nine 80 x 80 pieces each have a flat colour of their own plus a
// small mark that tells the piece's orientation.
QImage NinePiecePicture();
// Colour of piece n (3 * column + row) of NinePiecePicture.
QRgb PieceColor(int n);
