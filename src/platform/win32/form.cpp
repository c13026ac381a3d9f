/*
 * Puts a form on the screen as a Win32 window and brings its messages back to the form. Form is
 * the side the program calls; FormWidget holds the window, its font, its tool tips and the board,
 * a child window that stands for the table. FormProc and BoardProc find the FormWidget in the
 * window's user data and pass each message on to it, and both windows paint through compose from
 * the form's one surface. Places are kept in pixels at 96 DPI and scaled when they are handed to
 * Windows, so a change of DPI needs no new layout.
 */
#include "platform/form.h"

#include "platform/lifetime.h"
#include "platform/win32/accessibility.h"
#include "platform/win32/surface.h"
#include "platform/win32/wide.h"
#include "platform/win32/widgets.h"

#include <algorithm>
#include <commctrl.h>
#include <shellapi.h>
#include <utility>
#include <windows.h>
#include <windowsx.h>

namespace platform {

namespace {

// The table's focus shows as a bar this wide in the outline of this many pixels that runs
// beside the table's right and bottom edges, where no picture is drawn.
constexpr int kTableOutline = 9;
constexpr int kFocusBar = 3;
// Tool tips break their lines at this width, at 96 DPI, and where the text breaks them.
constexpr int kToolTipWidth = 400;

// The top bit marks a colour as the number of a system colour: 0x8000000F resolves to system
// colour 15.
constexpr Color kSystemColorFlag = 0x80000000u;
// Neither a sizing frame nor a maximize box, so the player cannot resize the window. applySize
// computes the outer size from this same style; the two must agree or the client area comes out
// wrong.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

FormWidget* FormOf(HWND hwnd) {
    return reinterpret_cast<FormWidget*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Shift is 1, Ctrl 2 and Alt 4, added up: Shift with Alt gives 5. A mouse message carries the
// first two in its flags but not Alt, which is asked of the keyboard.
std::int16_t ShiftOf(WPARAM keys) {
    return static_cast<std::int16_t>((keys & MK_SHIFT ? 1 : 0) | (keys & MK_CONTROL ? 2 : 0) |
                                     (GetKeyState(VK_MENU) < 0 ? 4 : 0));
}

void FillRectColor(HDC dc, const RECT& area, COLORREF color) {
    SetDCBrushColor(dc, color);
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

} // namespace

// A negative height asks for the height of the characters, without the space above them, and a
// width of 0 lets the font keep its own proportions. The caller owns the font and deletes it.
HFONT MakeFont(int pixels, UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    metrics.lfMessageFont.lfHeight = -pixels;
    metrics.lfMessageFont.lfWidth = 0;
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

Color ResolvedColor(Color color) {
    if (color & kSystemColorFlag)
        return SystemColor(static_cast<int>(color & ~kSystemColorFlag));
    return color;
}

void RegisterClasses() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = FormProc;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The program's own icon when it carries one.
    form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (!form.hIcon)
        form.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);
    // The child classes start as copies of the form's and change what differs. None of them names
    // a background brush, so Windows fills nothing in before the window paints itself.
    WNDCLASSEXW board = form;
    board.lpfnWndProc = BoardProc;
    board.hIcon = nullptr;
    board.lpszClassName = kBoardClass;
    RegisterClassExW(&board);
    WNDCLASSEXW picture = board;
    picture.lpfnWndProc = PictureProc;
    picture.lpszClassName = kPictureClass;
    RegisterClassExW(&picture);
}

// FormWidget

FormWidget::FormWidget(Form& owner) : form(owner) {
    RegisterClasses();
    // FormProc receives this widget through the last argument and stores it while the call is
    // still running. The window is made hidden and without a size: the form's surface does not
    // exist yet, and a paint would need it.
    hwnd = CreateWindowExW(0, kFormClass, L"", kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                           nullptr, nullptr, GetModuleHandleW(nullptr), this);
    // Without a window, or when Windows gives no DPI, 96 stands in; press divides by this value,
    // so it must not be zero.
    dpi = hwnd ? GetDpiForWindow(hwnd) : 96;
    if (dpi == 0)
        dpi = 96;
    setFont();
    toolTips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    SendMessageW(toolTips, TTM_SETMAXTIPWIDTH, 0, scaled(kToolTipWidth));
    DragAcceptFiles(hwnd, TRUE);
}

FormWidget::~FormWidget() {
    if (toolTips)
        DestroyWindow(toolTips);
    if (hwnd) {
        // Cleared first, so that the messages sent during destruction go to the default procedure
        // and not to a widget that is being taken down. The board keeps its pointer: it goes as a
        // child of this window, while the members still exist, and its WM_DESTROY has to reach
        // boardMessage.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
    if (font)
        DeleteObject(font);
    if (brush)
        DeleteObject(brush);
}

// The size is read at 96 DPI and scaled afterwards, so fontPixels does not depend on the monitor:
// a height of -12 is kept as 12 and becomes 18 at 144 DPI. The old font is deleted here, so
// whoever calls this with controls in place must hand them the new one, as applyDpi does.
void FormWidget::setFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, 96);
    fontPixels = std::max(1, static_cast<int>(std::abs(metrics.lfMessageFont.lfHeight)));
    if (font)
        DeleteObject(font);
    font = MakeFont(scaled(fontPixels), dpi);
}

// How far a label may grow: across to the client's right edge, and down to the nearest visible
// control or board that starts at its top or lower and does not end to its left. For a label at
// left 50 and top 100, a control at top 140 limits the height to 40 if its right is 51; with a
// right of 50 its last pixel is 49, so it does not count.
SIZE FormWidget::roomOf(const ControlWidget& label) const {
    LONG bottom = client.cy;
    for (const Control* control : form.controls_) {
        const ControlWidget& other = control->widget();
        if (&other == &label || !other.visible)
            continue;
        if (other.place.top >= label.place.top && other.place.right - 1 >= label.place.left)
            bottom = std::min(bottom, other.place.top);
    }
    if (board && boardPlace.top >= label.place.top && boardPlace.right - 1 >= label.place.left)
        bottom = std::min(bottom, boardPlace.top);
    return {client.cx - label.place.left, bottom - label.place.top};
}

// True means that the key is used up and must go no further. Keys for other windows, keys while a
// dialog is open and keys pressed with Alt are left alone.
bool FormWidget::takeKey(const MSG& message) {
    if ((message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) || !hwnd ||
        (message.hwnd != hwnd && !IsChild(hwnd, message.hwnd)) || dialogOpen())
        return false;
    // The mouse flags serve here as the modifiers of a binding. They are compared as a whole, so a
    // binding for Ctrl does not answer to Ctrl with Shift.
    const UINT held =
        (GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0);
    if (GetKeyState(VK_MENU) < 0)
        return false;
    // Bit 30 is set when the key was already down, which makes this message an automatic repeat.
    const bool repeat = message.lParam & (LPARAM{1} << 30);
    for (const KeyBinding& binding : keys) {
        if (binding.key != message.wParam || binding.modifiers != held)
            continue;
        // A repeat that the binding does not want is swallowed all the same, so that it does not
        // reach the focused control. The first match ends the search, and the loop does not go on
        // over bindings that the handler may have changed.
        if (binding.repeats || !repeat)
            Dispatch(binding.handler);
        return true;
    }
    return false;
}

// The board covers the table and the outline to its right and below: a table of 300 by 200 pixels
// gets a board of 309 by 209 at 96 DPI. Its pointer is stored after the window is made, so
// messages sent during creation get the default treatment.
void FormWidget::makeBoard() {
    const AccessibleTable& table = form.table_;
    boardPlace = {ToPixels(table.left), ToPixels(table.top),
                  ToPixels(table.left) + ToPixels(table.width) + kTableOutline,
                  ToPixels(table.top) + ToPixels(table.height) + kTableOutline};
    const RECT at = scaled(boardPlace);
    board = CreateWindowExW(0, kBoardClass, win32::Wide(table.name).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP, at.left, at.top, at.right - at.left,
                            at.bottom - at.top, hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(board, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Both area and origin are in the form's client pixels at the window's DPI, and origin is the
// point that lies at the target's top left corner. The form passes 0, 0; for a board at 100, 50
// the form's pixel 120, 60 lands on the target's 20, 10.
void FormWidget::compose(HDC target, const RECT& area, POINT origin) {
    Surface& surface = *form.surface_;
    const SIZE size = surface.size();
    if (size.cx <= 0 || size.cy <= 0)
        return;
    // The image with the shapes above it, at 96 DPI, then onto the window at its DPI.
    HDC composed = CreateCompatibleDC(surface.dc());
    // Made to match the surface's context and not the new one, which still holds a monochrome
    // bitmap and would give another.
    HBITMAP pixels = CreateCompatibleBitmap(surface.dc(), size.cx, size.cy);
    HGDIOBJ original = SelectObject(composed, pixels);
    ::BitBlt(composed, 0, 0, size.cx, size.cy, surface.dc(), 0, 0, SRCCOPY);
    // Shapes made later lie beneath those made earlier.
    for (auto it = form.controls_.rbegin(); it != form.controls_.rend(); ++it) {
        const ControlWidget& shape = (*it)->widget();
        if (shape.kind != ControlWidget::Kind::kShape || !shape.visible)
            continue;
        const RECT& r = shape.place;
        // An empty shape would otherwise still leave a line, since each edge below is drawn one
        // pixel thick.
        if (IsRectEmpty(&r))
            continue;
        if (shape.opaque)
            FillRectColor(composed, r, ToColorRef(shape.fill));
        const COLORREF black = RGB(0, 0, 0);
        FillRectColor(composed, {r.left, r.top, r.right, r.top + 1}, black);
        FillRectColor(composed, {r.left, r.bottom - 1, r.right, r.bottom}, black);
        FillRectColor(composed, {r.left, r.top, r.left + 1, r.bottom}, black);
        FillRectColor(composed, {r.right - 1, r.top, r.right, r.bottom}, black);
    }
    // Beyond the image, as far as the client reaches, the back colour.
    const COLORREF back = ToColorRef(surface.backColor());
    const RECT whole = scaled(RECT{0, 0, size.cx, size.cy});
    RECT clientArea{};
    GetClientRect(hwnd, &clientArea);
    if (dpi == 96) {
        ::BitBlt(target, area.left - origin.x, area.top - origin.y, area.right - area.left,
                 area.bottom - area.top, composed, area.left, area.top, SRCCOPY);
    } else {
        // The whole image is stretched, not just the area, so that each window pixel is mixed from
        // the same image pixels whichever part is painted; the paint's clipping discards the rest.
        // Halftone mode needs the brush origin set after it.
        SetStretchBltMode(target, HALFTONE);
        SetBrushOrgEx(target, 0, 0, nullptr);
        ::StretchBlt(target, -origin.x, -origin.y, whole.right, whole.bottom, composed, 0, 0,
                     size.cx, size.cy, SRCCOPY);
    }
    // The strip on the right takes the full height and the one below stops at the image's right
    // edge, so the two meet without overlapping.
    if (whole.right < clientArea.right)
        FillRectColor(target,
                      {whole.right - origin.x, -origin.y, clientArea.right - origin.x,
                       clientArea.bottom - origin.y},
                      back);
    if (whole.bottom < clientArea.bottom)
        FillRectColor(target,
                      {-origin.x, whole.bottom - origin.y, whole.right - origin.x,
                       clientArea.bottom - origin.y},
                      back);
    // A bitmap cannot be deleted while a context holds it, so the original goes back in first.
    SelectObject(composed, original);
    DeleteObject(pixels);
    DeleteDC(composed);
}

// The area is in pixels at 96 DPI. The children are included because the board shows its own part
// of the same image. Without a window there must be no call, since a null handle would mean the
// desktop.
void FormWidget::invalidate(const RECT& area) {
    if (!hwnd || IsRectEmpty(&area))
        return;
    RECT at = scaled(area);
    // Half-covered pixels of a scaled image are painted too.
    if (dpi != 96)
        InflateRect(&at, 1, 1);
    RedrawWindow(hwnd, &at, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// The brush stays the widget's own and is reused until the colour differs. The resolved colour is
// compared, so a system colour that changes its value also gets a new brush.
HBRUSH FormWidget::backBrush() {
    const Color color = ResolvedColor(form.backColor_);
    if (!brush || brushColor != color) {
        if (brush)
            DeleteObject(brush);
        brush = CreateSolidBrush(ToColorRef(color));
        brushColor = color;
    }
    return brush;
}

// A control's window handle identifies its tool, so a second text replaces the first and an empty
// one removes the tool. The tip control watches the mouse over the control itself, so no messages
// need passing on.
void FormWidget::setToolTip(HWND control, const std::wstring& text) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    TTTOOLINFOW known = tool;
    const bool added =
        SendMessageW(toolTips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&known));
    if (text.empty()) {
        if (added)
            SendMessageW(toolTips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    std::wstring copy = text;
    tool.lpszText = copy.data();
    SendMessageW(toolTips, added ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                 reinterpret_cast<LPARAM>(&tool));
}

void FormWidget::applySize() {
    RECT outer{0, 0, scaled(client.cx), scaled(client.cy)};
    AdjustWindowRectExForDpi(&outer, kFormStyle, FALSE, 0, dpi);
    SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The DPI comes first because setFont and the scaling read it. Of the suggested rectangle just the
// position is used: the size is worked out anew from the client size, which keeps the client
// exact. Labels are fitted after they have their new font and place.
void FormWidget::applyDpi(UINT newDpi, const RECT& suggested) {
    dpi = newDpi;
    setFont();
    SendMessageW(toolTips, TTM_SETMAXTIPWIDTH, 0, scaled(kToolTipWidth));
    SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    applySize();
    for (Control* control : form.controls_) {
        ControlWidget& widget = control->widget();
        if (widget.hwnd)
            SendMessageW(widget.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        widget.applyPlace();
        if (widget.kind == ControlWidget::Kind::kLabel)
            widget.fitText();
    }
    if (board) {
        const RECT at = scaled(boardPlace);
        SetWindowPos(board, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void FormWidget::shown() {
    for (Control* control : form.controls_) {
        if (control->widget().kind == ControlWidget::Kind::kLabel)
            control->widget().fitText();
    }
}

// Window pixels become pixels at 96 DPI and then twips: at 144 DPI a press at 300 counts as 200
// pixels before kTwipsPerPixel is applied.
void FormWidget::press(std::int16_t button, WPARAM keys, LPARAM at) {
    const float x = static_cast<float>(GET_X_LPARAM(at)) * 96.0f / static_cast<float>(dpi);
    const float y = static_cast<float>(GET_Y_LPARAM(at)) * 96.0f / static_cast<float>(dpi);
    const std::int16_t shift = ShiftOf(keys);
    Dispatch([&] { form.Form_MouseDown(button, shift, x * kTwipsPerPixel, y * kTwipsPerPixel); });
}

// WM_NCCREATE brings the widget that the constructor passed in. Its hwnd is set here because
// formMessage uses it before CreateWindowExW has returned; messages that come even earlier find no
// widget and get the default treatment.
LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* made = static_cast<FormWidget*>(create->lpCreateParams);
        made->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
    }
    FormWidget* widget = FormOf(hwnd);
    if (!widget)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return widget->formMessage(message, wParam, lParam);
}

LRESULT FormWidget::formMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    FormWidget* widget = this;
    switch (message) {
    // Claims the background as erased: compose covers the client area itself, and erasing it first
    // would flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        widget->compose(dc, paint.rcPaint, {0, 0});
        EndPaint(hwnd, &paint);
        if (!widget->form.afterPaint_.empty()) {
            // The board's own window shows its part of the image before the handlers run.
            if (widget->board)
                UpdateWindow(widget->board);
            // Sends out the drawing that GDI still holds back. The handlers are posted, not
            // called, so they run after this paint has been completed.
            GdiFlush();
            PostMessageW(hwnd, kAfterPaintMessage, 0, 0);
        }
        return 0;
    }
    case kAfterPaintMessage: {
        // The list is emptied before the handlers run. One that calls AfterNextPaint again
        // therefore waits for another paint, and a second message already posted finds nothing to
        // do.
        const std::vector<std::function<void()>> handlers =
            std::exchange(widget->form.afterPaint_, {});
        for (const std::function<void()>& handler : handlers)
            Dispatch(handler);
        return 0;
    }
    case WM_LBUTTONDOWN:
        widget->press(1, wParam, lParam);
        return 0;
    case WM_RBUTTONDOWN:
        widget->press(2, wParam, lParam);
        return 0;
    case WM_MBUTTONDOWN:
        widget->press(4, wParam, lParam);
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && lParam) {
            for (Control* control : widget->form.controls_) {
                if (control->widget().hwnd == reinterpret_cast<HWND>(lParam) &&
                    control->widget().onClick) {
                    // A copy: the handler may replace itself.
                    const std::function<void()> click = control->widget().onClick;
                    click();
                    break;
                }
            }
        }
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, ToColorRef(ResolvedColor(widget->form.backColor_)));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        // Windows paints the control's background with this brush but does not take it over.
        return reinterpret_cast<LRESULT>(widget->backBrush());
    }
    case WM_ACTIVATE:
        // The focus comes back to the control that had it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            // ApplyTabOrder fills this in beforehand with the first visible stop, so the first
            // activation has a control to go to as well.
            widget->lastFocus = GetFocus();
        } else if (widget->lastFocus && IsWindow(widget->lastFocus) &&
                   IsChild(hwnd, widget->lastFocus)) {
            // The default handling would give the focus to the form itself, so it is skipped once
            // a control has it. The checks above pass over a control that has since been
            // destroyed.
            SetFocus(widget->lastFocus);
            return 0;
        }
        break;
    case WM_CLOSE: {
        // The close box unloads the window as Unload does.
        Form& form = widget->form;
        // Nothing of the widget is touched after this, as unloading may end it. The default
        // handling, which would destroy the window directly, is not reached.
        Dispatch([&] { Unload(form); });
        return 0;
    }
    case WM_DROPFILES: {
        auto* drop = reinterpret_cast<HDROP>(wParam);
        // The index 0xFFFFFFFF asks for the number of files. Of several files dropped together the
        // first is taken.
        if (!widget->dialogOpen() && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
            std::wstring path(DragQueryFileW(drop, 0, nullptr, 0), L'\0');
            DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size() + 1));
            widget->droppedFiles.push_back(win32::Utf8(path));
            // Once the drop is over: the file manager waits for its answer, and the game may
            // open a box.
            PostMessageW(hwnd, kDropMessage, 0, 0);
        }
        DragFinish(drop);
        return 0;
    }
    case kDropMessage: {
        if (widget->droppedFiles.empty())
            return 0;
        // Taken off the queue before the handler runs, so that a further drop message handled
        // meanwhile does not find the same path again. A dialog may have opened since the drop, so
        // that is asked once more, and the path is then discarded.
        const std::string path = std::move(widget->droppedFiles.front());
        widget->droppedFiles.pop_front();
        if (!widget->dialogOpen()) {
            Form& form = widget->form;
            Dispatch([&] { form.Form_DropFile(path); });
        }
        return 0;
    }
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
        widget->form.FollowPalette();
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        break;
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETNONCLIENTMETRICS) {
            RECT place{};
            GetWindowRect(hwnd, &place);
            // The DPI and the position stay as they are; this serves to renew the font and what
            // depends on it.
            widget->applyDpi(widget->dpi, place);
        }
        break;
    case WM_DPICHANGED:
        widget->applyDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK BoardProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    FormWidget* widget = FormOf(hwnd);
    if (!widget)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return widget->boardMessage(message, wParam, lParam);
}

LRESULT FormWidget::boardMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    FormWidget* widget = this;
    HWND hwnd = board;
    switch (message) {
    case WM_NCHITTEST:
        // Presses go through to the form beneath.
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        const RECT& place = widget->boardPlace;
        const POINT origin{widget->scaled(place.left), widget->scaled(place.top)};
        RECT area = paint.rcPaint;
        OffsetRect(&area, origin.x, origin.y);
        widget->compose(dc, area, origin);
        if (GetFocus() == hwnd) {
            // The bar lies in the middle of the outline: (9 - 3) / 2 leaves 3 pixels on either
            // side. For a table of 300 by 200 the lower bar fills rows 203 to 205 and runs to
            // column 305; the right one fills columns 303 to 305 and stops above row 203, where
            // the lower one begins.
            const int width = place.right - place.left - kTableOutline;
            const int height = place.bottom - place.top - kTableOutline;
            const int inset = (kTableOutline - kFocusBar) / 2;
            const COLORREF bar = GetSysColor(COLOR_HIGHLIGHT);
            FillRectColor(dc,
                          widget->scaled(RECT{0, height + inset, width + inset + kFocusBar,
                                              height + inset + kFocusBar}),
                          bar);
            FillRectColor(
                dc,
                widget->scaled(RECT{width + inset, 0, width + inset + kFocusBar, height + inset}),
                bar);
        }
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_SETFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        win32::AccessibleTableFocused(hwnd, widget->form.table_);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETOBJECT:
        // An answer of zero leaves the request to Windows.
        if (const LRESULT answer =
                win32::AnswerGetObject(hwnd, widget->form.table_, wParam, lParam))
            return answer;
        break;
    case WM_DESTROY:
        win32::AccessibleBoardGone(hwnd);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Form

Form::Form() : widget_(std::make_unique<FormWidget>(*this)) {
    // Made after the widget, because the surface reports its changed areas to it.
    surface_ = std::make_unique<Surface>(
        [widget = widget_.get()](const RECT& area) { widget->invalidate(area); },
        Surface::Keep::AsDrawn);
}

Form::~Form() {
    ForgetForm(*this);
}

void Form::SetCaption(const std::string& caption) {
    caption_ = caption;
    SetWindowTextW(widget_->hwnd, win32::Wide(caption).c_str());
}

Color Form::BackColor() const {
    return backColor_;
}

void Form::SetBackColor(Color color) {
    backColor_ = color;
    surface_->setBackColor(ResolvedColor(color));
    RedrawWindow(widget_->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void Form::FollowPalette() {
    // A fixed colour does not depend on the palette. backColor_ keeps the system colour's number,
    // not its value, so it can be resolved again here.
    if (!(backColor_ & kSystemColorFlag))
        return;
    surface_->followBackColor(ResolvedColor(backColor_));
}

void Form::ApplySize() {
    // Fixed single border: the client area is exactly this size and cannot be changed.
    const SIZE client{std::max(0, ToPixels(ScaleWidth())), std::max(0, ToPixels(ScaleHeight()))};
    // Stored before applySize, which works out the window's outer size from it.
    widget_->client = client;
    surface_->resize(client);
    widget_->applySize();
}

void Form::ApplyTabOrder() {
    // The dialog manager's Tab follows the windows' z-order.
    HWND previous = HWND_TOP;
    // Each window is put directly behind the one before it. Labels and other windows without a tab
    // stop are ordered too, but do not count as the last stop, behind which the board goes, or as
    // the first, which must also be visible.
    HWND lastStop = nullptr;
    HWND first = nullptr;
    for (Control* control : TabOrder()) {
        HWND hwnd = control->widget().hwnd;
        if (!hwnd)
            continue;
        SetWindowPos(hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = hwnd;
        if (GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP) {
            lastStop = hwnd;
            if (!first && control->Visible())
                first = hwnd;
        }
    }
    // The table's stop comes after the controls' last, so that the window still opens on the
    // first.
    if (widget_->board && lastStop)
        SetWindowPos(widget_->board, lastStop, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    widget_->lastFocus = first;
}

void Form::SetAccessibleTable(AccessibleTable table) {
    // makeBoard reads the name and the place from table_, so it is stored first. ApplyTabOrder
    // gives the board its turn if it exists by then.
    table_ = std::move(table);
    widget_->makeBoard();
}

void Form::AccessibleTableChanged() {
    HWND board = widget_->board;
    if (!board)
        return;
    win32::AccessibleTableChanged(board, table_);
    // A reader's player hears each slide, by key or by mouse, where the focus is.
    if (GetFocus() == board)
        win32::AccessibleTableFocused(board, table_);
}

std::int32_t Form::hDC() const {
    return surface_->hDC();
}

void Form::Cls() {
    surface_->clear();
}

void Form::AfterNextPaint(std::function<void()> handler) {
    afterPaint_.push_back(std::move(handler));
    // The handler waits for a paint, so one is asked for even when nothing has changed.
    InvalidateRect(widget_->hwnd, nullptr, FALSE);
}

} // namespace platform
