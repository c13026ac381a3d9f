// Inside the platform layer only: the retained image of a form or picture box, reachable from
// the graphics interface through its own device-context handle.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <functional>

namespace platform {

class Surface {
public:
    // How much of the image is kept. Whole: all of it, from its first use. AsDrawn: from the
    // top-left corner only as far as drawing has reached, the back colour showing beyond; a
    // form's client area is mostly its controls, and its own drawing fills only a corner of it.
    enum class Keep { Whole, AsDrawn };

    // changed is called with the area drawn after every drawing into the image, to schedule a
    // repaint of just that area.
    explicit Surface(std::function<void(const QRect&)> changed, Keep keep = Keep::Whole);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

    std::int32_t hDC() const { return handle_; }
    QRect rect() const { return {{}, size_}; }
    // The whole image, for reading. It is made when it is first used, at the size last asked
    // for, so the sizes a control passes through while it is laid out cost nothing.
    const QImage& image() const { return materialized(size_); }
    // An image holding at least area of the surface, for drawing into.
    QImage& imageCovering(const QRect& area) {
        return materialized({area.x() + area.width(), area.y() + area.height()});
    }
    // Paints the part of the surface that update needs, with the surface placed at a point of
    // the painter's device.
    void paint(QPainter& painter, QPoint at, const QRect& update) const;
    QColor backColor() const { return back_; }
    void setBackColor(QColor color);
    // For a back colour that follows the desktop's colours: beyond what has been drawn the
    // surface shows the new colour at once, and what has been drawn stays.
    void followBackColor(QColor color) { back_ = color; }

    // Keeps what fits of the old image; new pixels get the back colour.
    void resize(QSize size) { size_ = size; }
    // Fills the image with the back colour.
    void clear();
    void changed(const QRect& area) const { changed_(area); }

private:
    // The image, grown to reach at least as far as reach, and never past the surface's size.
    QImage& materialized(QSize reach) const;
    // The image as far as it is kept: all of it, or as far as drawing has reached.
    QImage& asKept() const { return materialized(keep_ == Keep::Whole ? size_ : QSize()); }

    std::function<void(const QRect&)> changed_;
    Keep keep_;
    mutable QImage image_;
    QSize size_;
    QColor back_ = Qt::white;
    std::int32_t handle_;
};

// Qt's raster engine hands any fill or image draw taller than about 96 rows to its thread
// pool. For images of this size the hand-off costs far more than the drawing, and every press
// would wait for it, so tall areas are drawn in bands.
inline constexpr int kBandRows = 64;

// Draws part of image with its top-left corner at a point of the painter's device.
inline void DrawInBands(QPainter& painter, QPoint at, const QImage& image, const QRect& part) {
    for (int top = part.top(); top <= part.bottom(); top += kBandRows) {
        const QRect band(part.left(), top, part.width(),
                         std::min(kBandRows, part.bottom() - top + 1));
        painter.drawImage(at + band.topLeft() - part.topLeft(), image, band);
    }
}

// Fills an area in bands, for the same reason.
inline void FillInBands(QPainter& painter, const QRect& area, const QColor& color) {
    for (int top = area.top(); top <= area.bottom(); top += kBandRows)
        painter.fillRect(area.left(), top, area.width(),
                         std::min(kBandRows, area.bottom() - top + 1), color);
}

} // namespace platform
