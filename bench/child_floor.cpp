// The floor of any picture child that decodes with Qt: a program linked to Qt Gui alone that
// makes one pixel and ends, which costs what mapping and binding Qt's libraries cost.
#include <QImage>

int main() {
    const QImage pixel(1, 1, QImage::Format_RGB32);
    return pixel.isNull() ? 1 : 0;
}
