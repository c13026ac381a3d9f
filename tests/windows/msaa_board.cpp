// The board as a screen reader meets it through MSAA: a plain window answers WM_GETOBJECT
// with the layer's table, and the test asks it what a reader asks.
#include "platform/win32/accessibility.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <oleacc.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::AccessibleTable;

// The window's table: 10 and 20 pixels into the window's client area, 240 pixels square.
std::array<std::string, 9> names = {"Piece 1", "Piece 2", "Piece 3", "Piece 4", "Piece 5",
                                    "Piece 6", "Piece 7", "Piece 8", "Gap"};
// Counts the cells row by row from 0, while MSAA numbers them from 1: focus 4 is child 5.
int focus = 0;
// Every cell the layer asked of the game, to prove that none outside the table was.
std::vector<std::pair<int, int>> asked;

// Sizes are given at 15 units a pixel at 96 dots an inch: 150 is 10 pixels, 300 is 20 and 3600 is
// 240. The callbacks read the globals when they are called, so a test can change a name or the
// focus without making a new table.
AccessibleTable MakeTable() {
    return {.name = "Board",
            .description = "Arrow keys slide",
            .rows = 3,
            .columns = 3,
            .left = 150,
            .top = 300,
            .width = 3600,
            .height = 3600,
            .cellName =
                [](int row, int column) {
                    asked.emplace_back(row, column);
                    // Row 2, column 1 gives 2 * 3 + 1 = 7, "Piece 8". An index outside the nine
                    // names throws.
                    return names.at(static_cast<std::size_t>(row * 3 + column));
                },
            .cellDescription =
                [](int row, int column) {
                    asked.emplace_back(row, column);
                    return "row " + std::to_string(row + 1) + ", column " +
                           std::to_string(column + 1);
                },
            .focusCell = [] { return focus; }};
}

// The window procedure and the tests' direct calls share this one table.
AccessibleTable table = MakeTable();

LRESULT CALLBACK BoardProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETOBJECT) {
        // An answer of 0 means that the request was not for the table, and it goes on to the
        // default procedure.
        if (const LRESULT answer = platform::win32::AnswerGetObject(window, table, wParam, lParam))
            return answer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// MSAA names a part of an object by a number in a VARIANT: 0 (CHILDID_SELF) is the table itself,
// and 1 to 9 are its cells.
VARIANT Child(long id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

// Takes over the string and frees it, so the caller must not use it afterwards. A null string
// becomes an empty text.
std::wstring Take(BSTR text) {
    std::wstring taken = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return taken;
}

struct Event {
    DWORD event;
    HWND window;
    LONG object;
    LONG child;
};
std::vector<Event> events;

// The hooks are set out of context, so Windows calls this through the thread's message loop.
// Events are recorded while Pump runs, not at the moment they are raised.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                      DWORD) {
    events.push_back({event, window, object, child});
}

void Pump() {
    // 20 rounds of 10 ms give events at least 200 ms to arrive; emptying the queue once could miss
    // a late one.
    for (int round = 0; round < 20; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

class BoardAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        // Sizes as the screen has them, not as a program of 96 dots an inch is shown them.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // The tests change these globals, so each one starts from the same board.
        names = {"Piece 1", "Piece 2", "Piece 3", "Piece 4", "Piece 5",
                 "Piece 6", "Piece 7", "Piece 8", "Gap"};
        focus = 0;
        asked.clear();
        events.clear();
        WNDCLASSW type{};
        type.lpfnWndProc = BoardProc;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"BoardAccessibilityTest";
        RegisterClassW(&type);
        window_ = CreateWindowExW(0, L"BoardAccessibilityTest", L"Board", WS_OVERLAPPEDWINDOW, 40,
                                  50, 400, 400, nullptr, nullptr, type.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOW);
        Pump();
    }
    void TearDown() override {
        // The reader's reference is given back first, while COM is still running; CoUninitialize
        // has to come last.
        if (accessible_)
            accessible_->Release();
        // One test has already made this call itself, so it must bear being made twice for the
        // same window.
        platform::win32::AccessibleBoardGone(window_);
        DestroyWindow(window_);
        CoUninitialize();
    }

    // As a reader in this process asks: WM_GETOBJECT, then the object from its answer.
    IAccessible& Ask() {
        // The object is kept in accessible_ for TearDown to release, so a test calls this once; a
        // second call would overwrite the pointer.
        const LRESULT answer =
            SendMessageW(window_, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
        // 0 would mean no answer, and a negative value is an error code.
        EXPECT_GT(answer, 0);
        // An answer to WM_GETOBJECT is good for one call of ObjectFromLresult, which turns it into
        // an object with a reference of its own.
        if (ObjectFromLresult(answer, __uuidof(IAccessible), 0,
                              reinterpret_cast<void**>(&accessible_)) != S_OK) {
            ADD_FAILURE() << "no object from WM_GETOBJECT";
            // The function returns a reference, and without an object there is nothing it could
            // refer to.
            std::abort();
        }
        return *accessible_;
    }

    std::vector<std::wstring> CellNames(IAccessible& board) {
        std::vector<std::wstring> told;
        for (long id = 1; id <= 9; ++id) {
            BSTR name = nullptr;
            EXPECT_EQ(board.get_accName(Child(id), &name), S_OK);
            told.push_back(Take(name));
        }
        return told;
    }

    HWND window_ = nullptr;
    IAccessible* accessible_ = nullptr;
};

TEST_F(BoardAccessibility, IsATableNamedAsTheGameSays) {
    IAccessible& board = Ask();
    VARIANT role;
    ASSERT_EQ(board.get_accRole(Child(CHILDID_SELF), &role), S_OK);
    EXPECT_EQ(role.vt, VT_I4);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_TABLE);
    BSTR text = nullptr;
    ASSERT_EQ(board.get_accName(Child(CHILDID_SELF), &text), S_OK);
    EXPECT_EQ(Take(text), L"Board");
    ASSERT_EQ(board.get_accDescription(Child(CHILDID_SELF), &text), S_OK);
    EXPECT_EQ(Take(text), L"Arrow keys slide");
    long count = 0;
    ASSERT_EQ(board.get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 9);
}

TEST_F(BoardAccessibility, CellsAreNamedAfreshInReadingOrder) {
    IAccessible& board = Ask();
    EXPECT_EQ(CellNames(board),
              (std::vector<std::wstring>{L"Piece 1", L"Piece 2", L"Piece 3", L"Piece 4", L"Piece 5",
                                         L"Piece 6", L"Piece 7", L"Piece 8", L"Gap"}));
    // The layer is not told of this change, so the new names appear only if it asks for them at
    // each request. Index 5 is child 6 and index 8 is child 9.
    names[5] = "Gap";
    names[8] = "Piece 6";
    EXPECT_EQ(CellNames(board),
              (std::vector<std::wstring>{L"Piece 1", L"Piece 2", L"Piece 3", L"Piece 4", L"Piece 5",
                                         L"Gap", L"Piece 7", L"Piece 8", L"Piece 6"}));
    for (long id = 1; id <= 9; ++id) {
        VARIANT role;
        ASSERT_EQ(board.get_accRole(Child(id), &role), S_OK);
        EXPECT_EQ(role.lVal, ROLE_SYSTEM_CELL) << id;
        // Starts as something other than null, to prove that the call clears it.
        IDispatch* object = reinterpret_cast<IDispatch*>(1);
        // S_FALSE tells the reader that a cell has no object of its own and is asked about through
        // the table.
        EXPECT_EQ(board.get_accChild(Child(id), &object), S_FALSE) << id;
        EXPECT_EQ(object, nullptr);
    }
    BSTR text = nullptr;
    // Child 6 is index 5, which is row 1 and column 2 from 0, and the description counts both from
    // 1.
    ASSERT_EQ(board.get_accDescription(Child(6), &text), S_OK);
    EXPECT_EQ(Take(text), L"row 2, column 3");
}

TEST_F(BoardAccessibility, AReaderOfAnotherWayFindsTheSameTable) {
    IAccessible* board = nullptr;
    // Here the system sends the window its WM_GETOBJECT and unpacks the answer. The reference
    // belongs to this test, which releases it below.
    ASSERT_EQ(AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_CLIENT),
                                         __uuidof(IAccessible), reinterpret_cast<void**>(&board)),
              S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(board->get_accName(Child(9), &text), S_OK);
    EXPECT_EQ(Take(text), L"Gap");
    board->Release();
}

TEST_F(BoardAccessibility, OnlyTheClientAreaIsTheTable) {
    EXPECT_EQ(
        platform::win32::AnswerGetObject(window_, table, 0, static_cast<LPARAM>(OBJID_WINDOW)), 0);
    EXPECT_EQ(platform::win32::AnswerGetObject(window_, table, 0, static_cast<LPARAM>(OBJID_CARET)),
              0);
}

TEST_F(BoardAccessibility, ACellPastTheTableIsRefusedUnread) {
    IAccessible& board = Ask();
    // Cleared after Ask, so that only the requests below can fill it.
    asked.clear();
    VARIANT outside[4] = {Child(10), Child(-1), Child(100), Child(0)};
    // The last one is refused for its type: as a number, 0 would be the table itself.
    outside[3].vt = VT_BSTR;
    outside[3].bstrVal = nullptr;
    for (const VARIANT& child : outside) {
        BSTR text = nullptr;
        EXPECT_EQ(board.get_accName(child, &text), E_INVALIDARG);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(board.get_accDescription(child, &text), E_INVALIDARG);
        VARIANT answer;
        EXPECT_EQ(board.get_accRole(child, &answer), E_INVALIDARG);
        EXPECT_EQ(board.get_accState(child, &answer), E_INVALIDARG);
        EXPECT_EQ(board.accNavigate(NAVDIR_NEXT, child, &answer), E_INVALIDARG);
        IDispatch* object = nullptr;
        EXPECT_EQ(board.get_accChild(child, &object), E_INVALIDARG);
        long left = 0, top = 0, width = 0, height = 0;
        EXPECT_EQ(board.accLocation(&left, &top, &width, &height, child), E_INVALIDARG);
    }
    // The numbers are refused before the game's callbacks are reached.
    EXPECT_TRUE(asked.empty());
}

TEST_F(BoardAccessibility, IsWhereTheWindowShowsItOnTheScreen) {
    IAccessible& board = Ask();
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    const int dpi = static_cast<int>(GetDpiForWindow(window_));
    // When the variable is set, the window must really have that many dots an inch, so that a run
    // meant for a scaled screen cannot pass on an unscaled one.
    if (const char* asked = std::getenv("PLAQUOR_TEST_DPI")) {
        ASSERT_EQ(dpi, std::atoi(asked));
    }
    // MulDiv rounds to the nearest pixel: at 144 dots an inch 10 becomes 15 and 240 becomes 360.
    auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    long left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(board.accLocation(&left, &top, &width, &height, Child(CHILDID_SELF)), S_OK);
    EXPECT_EQ(left, origin.x + scaled(10));
    EXPECT_EQ(top, origin.y + scaled(20));
    EXPECT_EQ(width, scaled(240));
    EXPECT_EQ(height, scaled(240));
    // The middle cell of the bottom row.
    ASSERT_EQ(board.accLocation(&left, &top, &width, &height, Child(8)), S_OK);
    EXPECT_EQ(left, origin.x + scaled(10) + scaled(240) / 3);
    // The cell's size is rounded down before it is multiplied, so all cells are equally large.
    // With a height of 275 a cell is 91, and the bottom row starts at 182, not at 183.
    EXPECT_EQ(top, origin.y + scaled(20) + 2 * (scaled(240) / 3));
    EXPECT_EQ(width, scaled(240) / 3);
    EXPECT_EQ(height, scaled(240) / 3);
    VARIANT hit;
    // One pixel inside the cell found above, so the point must lead back to the same child.
    ASSERT_EQ(board.accHitTest(left + 1, top + 1, &hit), S_OK);
    EXPECT_EQ(hit.vt, VT_I4);
    EXPECT_EQ(hit.lVal, 8);
    // This point is in the client area but before the table's own corner, which lies 10 and 20
    // pixels in.
    EXPECT_EQ(board.accHitTest(origin.x + 5, origin.y + 5, &hit), S_FALSE);
}

TEST_F(BoardAccessibility, ReadersAreToldOfEachRenamedCellOnce) {
    Ask();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                         OnEvent, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    // Swapping indexes 5 and 8 renames children 6 and 9, the two expected below.
    std::swap(names[5], names[8]);
    platform::win32::AccessibleTableChanged(window_, table);
    Pump();
    // Nothing has changed since the last call, so this one must raise no further event.
    platform::win32::AccessibleTableChanged(window_, table);
    Pump();
    UnhookWinEvent(hook);
    std::vector<LONG> renamed;
    for (const Event& event : events) {
        EXPECT_EQ(event.window, window_);
        EXPECT_EQ(event.object, OBJID_CLIENT);
        renamed.push_back(event.child);
    }
    EXPECT_EQ(renamed, (std::vector<LONG>{6, 9}));
}

TEST_F(BoardAccessibility, TheFocusRestsOnTheGameFocusCell) {
    IAccessible& board = Ask();
    // With the keyboard elsewhere the table has no focus to report, whatever the game's focus cell
    // is.
    SetFocus(nullptr);
    ASSERT_EQ(GetFocus(), nullptr);
    VARIANT answer;
    ASSERT_EQ(board.get_accFocus(&answer), S_FALSE);
    EXPECT_EQ(answer.vt, VT_EMPTY);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, OnEvent,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    SetForegroundWindow(window_);
    SetFocus(window_);
    Pump();
    ASSERT_EQ(GetFocus(), window_);
    focus = 4;
    // Giving the window the focus can raise focus events of its own; they are dropped so that just
    // the one from the call below is counted.
    events.clear();
    platform::win32::AccessibleTableFocused(window_, table);
    Pump();
    UnhookWinEvent(hook);
    // Must hold before the first event is read.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].window, window_);
    EXPECT_EQ(events[0].object, OBJID_CLIENT);
    EXPECT_EQ(events[0].child, 5);

    ASSERT_EQ(board.get_accFocus(&answer), S_OK);
    EXPECT_EQ(answer.vt, VT_I4);
    EXPECT_EQ(answer.lVal, 5);
    for (long id = 0; id <= 9; ++id) {
        ASSERT_EQ(board.get_accState(Child(id), &answer), S_OK);
        EXPECT_TRUE(answer.lVal & STATE_SYSTEM_FOCUSABLE) << id;
        // While the window has the focus, both the table (0) and its focus cell (5) say that they
        // are focused, and the other cells do not.
        EXPECT_EQ((answer.lVal & STATE_SYSTEM_FOCUSED) != 0, id == 0 || id == 5) << id;
    }
}

TEST_F(BoardAccessibility, ObjectsHeldAfterTheBoardWentAnswerDisconnected) {
    IAccessible& board = Ask();
    // The reader still holds its object, as it may when the window goes. The object must stay
    // valid to call and answer with an error.
    platform::win32::AccessibleBoardGone(window_);
    asked.clear();
    BSTR text = nullptr;
    const HRESULT name = board.get_accName(Child(CHILDID_SELF), &text);
    EXPECT_TRUE(name == RPC_E_DISCONNECTED || name == CO_E_OBJNOTCONNECTED) << std::hex << name;
    long count = 0;
    const HRESULT children = board.get_accChildCount(&count);
    EXPECT_TRUE(children == RPC_E_DISCONNECTED || children == CO_E_OBJNOTCONNECTED);
    long left = 0, top = 0, width = 0, height = 0;
    const HRESULT location = board.accLocation(&left, &top, &width, &height, Child(1));
    EXPECT_TRUE(location == RPC_E_DISCONNECTED || location == CO_E_OBJNOTCONNECTED);
    // Once the board has gone, not even a request for a cell's place may reach the game's
    // callbacks.
    EXPECT_TRUE(asked.empty());
}

} // namespace
