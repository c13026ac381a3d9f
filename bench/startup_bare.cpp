// The floor for the game's start-up: a plain Qt Widgets window of the same size and controls,
// ending after its first painted frame.
#include "support/first_paint.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The look the game's controls have: the same style and pixel font.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(10);
    QApplication::setFont(font);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Plaquor"));
    window.setFixedSize(427, 249);

    QFrame board(&window);
    board.setGeometry(0, 0, 240, 240);
    QFrame thumbnail(&window);
    thumbnail.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    thumbnail.setGeometry(264, 40, 80, 80);
    QLabel moves(QStringLiteral("# moves: 0\nHighscore: 0"), &window);
    moves.move(264, 1);
    QPushButton hint(QStringLiteral("Show thumbnail"), &window);
    hint.setGeometry(264, 125, 81, 33);
    QPushButton newGame(QStringLiteral("New Game"), &window);
    newGame.setGeometry(264, 168, 81, 33);
    QPushButton quit(QStringLiteral("Quit"), &window);
    quit.setGeometry(264, 211, 81, 33);

    AfterFirstPaint done(&window, [] { QCoreApplication::exit(0); });
    window.show();
    return QApplication::exec();
}
