// What screen readers are told of the board through Microsoft Active Accessibility: one
// IAccessible per board window, the table itself, whose cells are its simple elements (child ids
// 1 to rows * columns, in reading order). Names are asked of the game afresh each time.
#include "platform/win32/accessibility.h"

#include "platform/win32/wide.h"

#include <atomic>
#include <cmath>
#include <map>
#include <oleacc.h>
#include <string>
#include <vector>

namespace platform::win32 {

namespace {

// Rounds to whole pixels at the default 96 dpi first and scales after, rounding again: a length
// that comes to 101 pixels there is 151.5 at 144 dpi, which MulDiv makes 152.
int ToPixels(float twips, UINT dpi) {
    return MulDiv(static_cast<int>(std::lround(twips / kTwipsPerPixel)), static_cast<int>(dpi),
                  USER_DEFAULT_SCREEN_DPI);
}

// The length is passed along, so an empty string still gives a BSTR and null means that the
// allocation failed. Whoever receives the BSTR frees it.
BSTR ToBstr(const std::string& utf8) {
    const std::wstring wide = Wide(utf8);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Lives by its reference count: Boards() holds the first reference and readers add theirs, so it
// may outlast the window. Disconnect is what makes that bearable. Methods that take a child id
// pass it through Check before they touch table_, which is borrowed and null once the board is
// gone.
class BoardAccessible final : public IAccessible {
public:
    BoardAccessible(HWND board, const AccessibleTable& table) : board_(board), table_(&table) {}
    BoardAccessible(const BoardAccessible&) = delete;
    BoardAccessible& operator=(const BoardAccessible&) = delete;

    // The game's table moves with the form; the latest one given is the one asked.
    void SetTable(const AccessibleTable& table) { table_ = &table; }
    // From now on every question is answered as by an object whose server went.
    void Disconnect() {
        // Both go together, so a test of board_ alone tells whether table_ may be read.
        board_ = nullptr;
        table_ = nullptr;
    }
    int Cells() const { return table_ ? table_->rows * table_->columns : 0; }
    std::string CellName(int cell) const {
        // Needs a connected table and a cell within it. With 5 columns, cell 7 is row 1, column 2.
        // A game that gives no cellName leaves the cells with empty names.
        return table_->cellName ? table_->cellName(cell / table_->columns, cell % table_->columns)
                                : std::string();
    }
    // The cell a reader's focus rests on, in reading order, whatever the game answers.
    int FocusCell() const {
        // An answer outside the table falls back to cell 0. That is also the result for a table
        // without cells, so a caller for whom this matters has to look at Cells() first.
        const int cell = table_->focusCell ? table_->focusCell() : 0;
        return cell >= 0 && cell < Cells() ? cell : 0;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all
        // three. The reference added here belongs to the caller.
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) ||
            riid == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local, since references_ is gone with the object once it has deleted itself.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // No type information is offered, in keeping with the E_NOTIMPL of the three methods
        // below: callers use the interface's own methods, not Invoke.
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent)
            return E_POINTER;
        *parent = nullptr;
        if (!board_)
            return RPC_E_DISCONNECTED;
        // This object stands for the client area, so its parent is the window object of the same
        // board window, not the form.
        return AccessibleObjectFromWindow(board_, static_cast<DWORD>(OBJID_WINDOW),
                                          __uuidof(IDispatch), reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        if (!board_)
            return RPC_E_DISCONNECTED;
        *count = Cells();
        return S_OK;
    }
    // The cells are simple elements: a reader asks the table about them by their child id.
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        int cell = 0;
        if (const HRESULT checked = Check(child, &cell); checked != S_OK)
            return checked;
        // Child id 0 is the table itself, handed out with a reference of its own. For a cell,
        // S_FALSE with a null object tells the reader to keep using this object with the child id.
        if (cell < 0) {
            AddRef();
            *object = static_cast<IAccessible*>(this);
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        int cell = 0;
        if (const HRESULT checked = Check(child, &cell); checked != S_OK)
            return checked;
        *name = ToBstr(cell < 0 ? table_->name : CellName(cell));
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return Nothing(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        if (!description)
            return E_POINTER;
        *description = nullptr;
        int cell = 0;
        if (const HRESULT checked = Check(child, &cell); checked != S_OK)
            return checked;
        // Starts with the table's own text, which a cell replaces entirely: a cell without a
        // cellDescription callback gets an empty text, never the table's.
        std::string text = table_->description;
        if (cell >= 0)
            text = table_->cellDescription
                       ? table_->cellDescription(cell / table_->columns, cell % table_->columns)
                       : std::string();
        *description = ToBstr(text);
        return *description || text.empty() ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role)
            return E_POINTER;
        VariantInit(role);
        int cell = 0;
        if (const HRESULT checked = Check(child, &cell); checked != S_OK)
            return checked;
        role->vt = VT_I4;
        role->lVal = cell < 0 ? ROLE_SYSTEM_TABLE : ROLE_SYSTEM_CELL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (!state)
            return E_POINTER;
        VariantInit(state);
        int cell = 0;
        if (const HRESULT checked = Check(child, &cell); checked != S_OK)
            return checked;
        // GetFocus knows only the windows of the calling thread's input queue, so the answer is
        // right when the call runs on the board's thread.
        const bool focused = GetFocus() == board_;
        long flags = STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE;
        if (cell < 0) {
            if (!IsWindowVisible(board_))
                flags |= STATE_SYSTEM_INVISIBLE;
            if (focused)
                flags |= STATE_SYSTEM_FOCUSED;
        } else if (focused && cell == FocusCell()) {
            // While the window has the focus, the table and its focus cell both report it; other
            // cells never do.
            flags |= STATE_SYSTEM_FOCUSED;
        }
        state->vt = VT_I4;
        state->lVal = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return Nothing(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
        if (file)
            *file = nullptr;
        if (topic)
            *topic = 0;
        // The child id isn't looked at here, so even an id past the table gets this answer.
        return board_ ? DISP_E_MEMBERNOTFOUND : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return Nothing(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus)
            return E_POINTER;
        VariantInit(focus);
        if (!board_)
            return RPC_E_DISCONNECTED;
        // Tested before FocusCell, whose fallback of 0 would otherwise name child 1 of a table
        // without cells. S_FALSE with the variant left empty means that nothing here has the
        // focus.
        if (GetFocus() != board_ || Cells() == 0)
            return S_FALSE;
        focus->vt = VT_I4;
        focus->lVal = FocusCell() + 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (!selection)
            return E_POINTER;
        VariantInit(selection);
        return board_ ? S_FALSE : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return Nothing(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT child) override {
        int cell = 0;
        if (const HRESULT checked = Check(child, &cell); checked != S_OK)
            return checked;
        // Reached only with a valid id: a wrong id or a board that is gone gets its own error from
        // Check first.
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        if (!left || !top || !width || !height)
            return E_POINTER;
        *left = *top = *width = *height = 0;
        int cell = 0;
        if (const HRESULT checked = Check(child, &cell); checked != S_OK)
            return checked;
        RECT area = cell < 0 ? Area() : CellArea(cell);
        *left = area.left;
        *top = area.top;
        *width = area.right - area.left;
        *height = area.bottom - area.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (!end)
            return E_POINTER;
        VariantInit(end);
        int cell = 0;
        if (const HRESULT checked = Check(start, &cell); checked != S_OK)
            return checked;
        const int cells = Cells();
        const int columns = table_->columns;
        // Works on cells counted from 0, with -1 for no target. The range test after the switch
        // catches steps off the top, bottom or either end, so the cases needn't check for them.
        int to = -1;
        if (cell < 0) {
            if (direction == NAVDIR_FIRSTCHILD && cells > 0)
                to = 0;
            else if (direction == NAVDIR_LASTCHILD && cells > 0)
                to = cells - 1;
        } else {
            switch (direction) {
            // Next and previous follow the reading order across row ends, while left and right
            // stay within the row. In 3 rows of 5, next from cell 4 is cell 5 but right is -1;
            // down from 12 gives 17 and up from 3 gives -2, both refused below.
            case NAVDIR_NEXT:
                to = cell + 1;
                break;
            case NAVDIR_PREVIOUS:
                to = cell - 1;
                break;
            case NAVDIR_DOWN:
                to = cell + columns;
                break;
            case NAVDIR_UP:
                to = cell - columns;
                break;
            case NAVDIR_RIGHT:
                to = cell % columns + 1 < columns ? cell + 1 : -1;
                break;
            case NAVDIR_LEFT:
                to = cell % columns > 0 ? cell - 1 : -1;
                break;
            default:
                break;
            }
        }
        if (to < 0 || to >= cells)
            return S_FALSE;
        end->vt = VT_I4;
        end->lVal = to + 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
        if (!hit)
            return E_POINTER;
        VariantInit(hit);
        if (!board_)
            return RPC_E_DISCONNECTED;
        const POINT point{x, y};
        // Cells come before the table, since a point in a cell lies in the table too. PtInRect
        // leaves out the right and bottom edges, so a point on the border of two cells belongs to
        // one of them.
        for (int cell = 0; cell < Cells(); ++cell) {
            const RECT area = CellArea(cell);
            if (PtInRect(&area, point)) {
                hit->vt = VT_I4;
                hit->lVal = cell + 1;
                return S_OK;
            }
        }
        const RECT area = Area();
        // Still reached inside the table when the point is in the strip at the right or bottom
        // that CellArea's division leaves over.
        if (!PtInRect(&area, point))
            return S_FALSE;
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        int cell = 0;
        if (const HRESULT checked = Check(child, &cell); checked != S_OK)
            return checked;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Private, so that the object can only end through Release and can't be made on the stack.
    ~BoardAccessible() = default;

    // S_OK with the cell in reading order, or -1 for the table itself; an id past the table is
    // refused before anything is read.
    HRESULT Check(const VARIANT& child, int* cell) const {
        if (!board_)
            return RPC_E_DISCONNECTED;
        // Ids run from 0 to Cells() inclusive: with 15 cells, 0 gives -1, 15 gives cell 14 and 16
        // is refused. Passing this with an id above 0 also proves that rows and columns aren't
        // zero, which the divisions elsewhere rely on.
        if (child.vt != VT_I4 || child.lVal < 0 || child.lVal > Cells())
            return E_INVALIDARG;
        *cell = static_cast<int>(child.lVal) - 1;
        return S_OK;
    }
    // Shared by the text properties that neither the table nor its cells have. The id is still
    // checked, so a bad one fails as it does elsewhere.
    HRESULT Nothing(const VARIANT& child, BSTR* text) const {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        int cell = 0;
        if (const HRESULT checked = Check(child, &cell); checked != S_OK)
            return checked;
        return DISP_E_MEMBERNOTFOUND;
    }
    // The table on the screen: its twips are the form's, whose client area holds the board.
    RECT Area() const {
        const UINT dpi = GetDpiForWindow(board_);
        POINT origin{0, 0};
        ClientToScreen(GetAncestor(board_, GA_ROOT), &origin);
        // The origin is in screen pixels already; only the table's twips need converting.
        const int left = origin.x + ToPixels(table_->left, dpi);
        const int top = origin.y + ToPixels(table_->top, dpi);
        return {left, top, left + ToPixels(table_->width, dpi),
                top + ToPixels(table_->height, dpi)};
    }
    RECT CellArea(int cell) const {
        const RECT area = Area();
        // Whole pixels, equal for all cells: a table 302 wide with 15 columns gives 20 each, and
        // the last 2 pixels belong to no cell.
        const int width = (area.right - area.left) / table_->columns;
        const int height = (area.bottom - area.top) / table_->rows;
        // Read from left to right: the column times the width. Cell 7 of 5 columns, 20 wide,
        // starts 40 pixels in.
        const int left = area.left + cell % table_->columns * width;
        const int top = area.top + cell / table_->columns * height;
        return {left, top, left + width, top + height};
    }

    // Starts at 1 for the reference that Told keeps and AccessibleBoardGone gives back.
    std::atomic<ULONG> references_{1};
    HWND board_;
    const AccessibleTable* table_;
};

// The pointer stands for one reference but nothing releases it by itself: erasing an entry without
// Release would leak the object.
struct Told {
    BoardAccessible* object = nullptr;
    // The names readers were last told, to tell them of changes only.
    std::vector<std::string> names;
};

// By board window; the windows all belong to the one thread that runs the form.
std::map<HWND, Told>& Boards() {
    static std::map<HWND, Told> boards;
    return boards;
}

Told& Board(HWND board, const AccessibleTable& table) {
    Told& told = Boards()[board];
    // The names at this moment become the baseline, so a first call from AccessibleTableChanged
    // announces nothing.
    if (!told.object) {
        told.object = new BoardAccessible(board, table);
        for (int cell = 0; cell < told.object->Cells(); ++cell)
            told.names.push_back(told.object->CellName(cell));
    }
    // Done on each call, before the caller asks for names or focus, so that the answers come from
    // the table just given.
    told.object->SetTable(table);
    return told;
}

} // namespace

LRESULT AnswerGetObject(HWND board, const AccessibleTable& table, WPARAM wParam, LPARAM lParam) {
    // Only the low 32 bits are compared, as OBJID_CLIENT is negative and lParam may arrive with or
    // without its sign extended in a 64-bit process.
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT) || table.rows <= 0 ||
        table.columns <= 0)
        return 0;
    IAccessible* object = Board(board, table).object;
    const LRESULT answer = LresultFromObject(__uuidof(IAccessible), wParam, object);
    // A negative value is a failed HRESULT, not an answer for the reader, and becomes 0.
    return answer > 0 ? answer : 0;
}

void AccessibleTableChanged(HWND board, const AccessibleTable& table) {
    if (table.rows <= 0 || table.columns <= 0)
        return;
    Told& told = Board(board, table);
    const int cells = told.object->Cells();
    // The table may have changed size. New cells start with an empty last name, so they are
    // announced only if they have a name now.
    told.names.resize(static_cast<std::size_t>(cells));
    for (int cell = 0; cell < cells; ++cell) {
        std::string name = told.object->CellName(cell);
        if (name == told.names[static_cast<std::size_t>(cell)])
            continue;
        told.names[static_cast<std::size_t>(cell)] = std::move(name);
        // Child ids count from 1, as Check expects when the reader comes back for the new name.
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, board, OBJID_CLIENT, cell + 1);
    }
}

void AccessibleTableFocused(HWND board, const AccessibleTable& table) {
    // A focus event for a board without the keyboard focus would draw the reader away from where
    // the player is.
    if (table.rows <= 0 || table.columns <= 0 || GetFocus() != board)
        return;
    const Told& told = Board(board, table);
    NotifyWinEvent(EVENT_OBJECT_FOCUS, board, OBJID_CLIENT, told.object->FocusCell() + 1);
}

void AccessibleBoardGone(HWND board) {
    // A board that no reader or change ever touched has no entry, and a second call finds none
    // either.
    const auto found = Boards().find(board);
    if (found == Boards().end())
        return;
    // Taken out first, because erasing the entry destroys the Told that holds the pointer.
    BoardAccessible* object = found->second.object;
    Boards().erase(found);
    // Comes before the release: a reader in this process may still hold a reference, and its next
    // question must meet the error rather than a table that has gone.
    object->Disconnect();
    // Readers in other processes hold proxies: they are cut off at once.
    CoDisconnectObject(object, 0);
    // Gives back the map's reference, which kept the object alive through the calls above; it is
    // deleted here unless a reader still holds one.
    object->Release();
}

} // namespace platform::win32
