// Inside the platform layer only: the retained image of a form or picture box, reachable from
// the graphics interface through its own device-context handle.
#pragma once

#include <QColor>
#include <QImage>
#include <cstdint>
#include <functional>

namespace platform {

class Surface {
public:
    // changed is called after every drawing into the image, to schedule a repaint.
    explicit Surface(std::function<void()> changed);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

    std::int32_t hDC() const { return handle_; }
    const QImage& image() const { return image_; }
    QImage& image() { return image_; }
    QColor backColor() const { return back_; }
    void setBackColor(QColor color) { back_ = color; }

    // Keeps what fits of the old image; new pixels get the back colour.
    void resize(QSize size);
    // Fills the image with the back colour.
    void clear();
    void changed() const { changed_(); }

private:
    std::function<void()> changed_;
    QImage image_;
    QColor back_ = Qt::white;
    std::int32_t handle_;
};

} // namespace platform
