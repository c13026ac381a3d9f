// What the form and its controls hold of their layout, in twips as set, the same whatever the
// toolkit beneath; each toolkit applies it in pixels.
#include "platform/form.h"

#include <algorithm>

namespace platform {

namespace {

// The stored frame of the window around its client area.
constexpr float kFrameWidth = 90;
constexpr float kFrameHeight = 375;

} // namespace

void Control::SetLeft(float twips) {
    left_ = twips;
    ApplyGeometry();
}

void Control::SetTop(float twips) {
    top_ = twips;
    ApplyGeometry();
}

void Control::SetWidth(float twips) {
    width_ = twips;
    ApplyGeometry();
}

void Control::SetHeight(float twips) {
    height_ = twips;
    ApplyGeometry();
}

void Control::Move(float left, float top, float width, float height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyGeometry();
}

void Form::SetAutoRedraw(bool on) {
    autoRedraw_ = on;
}

void Form::SetWidth(float twips) {
    width_ = twips;
    ApplySize();
}

void Form::SetHeight(float twips) {
    height_ = twips;
    ApplySize();
}

float Form::ScaleWidth() const {
    return width_ - kFrameWidth;
}

float Form::ScaleHeight() const {
    return height_ - kFrameHeight;
}

std::vector<Control*> Form::TabOrder() const {
    std::vector<Control*> order = controls_;
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
    return order;
}

} // namespace platform
