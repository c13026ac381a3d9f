// What the tests share: a temporary application directory, pictures and bytes for fixtures,
// and answering the modal dialogs that the game opens.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

class QTimer;
class QWidget;
namespace platform {
class InputDialog;
}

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

// Every test starts as a fresh process would: the program's and the graphics layer's state
// reset, no game, and no answer left waiting from the test before. Called once by main.
void IsolateEveryTest();
// Fails, and closes, every modal dialog that opens while no answer waits for it.
void WatchForUnexpectedDialogs();
// Drops the answers still waiting for a dialog, so that none outlives its test; returns how
// many there were.
int DropWaitingAnswers();

// Dialogs. A modal dialog that opens while no answer waits for it fails the test at once with
// its text, and is closed.

// Once a modal dialog is open, answer is called with it (from the event loop that the dialog
// runs); it must close the dialog. Fails the test if none opens within a few seconds.
void AnswerModal(std::function<void(QWidget*)> answer);
// What a message box showed.
struct SeenBox {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};
// Answers the next message box by its OK button, or by Enter when byKey is set; notes what it
// showed in seen.
void AnswerMessageBox(SeenBox* seen = nullptr, bool byKey = false);
// Answers the next message box by accepting it; inside runs with it first, if given.
void AcceptMessageBox(const std::function<void(QMessageBox*)>& inside);
// Answers the next input box with answer, which must close it.
void AnswerInputBox(std::function<void(platform::InputDialog*)> answer);

// While it lives, calls answer with every modal dialog that opens; answer may leave a dialog
// that is not its own to another answer.
class StandingAnswer {
public:
    explicit StandingAnswer(std::function<void(QWidget*)> answer);
    ~StandingAnswer();
    StandingAnswer(const StandingAnswer&) = delete;
    StandingAnswer& operator=(const StandingAnswer&) = delete;

private:
    std::unique_ptr<QTimer> poll_;
};

// Pictures.

// Writes image as a BMP file; Indexed8 images give 8-bit files, others 24-bit.
void WriteBmp(const QString& path, const QImage& image);
// A 240 x 240 picture whose nine 80 x 80 pieces each have a flat colour of their own plus a
// small mark that tells the piece's orientation.
QImage NinePiecePicture();
// Colour of piece n (3 * column + row) of NinePiecePicture.
QRgb PieceColor(int n);
// Three by three flat blocks of side block, in the piece colours; no marks.
QImage Blocks(int block = 80);
// A picture in which every pixel differs from every other.
QImage Gradient(int width, int height);
// The top-left pixels of a memory context, of the given size, copied out through a surface.
QImage ReadBack(std::int32_t dc, QSize size);

// Bytes and files.

// Replaces the file's content with bytes.
void WriteFile(const QString& path, const QByteArray& bytes);
// The file's content; empty when it cannot be read.
QByteArray ReadFile(const QString& path);
// Appends the bytes of value, least significant first.
template <class T> void AppendLittleEndian(QByteArray& bytes, T value) {
    char le[sizeof(T)];
    qToLittleEndian(value, le);
    bytes.append(le, sizeof le);
}
// The four bytes of value, least significant first.
QByteArray LittleEndian(std::int32_t value);
// Dates the file's modification time back a day, so that any later write shows in it;
// returns the new time.
std::filesystem::file_time_type AgeFile(const QString& path);
std::filesystem::file_time_type ModificationTime(const QString& path);
