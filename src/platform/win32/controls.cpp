#include "platform/form.h"
#include "platform/lifetime.h"
#include "platform/win32/accessibility.h"
#include "platform/win32/surface.h"
#include "platform/win32/wide.h"
#include "platform/win32/widgets.h"

#include <algorithm>
#include <commctrl.h>
#include <oleacc.h>
#include <utility>
#include <windows.h>

namespace platform {

namespace {

// Picture boxes have a sunken border of this many pixels at 96 DPI.
constexpr int kPictureBorder = 2;
// The room a button's caption leaves at each side, at 96 DPI.
constexpr int kButtonMargin = 4;

// Texts use CR LF for a new line, which Windows' own controls draw as one.
std::wstring ToWindows(const std::string& text) {
    return win32::Wide(text);
}

HWND MakeChild(FormWidget& form, const wchar_t* windowClass, DWORD style, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, windowClass, L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, form.hwnd,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The text's size in font, at the window's DPI.
SIZE TextSize(HWND hwnd, HFONT font, const std::wstring& text) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    RECT box{0, 0, 0, 0};
    if (text.empty()) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        box.bottom = metrics.tmHeight;
    } else {
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                  DT_CALCRECT | DT_NOPREFIX | DT_LEFT | DT_NOCLIP);
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return {box.right - box.left, box.bottom - box.top};
}

// Oleacc's identifiers, as its header gives them. Taking them from MinGW's uuid library would
// link its one object of all identifiers, which defines IID_IAccessible a second time beside
// the oleacc library's own.
constexpr CLSID kAccPropServices = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID kIAccPropServices = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr MSAAPROPID kPropName = {
    0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};
constexpr MSAAPROPID kPropDescription = {
    0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};

// What a screen reader is told of a window in place of what Windows' own proxy for it says;
// an empty text lets the proxy's answer stand.
void Annotate(HWND hwnd, const MSAAPROPID& property, const std::wstring& text) {
    IAccPropServices* services = nullptr;
    if (!hwnd || FAILED(CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                         kIAccPropServices, reinterpret_cast<void**>(&services))))
        return;
    if (text.empty())
        services->ClearHwndProps(hwnd, OBJID_CLIENT, CHILDID_SELF, &property, 1);
    else
        services->SetHwndPropStr(hwnd, OBJID_CLIENT, CHILDID_SELF, property, text.c_str());
    services->Release();
}

} // namespace

// ControlWidget

ControlWidget::ControlWidget(Form& parent, Kind what) : form(parent), kind(what) {
    FormWidget& window = parent.widget();
    switch (kind) {
    case Kind::kButton:
        hwnd = MakeChild(window, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP);
        break;
    case Kind::kLabel:
        // Notifies, so that the tool tip sees the mouse over it.
        hwnd = MakeChild(window, WC_STATICW, SS_LEFT | SS_NOPREFIX | SS_NOTIFY);
        break;
    case Kind::kPicture:
        hwnd = MakeChild(window, kPictureClass, 0, WS_EX_CLIENTEDGE);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        break;
    case Kind::kShape:
        break;
    }
    if (hwnd)
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(window.font), FALSE);
}

ControlWidget::~ControlWidget() {
    if (hwnd)
        DestroyWindow(hwnd);
    if (font)
        DeleteObject(font);
}

void ControlWidget::applyPlace() {
    FormWidget& window = form.widget();
    const RECT at = window.scaled(place);
    if (hwnd)
        SetWindowPos(hwnd, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    else
        window.invalidate(place);
    if (kind == Kind::kButton)
        fitText();
}

void ControlWidget::setVisible(bool on) {
    visible = on;
    if (hwnd)
        ShowWindow(hwnd, on ? SW_SHOWNA : SW_HIDE);
    else
        form.widget().invalidate(place);
}

void ControlWidget::fitText() {
    FormWidget& window = form.widget();
    HFONT chosen = window.font;
    int pixels = window.scaled(window.fontPixels);
    SIZE size = TextSize(hwnd, chosen, text);
    // The room at the window's DPI; a label fits only once the window shows, since until then
    // it may still be on its way to its place.
    SIZE fits{};
    if (kind == Kind::kButton) {
        const RECT at = window.scaled(place);
        fits = {at.right - at.left - 2 * window.scaled(kButtonMargin), at.bottom - at.top};
    } else {
        const SIZE space = window.roomOf(*this);
        fits = IsWindowVisible(window.hwnd) ? SIZE{window.scaled(space.cx), window.scaled(space.cy)}
                                            : size;
    }
    HFONT smaller = nullptr;
    while ((size.cx > fits.cx || size.cy > fits.cy) && pixels > 2) {
        if (smaller)
            DeleteObject(smaller);
        smaller = MakeFont(--pixels, window.dpi);
        size = TextSize(hwnd, smaller, text);
    }
    if (font)
        DeleteObject(font);
    font = smaller;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font : chosen), TRUE);
    if (kind == Kind::kLabel) {
        place.right = place.left + window.unscaledUp(size.cx);
        place.bottom = place.top + window.unscaledUp(size.cy);
        const RECT at = window.scaled(place);
        SetWindowPos(hwnd, nullptr, at.left, at.top, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd, nullptr, TRUE);
        if (sized)
            sized();
    }
}

Color SystemColor(int index) {
    switch (index) {
    case kColorWindowFrame:
        return FromColorRef(GetSysColor(COLOR_WINDOWFRAME));
    case kColorActiveBorder:
        return FromColorRef(GetSysColor(COLOR_ACTIVEBORDER));
    default:
        return FromColorRef(GetSysColor(COLOR_BTNFACE));
    }
}

// Control

Control::Control(Form& parent, std::unique_ptr<ControlWidget> widget)
    : form_(parent), widget_(std::move(widget)) {
    parent.controls_.push_back(this);
}

Control::~Control() {
    // Screen readers are shown the form's controls, so a control gone leaves the list.
    std::erase(form_.controls_, this);
}

void Control::ApplyGeometry() {
    widget_->place = {ToPixels(left_), ToPixels(top_), ToPixels(left_) + ToPixels(width_),
                      ToPixels(top_) + ToPixels(height_)};
    widget_->applyPlace();
    Resized();
}

void Control::SetVisible(bool visible) {
    visible_ = visible;
    widget_->setVisible(visible);
}

void Control::SetTabIndex(int index) {
    tabIndex_ = index;
}

void Control::SetToolTip(const std::string& text) {
    toolTip_ = text;
    if (!widget_->hwnd)
        return;
    form_.widget().setToolTip(widget_->hwnd, ToWindows(text));
    if (!widget_->ownDescription)
        Annotate(widget_->hwnd, kPropDescription, ToWindows(text));
}

void Control::SetAccessibleName(const std::string& text) {
    // A box that shows no text of its own is named by its window's text too.
    if (widget_->kind == ControlWidget::Kind::kPicture)
        SetWindowTextW(widget_->hwnd, ToWindows(text).c_str());
    Annotate(widget_->hwnd, kPropName, ToWindows(text));
}

void Control::SetAccessibleDescription(const std::string& text) {
    // An empty description gives the tool tip back its place.
    widget_->ownDescription = !text.empty();
    Annotate(widget_->hwnd, kPropDescription, ToWindows(text.empty() ? toolTip_ : text));
}

void Control::AdoptWidgetSize() {
    width_ = static_cast<float>(widget_->place.right - widget_->place.left) * kTwipsPerPixel;
    height_ = static_cast<float>(widget_->place.bottom - widget_->place.top) * kTwipsPerPixel;
}

// CommandButton

CommandButton::CommandButton(Form& parent)
    : Control(parent, std::make_unique<ControlWidget>(parent, ControlWidget::Kind::kButton)) {}

void CommandButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    widget().text = ToWindows(caption);
    SetWindowTextW(widget().hwnd, widget().text.c_str());
    widget().fitText();
}

void CommandButton::OnClick(std::function<void()> handler) {
    // While a dialog is open the form takes no clicks; a screen reader's press of a button
    // comes as a click all the same, and is dropped as the mouse's would be.
    widget().onClick = [this, handler = std::move(handler)] {
        if (!widget().form.widget().dialogOpen())
            Dispatch(handler);
    };
}

// Label

Label::Label(Form& parent)
    : Control(parent, std::make_unique<ControlWidget>(parent, ControlWidget::Kind::kLabel)) {
    widget().sized = [this] { AdoptWidgetSize(); };
}

void Label::SetCaption(const std::string& caption) {
    caption_ = caption;
    widget().text = ToWindows(caption);
    SetWindowTextW(widget().hwnd, widget().text.c_str());
    widget().fitText();
}

void Label::Resized() {
    // The room to fit the text into changes with the place.
    widget().fitText();
}

// Shape

Shape::Shape(Form& parent)
    : Control(parent, std::make_unique<ControlWidget>(parent, ControlWidget::Kind::kShape)) {}

void Shape::SetBackStyle(BackStyle style) {
    widget().opaque = style == kOpaque;
    widget().form.widget().invalidate(widget().place);
}

void Shape::SetBackColor(Color color) {
    backColor_ = color;
    widget().fill = color;
    widget().form.widget().invalidate(widget().place);
}

// PictureBox

PictureBox::PictureBox(Form& parent)
    : Control(parent, std::make_unique<ControlWidget>(parent, ControlWidget::Kind::kPicture)) {
    HWND box = widget().hwnd;
    FormWidget& window = parent.widget();
    surface_ = std::make_unique<Surface>([box, &window](const RECT& area) {
        RECT at = window.scaled(area);
        // Half-covered pixels of a scaled image are painted too.
        InflateRect(&at, 1, 1);
        InvalidateRect(box, &at, FALSE);
    });
    surface_->setBackColor(SystemColor(-1));
    widget().surface = surface_.get();
}

PictureBox::~PictureBox() = default;

void PictureBox::SetAutoRedraw(bool on) {
    autoRedraw_ = on;
}

Color PictureBox::BackColor() const {
    return surface_->backColor();
}

float PictureBox::ScaleWidth() const {
    return static_cast<float>(surface_->size().cx) * kTwipsPerPixel;
}

float PictureBox::ScaleHeight() const {
    return static_cast<float>(surface_->size().cy) * kTwipsPerPixel;
}

std::int32_t PictureBox::hDC() const {
    return surface_->hDC();
}

void PictureBox::Cls() {
    surface_->clear();
}

void PictureBox::Resized() {
    const RECT& place = widget().place;
    surface_->resize({std::max<LONG>(0, place.right - place.left - 2 * kPictureBorder),
                      std::max<LONG>(0, place.bottom - place.top - 2 * kPictureBorder)});
}

LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* widget = reinterpret_cast<ControlWidget*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        if (widget && widget->surface) {
            RECT inner;
            GetClientRect(hwnd, &inner);
            const SIZE size = widget->surface->size();
            SetStretchBltMode(dc, HALFTONE);
            SetBrushOrgEx(dc, 0, 0, nullptr);
            ::StretchBlt(dc, 0, 0, inner.right, inner.bottom, widget->surface->dc(), 0, 0, size.cx,
                         size.cy, SRCCOPY);
        }
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Kept from the window beneath.
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace platform
