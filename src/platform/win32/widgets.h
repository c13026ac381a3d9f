// Inside the platform layer only: the windows behind the form and its controls. Places are kept
// in pixels at 96 DPI and scaled to the window's DPI when they are applied.
#pragma once

#include "platform/form.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

namespace platform {

class Surface;

inline int ToPixels(float twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

// 0xRRGGBB and Windows' 0x00BBGGRR.
inline COLORREF ToColorRef(Color color) {
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}
inline Color FromColorRef(COLORREF color) {
    return (Color{GetRValue(color)} << 16) | (Color{GetGValue(color)} << 8) | GetBValue(color);
}

class ControlWidget {
public:
    enum class Kind { kButton, kLabel, kShape, kPicture };
    // Shapes have no window of their own: the form draws them above its image.
    ControlWidget(Form& form, Kind kind);
    ControlWidget(const ControlWidget&) = delete;
    ControlWidget& operator=(const ControlWidget&) = delete;
    ~ControlWidget();

    // Puts the window at place, scaled to the form's DPI, and sizes its caption's font.
    void applyPlace();
    void setVisible(bool visible);
    // The largest size of the form's font, at most its own, in which the text fits the
    // window's room; for a label, the text's size at 96 DPI as well.
    void fitText();

    Form& form;
    const Kind kind;
    HWND hwnd = nullptr;
    RECT place{0, 0, 0, 0};
    bool visible = true;
    std::wstring text;
    // The caption's font where it is smaller than the form's.
    HFONT font = nullptr;
    std::function<void()> onClick;
    std::function<void()> sized;
    bool opaque = false;
    Color fill = 0xFFFFFF;
    Surface* surface = nullptr;
    // Whether screen readers are told a description of the control's own, not its tool tip.
    bool ownDescription = false;
};

class FormWidget {
public:
    explicit FormWidget(Form& form);
    FormWidget(const FormWidget&) = delete;
    FormWidget& operator=(const FormWidget&) = delete;
    ~FormWidget();

    struct KeyBinding {
        UINT key;
        // MK_SHIFT, MK_CONTROL as they must be held, Alt never.
        UINT modifiers;
        bool repeats;
        std::function<void()> handler;
    };
    // Whether the message is a press of one of the form's keys, which it then has acted on.
    bool takeKey(const MSG& message);
    void makeBoard();
    // The client area at the window's DPI for one at 96 DPI.
    int scaled(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi), 96); }
    RECT scaled(const RECT& place) const {
        return {scaled(place.left), scaled(place.top), scaled(place.right), scaled(place.bottom)};
    }
    int unscaledUp(int pixels) const {
        return (pixels * 96 + static_cast<int>(dpi) - 1) / static_cast<int>(dpi);
    }
    // A label's room at 96 DPI: from its place to the window's right edge and down to the
    // first control beneath it.
    SIZE roomOf(const ControlWidget& label) const;
    // Paints area of the window's client area (at the window's DPI) onto target, whose origin
    // lies at origin of the client area: the image and the shapes above it.
    void compose(HDC target, const RECT& area, POINT origin);
    // The window's image changed in area, at 96 DPI.
    void invalidate(const RECT& area);
    // The window's outer size for its client area at its DPI.
    void applySize();
    // Fonts, sizes and places again at a new DPI, the window moved to place.
    void applyDpi(UINT newDpi, const RECT& place);
    void setFont();
    // Once the window shows: labels fit their room.
    void shown();
    void press(std::int16_t button, WPARAM keys, LPARAM at);
    LRESULT formMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT boardMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool dialogOpen() const { return hwnd && !IsWindowEnabled(hwnd); }
    void setToolTip(HWND control, const std::wstring& text);
    HBRUSH backBrush();

    Form& form;
    HWND hwnd = nullptr;
    HWND board = nullptr;
    HWND toolTips = nullptr;
    RECT boardPlace{0, 0, 0, 0};
    // The control that had the focus when the window was last active.
    HWND lastFocus = nullptr;
    // Files dropped, each waiting for its drop to be over.
    std::deque<std::string> droppedFiles;
    UINT dpi = 96;
    HFONT font = nullptr;
    int fontPixels = 12;
    SIZE client{0, 0};
    std::vector<KeyBinding> keys;
    HBRUSH brush = nullptr;
    Color brushColor = 0;
};

// The form's window class and message handling, shared by the form and its controls.
LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK BoardProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
inline constexpr const wchar_t* kFormClass = L"PlaquorForm";
inline constexpr const wchar_t* kBoardClass = L"PlaquorBoard";
inline constexpr const wchar_t* kPictureClass = L"PlaquorPicture";
// Runs the form's handlers that wait for its next paint.
inline constexpr UINT kAfterPaintMessage = WM_APP + 1;
inline constexpr UINT kDropMessage = WM_APP + 2;
void RegisterClasses();
// The message font of the desktop in this many pixels.
HFONT MakeFont(int pixels, UINT dpi);
// A form that goes is no longer the start-up form.
void ForgetForm(const Form& form);
// The form's resolved back colour: a system colour looked up now.
Color ResolvedColor(Color color);

} // namespace platform
