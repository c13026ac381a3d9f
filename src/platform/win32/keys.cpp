// The keys a form reacts to: whichever of its controls has the focus, the form takes their
// presses from its message loop before the control or the dialog manager sees them. An open
// dialog runs a loop of its own, which keeps them from the form.
#include "platform/form.h"
#include "platform/win32/widgets.h"

#include <windows.h>

namespace platform {

namespace {

struct Binding {
    UINT key;
    UINT modifiers;
};

Binding BindingOf(Key key) {
    switch (key) {
    case Key::kLeft:
        return {VK_LEFT, 0};
    case Key::kRight:
        return {VK_RIGHT, 0};
    case Key::kUp:
        return {VK_UP, 0};
    case Key::kDown:
        return {VK_DOWN, 0};
    case Key::kNew:
        return {'N', MK_CONTROL};
    case Key::kQuit:
        return {'Q', MK_CONTROL};
    case Key::kT:
        return {'T', 0};
    case Key::kCtrlR:
        return {'R', MK_CONTROL};
    case Key::kCtrlShiftN:
        return {'N', MK_CONTROL | MK_SHIFT};
    }
    return {0, 0};
}

} // namespace

std::string KeyText(Key key) {
    const Binding binding = BindingOf(key);
    std::string text;
    if (binding.modifiers & MK_CONTROL)
        text += "Ctrl+";
    if (binding.modifiers & MK_SHIFT)
        text += "Shift+";
    switch (binding.key) {
    case VK_LEFT:
        return text + "Left";
    case VK_RIGHT:
        return text + "Right";
    case VK_UP:
        return text + "Up";
    case VK_DOWN:
        return text + "Down";
    default:
        return text + static_cast<char>(binding.key);
    }
}

void Form::OnKey(Key key, bool repeats, std::function<void()> handler) {
    const Binding binding = BindingOf(key);
    widget_->keys.push_back({binding.key, binding.modifiers, repeats, std::move(handler)});
}

} // namespace platform
