// The message box, the input box and the file dialog: Windows' own, modal to the window that
// asked. Each disables its owner while it is open, so the form takes no key, click or drop.
#include "platform/dialogs.h"

#include "platform/lifetime.h"
#include "platform/win32/dialogtext.h"
#include "platform/win32/wide.h"
#include "platform/win32/window.h"

#include <algorithm>
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlwapi.h>
#include <windows.h>

// The header's name for GetOpenFileNameW would rename the platform's own procedure.
#undef GetOpenFileName

namespace platform {

using win32::Utf8;
using win32::Wide;

namespace {

// The input boxes open now, the innermost last: what opens meanwhile is modal to it, so that
// its closing gives the box back, not the form under it.
std::vector<HWND> openBoxes;

HWND Owner() {
    return openBoxes.empty() ? win32::DialogOwner() : openBoxes.back();
}

std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

std::wstring TitleOf(const std::string& title) {
    return Wide(title.empty() ? "Plaquor" : title);
}

// Each line that would make the box wider than its screen has room for, shortened in the
// middle, measured in the font that message boxes use.
std::wstring Fitted(const std::wstring& text, HWND owner) {
    const UINT dpi = owner ? GetDpiForWindow(owner) : GetDpiForSystem();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
        !SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return text;
    // Room for the icon, the margins and the frame beside the text.
    const int besideText = MulDiv(160, static_cast<int>(dpi), 96);
    const int room = std::max(
        static_cast<int>(monitor.rcWork.right - monitor.rcWork.left) - besideText, besideText);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ before = SelectObject(dc, font);
    const std::wstring fitted = win32::ShortenedLines(text, room, [dc](std::wstring_view line) {
        SIZE size{};
        GetTextExtentPoint32W(dc, line.data(), static_cast<int>(line.size()), &size);
        return static_cast<int>(size.cx);
    });
    SelectObject(dc, before);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return fitted;
}

// ---- the input box

constexpr int kBrowseId = 100;
constexpr int kFieldCharacters = 60;

// Every push button of a dialog becomes its default while it has the focus unless it says it is
// none; Browse… says so, so that Enter answers with the field whatever has the focus.
LRESULT CALLBACK NeverDefault(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                              DWORD_PTR) {
    if (message == WM_GETDLGCODE)
        return DLGC_BUTTON;
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(button, NeverDefault, id);
    return DefSubclassProc(button, message, wParam, lParam);
}

class InputDialog {
public:
    InputDialog(const std::string& prompt, const std::string& text, const BrowseAction& browse,
                const AnswerCheck& check)
        : prompt_(Wide(prompt)), browse_(browse), check_(check) {
        Give(text);
    }

    // The field's text on OK, nothing on Cancel.
    std::optional<std::string> Run(const std::wstring& title) {
        const std::vector<WORD> layout = Template(title);
        const INT_PTR closed = DialogBoxIndirectParamW(
            GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(layout.data()), Owner(),
            Proc, reinterpret_cast<LPARAM>(this));
        if (closed != IDOK)
            return std::nullopt;
        return answer_;
    }

private:
    // An empty box in the desktop's dialog font; its controls are made when it opens, laid
    // out for what they show.
    static std::vector<WORD> Template(const std::wstring& title) {
        std::vector<WORD> words;
        const auto dword = [&words](DWORD value) {
            words.push_back(LOWORD(value));
            words.push_back(HIWORD(value));
        };
        const auto text = [&words](std::wstring_view value) {
            words.insert(words.end(), value.begin(), value.end());
            words.push_back(0);
        };
        words.push_back(1);      // dlgVer
        words.push_back(0xFFFF); // signature: the extended template
        dword(0);                // helpID
        dword(0);                // exStyle
        dword(DS_MODALFRAME | DS_SHELLFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        words.insert(words.end(), {0, 0, 0, 0, 0}); // no items, x, y, cx, cy
        words.push_back(0);                         // no menu
        words.push_back(0);                         // the dialog class
        text(title);
        words.insert(words.end(), {8, FW_NORMAL, MAKEWORD(FALSE, DEFAULT_CHARSET)});
        text(L"MS Shell Dlg");
        return words;
    }

    static INT_PTR CALLBACK Proc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG)
            SetWindowLongPtrW(box, DWLP_USER, lParam);
        auto* self = reinterpret_cast<InputDialog*>(GetWindowLongPtrW(box, DWLP_USER));
        if (!self)
            return FALSE;
        switch (message) {
        case WM_INITDIALOG:
            self->Open(box);
            return FALSE;
        case WM_DESTROY:
            // However it closes, the program's end included.
            openBoxes.erase(std::find(openBoxes.begin(), openBoxes.end(), box));
            return FALSE;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED)
                return FALSE;
            switch (LOWORD(wParam)) {
            case IDOK:
                self->Answer();
                return TRUE;
            case IDCANCEL:
                EndDialog(box, IDCANCEL);
                return TRUE;
            case kBrowseId:
                self->Browse();
                return TRUE;
            }
            return FALSE;
        }
        return FALSE;
    }

    void Open(HWND box) {
        box_ = box;
        openBoxes.push_back(box);
        const auto make = [box](const wchar_t* kind, const std::wstring& text, DWORD style,
                                DWORD exStyle, int id) {
            HWND control =
                CreateWindowExW(exStyle, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0,
                                0, box, reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
            SendMessageW(control, WM_SETFONT, SendMessageW(box, WM_GETFONT, 0, 0), FALSE);
            return control;
        };
        // Made in the tab order: the field, Browse…, OK, Cancel.
        promptLabel_ = make(L"STATIC", prompt_, SS_LEFT | SS_NOPREFIX, 0, -1);
        field_ = make(L"EDIT", shownForGiven_, WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL,
                      WS_EX_CLIENTEDGE, -1);
        // A path as long as Windows allows.
        SendMessageW(field_, EM_SETLIMITTEXT, 0, 0);
        if (browse_) {
            // Completes file and folder names as they are typed, as Explorer's own fields do.
            SHAutoComplete(field_, SHACF_FILESYSTEM);
            browseButton_ =
                make(L"BUTTON", L"Browse\u2026", WS_TABSTOP | BS_PUSHBUTTON, 0, kBrowseId);
            SetWindowSubclass(browseButton_, NeverDefault, kBrowseId, 0);
        }
        message_ = make(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 0, -1);
        ok_ = make(L"BUTTON", L"OK", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, IDOK);
        cancel_ = make(L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL);
        Lay();
        Centre();
        SetFocus(field_);
        SendMessageW(field_, EM_SETSEL, 0, -1);
    }

    // Dialog units, as Windows' own dialogs are laid out: buttons of 50 by 14, 4 to a
    // character across.
    RECT Units(int left, int top, int right, int bottom) const {
        RECT rect{left, top, right, bottom};
        MapDialogRect(box_, &rect);
        return rect;
    }

    // The height that text takes wrapped at width, a line at least; long words break too.
    int TextHeight(HWND control, int width) const {
        std::wstring text = TextOf(control);
        if (text.empty())
            text = L" ";
        HDC dc = GetDC(control);
        HGDIOBJ before =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
        RECT rect{0, 0, width, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                  DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        SelectObject(dc, before);
        ReleaseDC(control, dc);
        return rect.bottom;
    }

    // Laid out top to bottom; a message that wraps to more lines makes the box taller.
    void Lay() {
        // Across and down: margins of 7, gaps of 4.
        const RECT space = Units(7, 7, 4, 4);
        const RECT button = Units(0, 0, 50, 14);
        const int fieldWidth = Units(0, 0, 4 * kFieldCharacters, 0).right;
        const int wide = fieldWidth + (browseButton_ ? space.right + button.right : 0);
        const int left = space.left;
        int y = space.top;
        const int promptHeight = TextHeight(promptLabel_, wide);
        MoveWindow(promptLabel_, left, y, wide, promptHeight, FALSE);
        y += promptHeight + space.bottom;
        MoveWindow(field_, left, y, fieldWidth, button.bottom, FALSE);
        if (browseButton_)
            MoveWindow(browseButton_, left + fieldWidth + space.right, y, button.right,
                       button.bottom, FALSE);
        y += button.bottom + space.bottom;
        const int messageHeight = TextHeight(message_, wide);
        MoveWindow(message_, left, y, wide, messageHeight, FALSE);
        y += messageHeight + space.top;
        const int right = left + wide;
        MoveWindow(cancel_, right - button.right, y, button.right, button.bottom, FALSE);
        MoveWindow(ok_, right - 2 * button.right - space.right, y, button.right, button.bottom,
                   FALSE);
        y += button.bottom + space.top;

        RECT frame{0, 0, right + space.left, y};
        AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(box_, GWL_STYLE)),
                                 FALSE, static_cast<DWORD>(GetWindowLongPtrW(box_, GWL_EXSTYLE)),
                                 GetDpiForWindow(box_));
        SetWindowPos(box_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(box_, nullptr, TRUE);
    }

    // Over the window it belongs to, else in the middle of the screen, and on it whole.
    void Centre() {
        RECT box{};
        GetWindowRect(box_, &box);
        HWND owner = GetWindow(box_, GW_OWNER);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(owner ? owner : box_, MONITOR_DEFAULTTOPRIMARY),
                        &monitor);
        RECT over = monitor.rcWork;
        if (owner)
            GetWindowRect(owner, &over);
        const LONG width = box.right - box.left;
        const LONG height = box.bottom - box.top;
        const RECT& work = monitor.rcWork;
        const LONG left = std::clamp((over.left + over.right - width) / 2, work.left,
                                     std::max(work.left, work.right - width));
        const LONG top = std::clamp((over.top + over.bottom - height) / 2, work.top,
                                    std::max(work.top, work.bottom - height));
        SetWindowPos(box_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // A text that the box was given and that is still unchanged comes back as the bytes it
    // came as.
    std::string AnswerOf(const std::wstring& shown) const {
        return shown == shownForGiven_ ? given_ : Utf8(shown);
    }

    void Give(const std::string& text) {
        given_ = text;
        shownForGiven_ = Wide(text);
        if (field_)
            SetWindowTextW(field_, shownForGiven_.c_str());
    }

    void Say(const std::string& message) {
        SetWindowTextW(message_, Wide(message).c_str());
        Lay();
    }

    // Back in the field, Enter answers with what it now holds.
    void FocusField() { SendMessageW(box_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field_), TRUE); }

    void Browse() {
        std::optional<BrowseResult> result;
        const std::string field = AnswerOf(TextOf(field_));
        Dispatch([&] { result = browse_(field); });
        if (HasEnded()) {
            EndDialog(box_, IDCANCEL);
            return;
        }
        if (result) {
            Give(result->field);
            Say(result->message);
        }
        FocusField();
    }

    void Answer() {
        const std::string answer = AnswerOf(TextOf(field_));
        std::string refusal;
        if (check_)
            Dispatch([&] { refusal = check_(answer); });
        if (HasEnded()) {
            EndDialog(box_, IDCANCEL);
            return;
        }
        if (refusal.empty()) {
            answer_ = answer;
            EndDialog(box_, IDOK);
            return;
        }
        Say(refusal);
        FocusField();
    }

    std::wstring prompt_;
    const BrowseAction& browse_;
    const AnswerCheck& check_;
    std::string given_;
    std::wstring shownForGiven_;
    std::string answer_;
    HWND box_ = nullptr;
    HWND promptLabel_ = nullptr;
    HWND field_ = nullptr;
    HWND browseButton_ = nullptr;
    HWND message_ = nullptr;
    HWND ok_ = nullptr;
    HWND cancel_ = nullptr;
};

// Path completion is a COM object: the thread takes part in COM while the box is open.
class ComUse {
public:
    ComUse() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComUse(const ComUse&) = delete;
    ComUse& operator=(const ComUse&) = delete;
    ~ComUse() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }

private:
    HRESULT result_;
};

} // namespace

int MsgBox(const std::string& prompt, int style, const std::string& title) {
    HWND owner = Owner();
    const UINT type =
        MB_OK | (style & kMbIconError ? MB_ICONERROR : 0) | (owner ? 0 : MB_TASKMODAL);
    return MessageBoxW(owner, Fitted(Wide(prompt), owner).c_str(), TitleOf(title).c_str(), type);
}

std::string InputBox(const std::string& prompt, const std::string& title,
                     const std::string& defaultText, const BrowseAction& browse,
                     const AnswerCheck& check) {
    const ComUse com;
    InputDialog dialog(prompt, defaultText, browse, check);
    return dialog.Run(TitleOf(title)).value_or(std::string());
}

std::string GetOpenFileName(const std::string& title, const std::string& folder,
                            const std::vector<std::string>& filters, std::size_t shown) {
    const std::wstring names = win32::FilterPairs(filters);
    const std::wstring caption = TitleOf(title);
    std::wstring start = Wide(folder);
    std::replace(start.begin(), start.end(), L'/', L'\\');
    // Room for the longest path Windows has.
    std::wstring chosen(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = Owner();
    dialog.lpstrFilter = names.c_str();
    dialog.nFilterIndex = shown < filters.size() ? static_cast<DWORD>(shown) + 1 : 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    dialog.lpstrTitle = caption.c_str();
    dialog.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog))
        return {};
    chosen.resize(chosen.find(L'\0'));
    return Utf8(chosen);
}

} // namespace platform
