// Inside the platform layer only: the retained image of a form or picture box, a 32-bit DIB
// section at 96 DPI in a memory context, reachable from the graphics interface through its own
// device-context handle.
#pragma once

#include "platform/form.h"

#include <cstdint>
#include <functional>
#include <windows.h>

namespace platform {

class Surface {
public:
    // How much of the image follows the back colour when the desktop's palette changes. Whole:
    // none of it, it is all the surface's own. AsDrawn: all that lies beyond what drawing has
    // reached from the top-left corner; a form's client area is mostly its controls, and its
    // own drawing fills only a corner of it.
    enum class Keep { Whole, AsDrawn };

    // changed is called with the area drawn after every drawing into the image, to schedule a
    // repaint of just that area.
    explicit Surface(std::function<void(const RECT&)> changed, Keep keep = Keep::Whole);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

    std::int32_t hDC() const { return handle_; }
    // The memory context that holds the image; drawing into it goes through drawn().
    HDC dc() const { return dc_; }
    SIZE size() const { return size_; }
    Color backColor() const { return back_; }
    void setBackColor(Color color);
    // For a back colour that follows the desktop's colours: beyond what has been drawn the
    // surface shows the new colour at once, and what has been drawn stays.
    void followBackColor(Color color);

    // Keeps what fits of the old image; new pixels get the back colour.
    void resize(SIZE size);
    // Fills the image with the back colour.
    void clear();
    // After drawing into area of the image.
    void drawn(const RECT& area);

private:
    void fill(const RECT& area, Color color);

    std::function<void(const RECT&)> changed_;
    Keep keep_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_ = nullptr;
    SIZE size_{0, 0};
    // How far drawing has reached since the last clear.
    SIZE reach_{0, 0};
    Color back_ = 0xFFFFFF;
    std::int32_t handle_;
};

} // namespace platform
