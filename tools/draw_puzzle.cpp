// Draws Plaquor's default 240 x 240 picture: a countryside scene laid out so
// that each of the nine 80 x 80 pieces holds its own landmark.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

// Paints one scene onto a single image, back to front, and saves it as a BMP. main owns the image
// and lends one QPainter to the drawing functions in turn, so later shapes cover earlier ones and
// the call order decides what stays visible. Pen and brush carry over from call to call, so a
// function sets what it needs before drawing; clip and transform changes are wrapped in save and
// restore. Coordinates are absolute pixels with y growing downwards, so changing this constant
// would resize the canvas but not the scene.
constexpr int kSize = 240;

// The fill goes down to y = 140 although the gradient stops at 130, and the last colour simply
// continues. The back hill's edge lies no lower than y = 128, so the overlap leaves no white strip
// between sky and ground.
void DrawSky(QPainter& p) {
    QLinearGradient sky(0, 0, 0, 130);
    sky.setColorAt(0.0, QColor(38, 84, 168));
    sky.setColorAt(0.55, QColor(104, 160, 222));
    sky.setColorAt(1.0, QColor(250, 196, 150));
    p.fillRect(0, 0, kSize, 140, sky);

    // A warm glow around the sun makes the left sky differ from the right.
    QRadialGradient glow(42, 44, 150);
    // Alpha falls from 220 at the centre to 90 at 67.5 px and 0 at 150 px, so on the sun's row the
    // glow ends near x = 192. The last two stops share one colour, so only the opacity fades
    // there.
    glow.setColorAt(0.0, QColor(255, 214, 120, 220));
    glow.setColorAt(0.45, QColor(255, 150, 110, 90));
    glow.setColorAt(1.0, QColor(255, 150, 110, 0));
    p.fillRect(0, 0, kSize, 140, glow);
}

void DrawSun(QPainter& p) {
    const QPointF c(42, 42);
    p.setPen(QPen(QColor(255, 226, 90), 3, Qt::SolidLine, Qt::RoundCap));
    // Twelve rays stand 30 degrees apart, turned by 15 so that none lies on an axis. They start 28
    // px out, clear of the 22 px disc, and alternate between ending at 38 and 34.
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6.0 + M_PI / 12.0;
        const double inner = 28;
        const double outer = (i % 2 == 0) ? 38 : 34;
        p.drawLine(c + QPointF(qCos(a) * inner, qSin(a) * inner),
                   c + QPointF(qCos(a) * outer, qSin(a) * outer));
    }
    // The gradient's centre sits 6 px up and left of the disc's, which puts the highlight off
    // centre. The far rim is about 30 px from it, beyond the radius of 26, and takes the last
    // colour.
    QRadialGradient disc(c - QPointF(6, 6), 26);
    disc.setColorAt(0.0, QColor(255, 250, 200));
    disc.setColorAt(1.0, QColor(255, 176, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(c, 22, 22);
}

// Builds one outline from three ellipses and a rounded bar, then paints it twice: a darker copy
// shifted down and right, and the cloud over it. The shift is not scaled. The colour needs at
// least 40 red, 30 green and 10 blue, or the subtraction leaves QColor's valid range.
void DrawCloud(QPainter& p, QPointF at, double scale, QColor colour) {
    QPainterPath cloud;
    // The default odd-even rule would leave holes where two of the shapes overlap.
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(at + QPointF(-18, -2) * scale, 14 * scale, 10 * scale);
    cloud.addEllipse(at + QPointF(0, -9) * scale, 16 * scale, 14 * scale);
    cloud.addEllipse(at + QPointF(18, -3) * scale, 13 * scale, 10 * scale);
    cloud.addRoundedRect(QRectF(at.x() - 30 * scale, at.y() - 4 * scale, 60 * scale, 12 * scale),
                         6 * scale, 6 * scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(colour.red() - 40, colour.green() - 30, colour.blue() - 10));
    p.drawPath(cloud.translated(1.5, 2.5));
    p.setBrush(colour);
    p.drawPath(cloud);
}

void DrawBirds(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 70), 1.6, Qt::SolidLine, Qt::RoundCap));
    // drawPath also fills, and DrawCloud leaves a brush set; without this the open wing curves
    // would be filled in.
    p.setBrush(Qt::NoBrush);
    const QPointF birds[] = {{100, 62}, {114, 56}, {126, 66}};
    for (const QPointF& b : birds) {
        QPainterPath wing;
        wing.moveTo(b + QPointF(-6, 0));
        wing.quadTo(b + QPointF(-3, -4), b);
        wing.quadTo(b + QPointF(3, -4), b + QPointF(6, 0));
        p.drawPath(wing);
    }
}

void DrawBalloon(QPainter& p) {
    const QPointF c(196, 36);
    const double rx = 20;
    const double ry = 23;

    p.setPen(QPen(QColor(90, 60, 40), 1));
    p.drawLine(QPointF(c.x() - 9, c.y() + 18), QPointF(c.x() - 5, c.y() + 34));
    p.drawLine(QPointF(c.x() + 9, c.y() + 18), QPointF(c.x() + 5, c.y() + 34));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 96, 50));
    p.drawRect(QRectF(c.x() - 6, c.y() + 33, 12, 9));

    // The curves only lean towards their control points: those lie up to 26 px to the side, yet
    // the envelope's half-width comes to about 17 px. It spans y = 13 to 63.
    QPainterPath envelope;
    envelope.moveTo(c.x(), c.y() + ry + 4);
    envelope.cubicTo(c.x() - rx - 6, c.y() + 6, c.x() - rx, c.y() - ry, c.x(), c.y() - ry);
    envelope.cubicTo(c.x() + rx, c.y() - ry, c.x() + rx + 6, c.y() + 6, c.x(), c.y() + ry + 4);

    // The clip trims the square stripes to the envelope. Without the matching restore, everything
    // drawn afterwards would be cut to the balloon's shape.
    p.save();
    p.setClipPath(envelope);
    const QColor stripes[] = {QColor(230, 57, 70), QColor(255, 200, 60), QColor(60, 170, 110),
                              QColor(70, 120, 230), QColor(160, 80, 200)};
    // Five stripes share the 52 px between the outer control points, so w is 10.4. Each is drawn
    // 0.5 px wider so that the antialiased joins show no seam.
    const double w = 2 * (rx + 6) / 5.0;
    for (int i = 0; i < 5; ++i) {
        p.setBrush(stripes[i]);
        p.drawRect(QRectF(c.x() - rx - 6 + i * w, c.y() - ry, w + 0.5, 2 * ry + 6));
    }
    QRadialGradient shade(c - QPointF(8, 10), 34);
    shade.setColorAt(0.0, QColor(255, 255, 255, 90));
    shade.setColorAt(1.0, QColor(0, 0, 0, 70));
    p.setBrush(shade);
    p.drawPath(envelope);
    p.restore();
}

// The ridge polygon ends in a flat base at y = 130, which the back hill, drawn next, hides.
void DrawMountains(QPainter& p) {
    QPolygonF far;
    far << QPointF(0, 130) << QPointF(0, 96) << QPointF(22, 74) << QPointF(40, 88)
        << QPointF(62, 70) << QPointF(92, 104) << QPointF(118, 92) << QPointF(150, 112)
        << QPointF(178, 96) << QPointF(210, 116) << QPointF(240, 100) << QPointF(240, 130);
    QLinearGradient rock(0, 70, 0, 130);
    rock.setColorAt(0.0, QColor(120, 100, 160));
    rock.setColorAt(1.0, QColor(170, 140, 180));
    p.setPen(Qt::NoPen);
    p.setBrush(rock);
    p.drawPolygon(far);

    p.setBrush(QColor(250, 250, 255));
    QPolygonF capLeft;
    // The second point repeats a summit of the ridge above, and the outer two lie on its slopes,
    // so moving that summit means moving this cap too. The last three points make the jagged snow
    // line.
    capLeft << QPointF(13, 83) << QPointF(22, 74) << QPointF(31, 81) << QPointF(26, 84)
            << QPointF(21, 80) << QPointF(17, 85);
    p.drawPolygon(capLeft);
    QPolygonF capRight;
    capRight << QPointF(52, 81) << QPointF(62, 70) << QPointF(72, 81) << QPointF(67, 84)
             << QPointF(62, 79) << QPointF(57, 85);
    p.drawPolygon(capRight);
}

// Both hills are opaque and run down to the bottom edge, so anything standing on the ground has to
// be drawn after them. In each outline the control points on either side of the middle join lie
// almost in line with it, which avoids a kink in the crest.
void DrawHills(QPainter& p) {
    QPainterPath back;
    back.moveTo(0, 240);
    back.lineTo(0, 128);
    back.cubicTo(50, 104, 110, 120, 160, 124);
    back.cubicTo(200, 127, 225, 112, 240, 110);
    back.lineTo(240, 240);
    QLinearGradient backFill(0, 105, 0, 180);
    backFill.setColorAt(0.0, QColor(120, 190, 90));
    backFill.setColorAt(1.0, QColor(70, 150, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(backFill);
    p.drawPath(back);

    QPainterPath front;
    front.moveTo(0, 240);
    front.lineTo(0, 168);
    front.cubicTo(60, 150, 130, 170, 170, 160);
    front.cubicTo(205, 151, 225, 160, 240, 156);
    front.lineTo(240, 240);
    QLinearGradient frontFill(0, 150, 240, 240);
    frontFill.setColorAt(0.0, QColor(96, 170, 60));
    frontFill.setColorAt(1.0, QColor(40, 120, 60));
    p.setBrush(frontFill);
    p.drawPath(front);
}

void DrawWindmill(QPainter& p) {
    QPolygonF tower;
    tower << QPointF(28, 158) << QPointF(34, 108) << QPointF(46, 108) << QPointF(52, 158);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 225, 200));
    p.drawPolygon(tower);
    p.setBrush(QColor(200, 80, 60));
    QPolygonF cap;
    cap << QPointF(31, 110) << QPointF(40, 98) << QPointF(49, 110);
    p.drawPolygon(cap);
    p.setBrush(QColor(110, 70, 40));
    p.drawRoundedRect(QRectF(36, 144, 8, 14), 3, 3);
    p.setBrush(QColor(90, 130, 200));
    p.drawRect(QRectF(37, 122, 6, 7));

    const QPointF hub(40, 110);
    p.save();
    p.translate(hub);
    p.rotate(20);
    // Each pass draws the same upright arm and sail around the origin, now at the hub, and then
    // turns the axes by 90 degrees, so the arms point to 20, 110, 200 and 290. The restore brings
    // back page coordinates for the hub, which covers the inner ends of the arms.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(120, 80, 50));
        p.drawRect(QRectF(-1, -30, 2, 30));
        p.setBrush(QColor(250, 245, 230));
        p.drawRect(QRectF(1, -29, 7, 22));
        p.rotate(90);
    }
    p.restore();
    p.setBrush(QColor(60, 40, 30));
    p.drawEllipse(hub, 3, 3);
}

void DrawHouse(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 220, 130));
    p.drawRect(QRectF(96, 122, 54, 42));
    p.setBrush(QColor(220, 190, 110));
    p.drawRect(QRectF(136, 122, 14, 42));

    // The chimney comes before the roof so that the roof hides its foot: the foot is at y = 114,
    // while the roof's slope passes y = 112 at the chimney's right side.
    p.setBrush(QColor(150, 70, 50));
    p.drawRect(QRectF(134, 96, 8, 18));
    QPolygonF roof;
    roof << QPointF(90, 124) << QPointF(123, 96) << QPointF(156, 124);
    p.setBrush(QColor(200, 50, 50));
    p.drawPolygon(roof);
    p.setBrush(QColor(160, 35, 40));
    p.drawRect(QRectF(90, 122, 66, 4));

    p.setBrush(QColor(120, 70, 40));
    p.drawRoundedRect(QRectF(116, 140, 14, 24), 3, 3);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(127, 153), 1.3, 1.3);

    // White 12 px squares become frames once 9 px panes are laid 1.5 px inside them. The bars at x
    // = 107 and 140 are the middles of the two windows, so they move with them.
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRectF(101, 132, 12, 12));
    p.drawRect(QRectF(134, 132, 12, 12));
    p.setBrush(QColor(110, 180, 230));
    p.drawRect(QRectF(102.5, 133.5, 9, 9));
    p.drawRect(QRectF(135.5, 133.5, 9, 9));
    p.setPen(QPen(QColor(255, 255, 255), 1.2));
    p.drawLine(QPointF(107, 133), QPointF(107, 143));
    p.drawLine(QPointF(140, 133), QPointF(140, 143));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(123, 110), 5, 5);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(123, 110), 3.6, 3.6);
}

void DrawTree(QPainter& p) {
    p.setPen(Qt::NoPen);
    QPolygonF trunk;
    trunk << QPointF(193, 178) << QPointF(197, 120) << QPointF(205, 120) << QPointF(209, 178);
    p.setBrush(QColor(120, 75, 40));
    p.drawPolygon(trunk);

    // All dark blobs go down before any light one, in two loops, so no shadow falls on a
    // neighbouring light blob. Being 1 px larger and shifted by (2, 3), the dark ones show about 3
    // px at the right and 4 px below.
    const QPointF blobs[] = {{186, 112}, {214, 110}, {200, 96}, {200, 120}, {188, 128}, {214, 128}};
    p.setBrush(QColor(30, 110, 50));
    for (const QPointF& b : blobs)
        p.drawEllipse(b + QPointF(2, 3), 17, 15);
    p.setBrush(QColor(50, 150, 60));
    for (const QPointF& b : blobs)
        p.drawEllipse(b, 16, 14);

    p.setBrush(QColor(230, 40, 50));
    const QPointF apples[] = {{184, 106}, {204, 92},  {218, 116},
                              {196, 124}, {210, 132}, {182, 128}};
    for (const QPointF& a : apples)
        p.drawEllipse(a, 3.2, 3.2);
}

void DrawPond(QPainter& p) {
    QRadialGradient water(QPointF(34, 200), 42);
    water.setColorAt(0.0, QColor(120, 200, 240));
    water.setColorAt(1.0, QColor(30, 100, 180));
    p.setPen(QPen(QColor(180, 160, 110), 3));
    p.setBrush(water);
    p.drawEllipse(QPointF(38, 204), 34, 20);

    p.setPen(QPen(QColor(220, 240, 255), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 198), QPointF(32, 198));
    p.drawLine(QPointF(40, 210), QPointF(56, 210));
    p.drawLine(QPointF(28, 214), QPointF(36, 214));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 160, 80));
    p.drawEllipse(QPointF(52, 198), 6, 3.5);
    p.setBrush(QColor(250, 140, 190));
    p.drawEllipse(QPointF(52, 197), 2.5, 2.5);

    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(26, 206), 7, 4.5);
    p.drawEllipse(QPointF(31, 201), 3.5, 3.5);
    p.setBrush(QColor(255, 150, 30));
    QPolygonF beak;
    beak << QPointF(34, 200) << QPointF(38, 201.5) << QPointF(34, 202.5);
    p.drawPolygon(beak);
    p.setBrush(QColor(20, 20, 20));
    p.drawEllipse(QPointF(32, 200), 0.8, 0.8);

    p.setPen(QPen(QColor(60, 110, 40), 2, Qt::SolidLine, Qt::RoundCap));
    // Stems rise from x = 64, 67, 70, 73 and 76 and fan out to 62, 66, 70, 74 and 78, with tops
    // alternating between y = 196 and 202. The two brown heads below are placed by hand on the
    // first and fourth stems and do not follow this loop.
    for (int i = 0; i < 5; ++i) {
        const double x = 64 + i * 3.0;
        p.drawLine(QPointF(x, 222), QPointF(x - 2 + i, 196 + (i % 2) * 6));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 70, 40));
    p.drawRoundedRect(QRectF(62, 190, 4, 10), 2, 2);
    p.drawRoundedRect(QRectF(71, 194, 4, 10), 2, 2);
}

// The outline goes down the left side, along the bottom edge and back up the right, widening from
// 12 px at the foot of the house door to 40 px at the bottom.
void DrawPath(QPainter& p) {
    QPainterPath road;
    road.moveTo(117, 164);
    road.cubicTo(110, 185, 140, 200, 118, 240);
    road.lineTo(158, 240);
    road.cubicTo(170, 200, 126, 186, 129, 164);
    road.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(222, 190, 140));
    p.drawPath(road);

    p.setBrush(QColor(180, 150, 110));
    const QPointF stones[] = {{124, 172}, {126, 186}, {136, 200}, {142, 214}, {138, 230}};
    for (const QPointF& s : stones)
        p.drawEllipse(s, 3, 2);

    // A fence runs across the piece so it differs from the plain meadow.
    p.setBrush(QColor(250, 250, 245));
    // Posts stand at x = 84, 90, 96, 102 and 108; the sixth would be at 114, past the 30 px rails
    // that end at 112, so the loop stops. The other stretch starts at 148, leaving the road open
    // between them.
    for (int i = 0; i < 6; ++i) {
        const double x = 84 + i * 6.0;
        if (x > 108)
            break;
        p.drawRect(QRectF(x, 176, 3, 18));
    }
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(150 + i * 7.0, 174, 3, 18));
    p.drawRect(QRectF(82, 180, 30, 2.5));
    p.drawRect(QRectF(82, 188, 30, 2.5));
    p.drawRect(QRectF(148, 178, 26, 2.5));
    p.drawRect(QRectF(148, 186, 26, 2.5));
}

// The stem is drawn first, from the centre, so that the petals cover its top; its length stays 14
// px whatever r is. Petal centres lie r out with radius 0.8 r, so neighbours overlap and the
// flower reaches 1.8 r: 8.1 px for r = 4.5.
void DrawFlower(QPainter& p, QPointF c, double r, QColor petal) {
    p.setPen(QPen(QColor(40, 110, 40), 1.5));
    p.drawLine(c, c + QPointF(0, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(petal);
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2.0 * M_PI / 5.0;
        p.drawEllipse(c + QPointF(qCos(a) * r, qSin(a) * r), r * 0.8, r * 0.8);
    }
    p.setBrush(QColor(255, 220, 60));
    p.drawEllipse(c, r * 0.6, r * 0.6);
}

void DrawFlowers(QPainter& p) {
    DrawFlower(p, {180, 196}, 3.5, QColor(240, 80, 120));
    DrawFlower(p, {196, 206}, 4.5, QColor(250, 250, 250));
    DrawFlower(p, {214, 194}, 3.5, QColor(150, 90, 220));
    DrawFlower(p, {228, 212}, 4.0, QColor(255, 140, 40));
    DrawFlower(p, {184, 222}, 4.0, QColor(80, 140, 240));
    DrawFlower(p, {206, 226}, 3.5, QColor(240, 60, 60));
    DrawFlower(p, {224, 230}, 3.0, QColor(255, 230, 80));

    // A butterfly gives the corner its own accent.
    const QPointF b(212, 176);
    // The wings have no outline because DrawFlower leaves the painter without a pen; a call put in
    // between that sets one would change that. The body comes last to cover the place where the
    // wings meet.
    p.setBrush(QColor(255, 120, 200));
    p.drawEllipse(b + QPointF(-4, -2), 4, 3.2);
    p.drawEllipse(b + QPointF(4, -2), 4, 3.2);
    p.setBrush(QColor(255, 180, 230));
    p.drawEllipse(b + QPointF(-3, 2.5), 2.8, 2.2);
    p.drawEllipse(b + QPointF(3, 2.5), 2.8, 2.2);
    p.setBrush(QColor(40, 30, 30));
    p.drawRoundedRect(QRectF(b.x() - 0.8, b.y() - 4, 1.6, 9), 0.8, 0.8);
}

} // namespace

// Returns 2 for a wrong argument count, 1 if the picture cannot be saved and 0 on success. The
// 24-bit output matters to make_ico, whose reader rejects other depths.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }

    QImage image(kSize, kSize, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it gets a defined colour before antialiased
    // edges are blended onto it.
    image.fill(Qt::white);
    {
        // The inner block destroys the painter, which ends painting before the image is converted
        // and saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        DrawSky(p);
        DrawSun(p);
        DrawCloud(p, {124, 34}, 1.0, QColor(255, 255, 255));
        DrawCloud(p, {160, 74}, 0.55, QColor(250, 235, 240));
        DrawBirds(p);
        DrawBalloon(p);
        DrawMountains(p);
        DrawHills(p);
        DrawWindmill(p);
        DrawHouse(p);
        DrawTree(p);
        DrawPond(p);
        DrawPath(p);
        DrawFlowers(p);
    }

    // RGB888 makes Qt write a plain 24-bit BMP.
    if (!image.convertToFormat(QImage::Format_RGB888)
             .save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
