// What the end-to-end test cannot see through the X server: the windows of the running program
// as Windows tells them, one JSON object a line. Every visible top-level window with its class,
// title, style, client area on the screen, the answers of its frame to the mouse, and its child
// windows with their texts; the board, where a window answers as a table through MSAA, with
// what a screen reader in another process hears of it.
#include <cstdio>
#include <initializer_list>
#include <oleacc.h>
#include <string>
#include <windows.h>

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

std::string Json(const std::wstring& text) {
    std::string quoted = "\"";
    for (const char c : Utf8(text)) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            wsprintfA(escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::wstring TextOf(HWND window) {
    // A window that does not answer has no text rather than a probe that waits for ever.
    wchar_t text[1024] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, &length);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::string Number(long long value) {
    return std::to_string(value);
}

// A JSON list of numbers.
std::string List(std::initializer_list<long long> numbers) {
    std::string list;
    for (const long long number : numbers) {
        list.append(list.empty() ? "[" : ",");
        list.append(Number(number));
    }
    return list.append("]");
}

std::string Rect(const RECT& rect) {
    return List({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
}

// The screen rectangle of a window's client area.
RECT ClientOnScreen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&client, origin.x, origin.y);
    return client;
}

VARIANT Child(long id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

std::wstring Take(BSTR text) {
    std::wstring taken = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return taken;
}

// The table's name and its cells' names, as a reader in another process asks them.
std::string TableOf(HWND window) {
    IAccessible* table = nullptr;
    if (AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&table)) != S_OK)
        return {};
    std::string answer;
    VARIANT role;
    VariantInit(&role);
    long count = 0;
    if (table->get_accRole(Child(CHILDID_SELF), &role) == S_OK && role.vt == VT_I4 &&
        role.lVal == ROLE_SYSTEM_TABLE && table->get_accChildCount(&count) == S_OK) {
        BSTR name = nullptr;
        table->get_accName(Child(CHILDID_SELF), &name);
        answer.append(",\"table\":").append(Json(Take(name))).append(",\"cells\":[");
        for (long id = 1; id <= count; ++id) {
            name = nullptr;
            table->get_accName(Child(id), &name);
            answer.append(id > 1 ? "," : "").append(Json(Take(name)));
        }
        answer.append("]");
        long left = 0, top = 0, width = 0, height = 0;
        if (table->accLocation(&left, &top, &width, &height, Child(CHILDID_SELF)) == S_OK)
            answer.append(",\"location\":").append(List({left, top, width, height}));
    }
    table->Release();
    return answer;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
    RECT area{};
    GetWindowRect(child, &area);
    std::printf(" {\"child\":%s,\"class\":%s,\"text\":%s,\"visible\":%d,\"rect\":%s%s}\n",
                Number(reinterpret_cast<long long>(child)).c_str(), Json(ClassOf(child)).c_str(),
                Json(TextOf(child)).c_str(), IsWindowVisible(child) ? 1 : 0, Rect(area).c_str(),
                TableOf(child).c_str());
    return TRUE;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM) {
    if (!IsWindowVisible(window))
        return TRUE;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    RECT outer{};
    GetWindowRect(window, &outer);
    // Where a player would take the frame to resize the window: its right and bottom edges and
    // its lower right corner.
    const POINT edges[] = {{outer.right - 1, (outer.top + outer.bottom) / 2},
                           {(outer.left + outer.right) / 2, outer.bottom - 1},
                           {outer.right - 1, outer.bottom - 1}};
    long long hits[3] = {};
    for (int i = 0; i < 3; ++i) {
        DWORD_PTR hit = 0;
        SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(edges[i].x, edges[i].y),
                            SMTO_ABORTIFHUNG, 2000, &hit);
        hits[i] = static_cast<long long>(hit);
    }
    std::printf("{\"window\":%s,\"process\":%lu,\"class\":%s,\"title\":%s,\"style\":%lu,"
                "\"client\":%s,\"outer\":%s,\"hits\":%s,\"dpi\":%u}\n",
                Number(reinterpret_cast<long long>(window)).c_str(),
                static_cast<unsigned long>(process), Json(ClassOf(window)).c_str(),
                Json(TextOf(window)).c_str(),
                static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
                Rect(ClientOnScreen(window)).c_str(), Rect(outer).c_str(),
                List({hits[0], hits[1], hits[2]}).c_str(), GetDpiForWindow(window));
    EnumChildWindows(window, PrintChild, 0);
    return TRUE;
}

} // namespace

int main() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EnumWindows(PrintWindow, 0);
    std::fflush(stdout);
    CoUninitialize();
    return 0;
}
