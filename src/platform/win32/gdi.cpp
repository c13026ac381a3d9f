/*
 * Emulates a small set of GDI calls over integer handles, backed by real Win32 objects. A shared
 * table maps each handle to a memory context, a bitmap or a Surface, and the exported calls look
 * their arguments up there and return 0 for an unknown handle or one of the wrong kind. Bitmaps
 * come from BMP data that must pass the completeness checks before GDI decodes it, and they can be
 * drawn from once selected into a memory context. The blits clip against the source image, then
 * report the touched rectangle to a destination Surface. The Surface records how far drawing has
 * reached and passes the change to its callback.
 */
#include "platform/gdi.h"

#include "platform/bmpcheck.h"
#include "platform/win32/surface.h"
#include "platform/win32/wide.h"
#include "platform/win32/widgets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <io.h>
#include <limits>
#include <optional>
#include <unordered_map>
#include <variant>
#include <windows.h>

namespace platform {
namespace {

// Counts decodes attempted after the checks passed, so one that GDI then rejects is included.
int decodedBmps = 0;

struct MemoryDC {
    HDC dc = nullptr;
    // The one-pixel bitmap a new context holds, selected back before it goes.
    HGDIOBJ original = nullptr;
    // Handle of the selected table bitmap, or 0 while only the original is in. It mirrors
    // selectedInto in Bitmap, and the two must change together.
    std::int32_t bitmap = 0;
};

struct Bitmap {
    HBITMAP bitmap = nullptr;
    SIZE size{0, 0};
    // Handle of the memory context holding this bitmap, or 0. While it is set, DeleteObject
    // refuses the bitmap and no other context can take it.
    std::int32_t selectedInto = 0;
};

using Object = std::variant<MemoryDC, Bitmap, Surface*>;

// A function-local table, so surfaces made during static initialisation find it ready.
std::unordered_map<std::int32_t, Object>& Objects() {
    static std::unordered_map<std::int32_t, Object> table;
    return table;
}

// Handles are never reused, so a released handle stays unknown for good.
std::int32_t AddObject(Object object) {
    static std::int32_t next = 1;
    // Handles start at 1, so 0 is free to mean failure. When they run out nothing is stored, and
    // the caller still owns the GDI object it passed.
    if (next == std::numeric_limits<std::int32_t>::max())
        return 0;
    Objects().emplace(next, std::move(object));
    return next++;
}

// An unknown handle and one of another kind both give null. The pointer leads into the table:
// later insertions leave it valid, but erasing that entry does not.
template <class T> T* Find(std::int32_t handle) {
    const auto it = Objects().find(handle);
    return it == Objects().end() ? nullptr : std::get_if<T>(&it->second);
}

// A context with nothing selected has bitmap 0, which is never in the table, so it gives null like
// an unknown handle.
Bitmap* SelectedBitmap(std::int32_t hdc) {
    const MemoryDC* dc = Find<MemoryDC>(hdc);
    return dc ? Find<Bitmap>(dc->bitmap) : nullptr;
}

// A context that holds an image: a surface's, or a memory context with a bitmap selected.
struct Drawable {
    // Borrowed from the table entry or the surface; a Drawable releases nothing.
    HDC dc;
    RECT bounds;
    // Null for a memory context, which has no one to tell about drawing.
    Surface* surface;
};

// A memory context without a selected bitmap counts as not drawable, so the blits refuse it
// instead of writing to its one-pixel original.
std::optional<Drawable> DrawableOf(std::int32_t hdc) {
    if (Surface** surface = Find<Surface*>(hdc))
        return Drawable{
            (*surface)->dc(), {0, 0, (*surface)->size().cx, (*surface)->size().cy}, *surface};
    if (const Bitmap* bitmap = SelectedBitmap(hdc))
        return Drawable{Find<MemoryDC>(hdc)->dc, {0, 0, bitmap->size.cx, bitmap->size.cy}, nullptr};
    return std::nullopt;
}

void NotifyDrawn(const Drawable& dest, const RECT& area) {
    RECT drawn{};
    // Clipping to the destination keeps the reported area, and so the surface's reach, within the
    // image. A blit that lands wholly outside reports nothing.
    if (dest.surface && IntersectRect(&drawn, &area, &dest.bounds))
        dest.surface->drawn(drawn);
}

// GDI keeps coordinates within 27 bits; refusing larger ones also keeps every sum within int.
bool InRange(std::initializer_list<std::int32_t> values) {
    // Both ends are excluded, so the sum or difference of two accepted values stays below 2^28 in
    // size.
    constexpr std::int32_t limit = 1 << 27;
    return std::all_of(values.begin(), values.end(),
                       [](std::int32_t v) { return v > -limit && v < limit; });
}

// Reads up to size bytes at offset; fewer only at the end of the file or on failure.
std::size_t ReadAt(HANDLE file, std::uint8_t* bytes, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        // The explicit position makes the read independent of the handle's current file pointer.
        // Offset 0x100000005, for example, splits into Offset 5 and OffsetHigh 1.
        OVERLAPPED at{};
        const std::uint64_t position = offset + got;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD read = 0;
        // At most 1 MiB per request, which also keeps the narrowing to DWORD lossless.
        const auto ask = static_cast<DWORD>(std::min<std::size_t>(size - got, 1 << 20));
        if (!ReadFile(file, bytes + got, ask, &read, &at) || read == 0)
            break;
        got += read;
    }
    return got;
}

std::vector<std::uint8_t> ReadBmpBytesFrom(HANDLE file) {
    std::vector<std::uint8_t> bytes(kBmpHeaderBytes);
    // Shrinks to what was really read, so a file shorter than the header is judged by its true
    // length.
    bytes.resize(ReadAt(file, bytes.data(), bytes.size(), 0));
    const auto limit = static_cast<std::size_t>(BmpFileBytes(bytes));
    if (limit == 0)
        return {};
    LARGE_INTEGER size{};
    // Used only to size the reservation; if the query fails, the loop below still reads
    // everything. A header claiming 1 GB in a 70,000-byte file reserves 70,000 bytes.
    const std::size_t held = GetFileSizeEx(file, &size) ? std::size_t(size.QuadPart) : 0;
    // In chunks, so that memory grows with what the file holds, not with what it claims.
    bytes.reserve(std::min(limit, held));
    std::array<std::uint8_t, 64 * 1024> chunk;
    while (bytes.size() < limit) {
        const std::size_t read =
            ReadAt(file, chunk.data(), std::min(chunk.size(), limit - bytes.size()), bytes.size());
        if (read == 0)
            break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + read);
    }
    // May be shorter than the header claims when the file ends early, so callers still have to
    // test for completeness.
    return bytes;
}

SIZE SizeOf(HBITMAP bitmap) {
    ::BITMAP info{};
    if (!GetObjectW(bitmap, sizeof info, &info))
        return {0, 0};
    // The height is made positive so that it can be compared with the row count from the header.
    return {info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

// A 32-bit top-down DIB section; bits, when given, is where its pixels lie.
HBITMAP MakeDib(SIZE size, void** bits = nullptr) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    // A negative height puts the top row first in memory.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bits)
        *bits = pixels;
    return made;
}

} // namespace

// Borrows the descriptor: it is not closed, and reading starts at offset 0 wherever its position
// stands. Failure gives an empty vector.
std::vector<std::uint8_t> ReadBmpBytes(int fd) {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE)
        return {};
    return ReadBmpBytesFrom(file);
}

std::int32_t LoadBitmapFromMemory(std::span<const std::uint8_t> bmp) {
    // This test must come first, because the code below reads the header and pixel offset from the
    // bytes without any bounds check of its own.
    const std::optional<BmpSides> sides = CompleteBmpSides(bmp);
    if (!sides || !IsCompleteBmp(bmp))
        return 0;
    const SIZE size{static_cast<LONG>(sides->width), static_cast<LONG>(sides->rows)};
    HBITMAP bitmap = MakeDib(size);
    if (!bitmap)
        return 0;
    // The checked bytes are decoded by GDI itself, as it decodes a file.
    ++decodedBmps;
    // The info header follows the 14-byte file header. The pixel offset sits in bytes 10 to 13,
    // lowest byte first: 54, 0, 0, 0 gives 54, just past a 40-byte info header.
    const auto* header = reinterpret_cast<const BITMAPINFO*>(bmp.data() + 14);
    const std::uint32_t offBits =
        static_cast<std::uint32_t>(bmp[10]) | static_cast<std::uint32_t>(bmp[11]) << 8 |
        static_cast<std::uint32_t>(bmp[12]) << 16 | static_cast<std::uint32_t>(bmp[13]) << 24;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ original = ::SelectObject(dc, bitmap);
    const int rows = StretchDIBits(dc, 0, 0, size.cx, size.cy, 0, 0, size.cx, size.cy,
                                   bmp.data() + offBits, header, DIB_RGB_COLORS, SRCCOPY);
    ::SelectObject(dc, original);
    ::DeleteDC(dc);
    // The bitmap has already left its temporary context here, which it must before it can be
    // deleted or selected elsewhere.
    if (rows <= 0) {
        ::DeleteObject(bitmap);
        return 0;
    }
    return AddObject(Bitmap{bitmap, size});
}

std::int32_t CreateCompatibleDC(std::int32_t hdc) {
    // The argument is only validated: 0, a memory context or a surface will do. The new context is
    // made compatible with the screen in each case.
    if (hdc != 0 && !Find<MemoryDC>(hdc) && !Find<Surface*>(hdc))
        return 0;
    HDC dc = ::CreateCompatibleDC(nullptr);
    if (!dc)
        return 0;
    const std::int32_t handle = AddObject(MemoryDC{dc, GetCurrentObject(dc, OBJ_BITMAP)});
    if (handle == 0)
        ::DeleteDC(dc);
    return handle;
}

std::int32_t LoadImageA(std::int32_t, const std::string& name, std::uint32_t type, std::int32_t cx,
                        std::int32_t cy, std::uint32_t fuLoad) {
    // Only loading a bitmap from a file at its own size is supported, so a requested width or
    // height is refused rather than scaled to.
    if (type != IMAGE_BITMAP || !(fuLoad & LR_LOADFROMFILE) || cx != 0 || cy != 0)
        return 0;
    const std::wstring path = win32::Wide(name);
    // Not through a link, and only a regular file. Held open with no share for writing,
    // renaming or deleting, so that the file GDI then loads is the one checked.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    std::vector<std::uint8_t> bytes;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        bytes = ReadBmpBytesFrom(file);
    const std::optional<BmpSides> sides = CompleteBmpSides(bytes);
    HBITMAP bitmap = nullptr;
    if (sides && IsCompleteBmp(bytes)) {
        ++decodedBmps;
        bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                                 LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    }
    CloseHandle(file);
    if (!bitmap)
        return 0;
    const SIZE size = SizeOf(bitmap);
    // GDI's result must have the very dimensions the check derived from the header; otherwise it
    // is discarded.
    if (size.cx != sides->width || size.cy != sides->rows) {
        ::DeleteObject(bitmap);
        return 0;
    }
    const std::int32_t handle = AddObject(Bitmap{bitmap, size});
    if (handle == 0)
        ::DeleteObject(bitmap);
    return handle;
}

std::int32_t SelectObject(std::int32_t hdc, std::int32_t object) {
    MemoryDC* dc = Find<MemoryDC>(hdc);
    Bitmap* bitmap = Find<Bitmap>(object);
    // A bitmap may sit in one context at a time, as GDI itself demands. Selecting it again into
    // the same context is allowed.
    if (!dc || !bitmap || (bitmap->selectedInto != 0 && bitmap->selectedInto != hdc))
        return 0;
    if (!::SelectObject(dc->dc, bitmap->bitmap))
        return 0;
    const std::int32_t previous = dc->bitmap;
    // The old bitmap is released before the new one is marked. When both are the same bitmap, the
    // reverse order would leave it marked as free while still selected.
    if (Bitmap* old = Find<Bitmap>(previous))
        old->selectedInto = 0;
    dc->bitmap = object;
    bitmap->selectedInto = hdc;
    // Gives 0 when no table bitmap was selected before.
    return previous;
}

std::int32_t GetObjectA(std::int32_t object, std::int32_t cb, BITMAP* out) {
    const Bitmap* bitmap = Find<Bitmap>(object);
    ::BITMAP real{};
    if (!bitmap || !out || cb <= 0 || !GetObjectW(bitmap->bitmap, sizeof real, &real))
        return 0;
    // Dimensions come from the table entry, while stride, planes and depth come from GDI.
    const BITMAP info{0,
                      bitmap->size.cx,
                      bitmap->size.cy,
                      real.bmWidthBytes,
                      static_cast<std::int16_t>(real.bmPlanes),
                      static_cast<std::int16_t>(real.bmBitsPixel),
                      0};
    // A smaller cb gets only the leading bytes, and the return value says how many were written.
    const auto size = std::min<std::int32_t>(cb, sizeof info);
    std::memcpy(out, &info, static_cast<std::size_t>(size));
    return size;
}

std::int32_t DeleteDC(std::int32_t hdc) {
    const MemoryDC* dc = Find<MemoryDC>(hdc);
    if (!dc)
        return 0;
    // The bitmap outlives the context and becomes free to select elsewhere or delete.
    if (Bitmap* bitmap = Find<Bitmap>(dc->bitmap))
        bitmap->selectedInto = 0;
    ::SelectObject(dc->dc, dc->original);
    ::DeleteDC(dc->dc);
    // Comes last, since dc points into the entry being erased.
    Objects().erase(hdc);
    return 1;
}

std::int32_t DeleteObject(std::int32_t object) {
    const Bitmap* bitmap = Find<Bitmap>(object);
    if (!bitmap || bitmap->selectedInto != 0)
        return 0;
    ::DeleteObject(bitmap->bitmap);
    Objects().erase(object);
    return 1;
}

std::int32_t BitBlt(std::int32_t hdcDest, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, std::int32_t hdcSrc, std::int32_t xSrc, std::int32_t ySrc,
                    std::uint32_t rop) {
    const std::optional<Drawable> dest = DrawableOf(hdcDest);
    const std::optional<Drawable> src = DrawableOf(hdcSrc);
    if (!dest || !src || rop != SRCCOPY || width < 0 || height < 0 ||
        !InRange({x, y, width, height, xSrc, ySrc}))
        return 0;
    // Only the part that lies inside the source is copied.
    const RECT asked{xSrc, ySrc, xSrc + width, ySrc + height};
    RECT part{};
    if (!IntersectRect(&part, &asked, &src->bounds))
        return 1;
    // Shifts the destination by as much as was clipped from the source. With x 100, xSrc -5, width
    // 20 and a source 10 wide, part spans 0 to 10 and lands at 105.
    const int left = part.left + x - xSrc;
    const int top = part.top + y - ySrc;
    ::BitBlt(dest->dc, left, top, part.right - part.left, part.bottom - part.top, src->dc,
             part.left, part.top, SRCCOPY);
    NotifyDrawn(*dest, {left, top, left + part.right - part.left, top + part.bottom - part.top});
    return 1;
}

std::int32_t StretchBlt(std::int32_t hdcDest, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, std::int32_t hdcSrc, std::int32_t xSrc,
                        std::int32_t ySrc, std::int32_t widthSrc, std::int32_t heightSrc,
                        std::uint32_t rop) {
    const std::optional<Drawable> dest = DrawableOf(hdcDest);
    const std::optional<Drawable> src = DrawableOf(hdcSrc);
    if (!dest || !src || rop != SRCCOPY || width < 0 || height < 0 || widthSrc < 0 ||
        heightSrc < 0 || !InRange({x, y, width, height, xSrc, ySrc, widthSrc, heightSrc}))
        return 0;
    const RECT asked{xSrc, ySrc, xSrc + widthSrc, ySrc + heightSrc};
    RECT part{};
    // An empty request also ends here, so the divisions below never see a zero widthSrc or
    // heightSrc.
    if (!IntersectRect(&part, &asked, &src->bounds))
        return 1;
    // The part of the source that exists maps onto its share of the destination rectangle.
    const auto mapX = [&](int sx) {
        // Computed in double because the product can exceed int. With x 10, width 100, xSrc -50,
        // widthSrc 200 and a source 100 wide, the edges 0 and 100 map to 35 and 85.
        return x + static_cast<int>(std::lround(double(sx - xSrc) * width / widthSrc));
    };
    const auto mapY = [&](int sy) {
        return y + static_cast<int>(std::lround(double(sy - ySrc) * height / heightSrc));
    };
    const RECT target{mapX(part.left), mapY(part.top), mapX(part.right), mapY(part.bottom)};
    // A strong reduction can round both edges to the same pixel, which leaves nothing to draw but
    // still counts as success.
    if (IsRectEmpty(&target))
        return 1;
    // Halftone averages over the source area on reduction, so a thumbnail stays clean.
    SetStretchBltMode(dest->dc, HALFTONE);
    // GDI requires the brush origin to be set after choosing HALFTONE, or the brush may be
    // misaligned.
    SetBrushOrgEx(dest->dc, 0, 0, nullptr);
    ::StretchBlt(dest->dc, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, src->dc, part.left, part.top, part.right - part.left,
                 part.bottom - part.top, SRCCOPY);
    NotifyDrawn(*dest, target);
    return 1;
}

int DecodedBmps() {
    return decodedBmps;
}

int LiveGdiObjects() {
    return static_cast<int>(
        std::count_if(Objects().begin(), Objects().end(), [](const auto& entry) {
            // Surfaces are left out, so the count covers only the contexts and bitmaps held
            // through handles.
            return !std::holds_alternative<Surface*>(entry.second);
        }));
}

// Surface

Surface::Surface(std::function<void(const RECT&)> changed, Keep keep)
    : changed_(std::move(changed)), keep_(keep), dc_(::CreateCompatibleDC(nullptr)),
      original_(GetCurrentObject(dc_, OBJ_BITMAP)), handle_(AddObject(this)) {}

// The original goes back first because GDI will not delete a bitmap that is still selected.
// Erasing the handle keeps the table from holding a pointer to a dead surface.
Surface::~Surface() {
    ::SelectObject(dc_, original_);
    if (bitmap_)
        ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
    Objects().erase(handle_);
}

void Surface::fill(const RECT& area, Color color) {
    // The stock DC brush takes its colour from the context, so there is no brush to create or
    // free. Neither reach_ nor the callback is touched; callers see to both.
    SetDCBrushColor(dc_, ToColorRef(color));
    FillRect(dc_, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void Surface::resize(SIZE size) {
    if (size.cx == size_.cx && size.cy == size_.cy)
        return;
    // With a side of zero or less there is no bitmap, and the context falls back to its original
    // one.
    HBITMAP made = size.cx > 0 && size.cy > 0 ? MakeDib(size) : nullptr;
    HDC old = ::CreateCompatibleDC(nullptr);
    HGDIOBJ oldOriginal = ::SelectObject(old, bitmap_ ? bitmap_ : original_);
    ::SelectObject(dc_, made ? made : original_);
    if (made) {
        fill({0, 0, size.cx, size.cy}, back_);
        if (bitmap_)
            ::BitBlt(dc_, 0, 0, std::min(size.cx, size_.cx), std::min(size.cy, size_.cy), old, 0, 0,
                     SRCCOPY);
    }
    ::SelectObject(old, oldOriginal);
    ::DeleteDC(old);
    if (bitmap_)
        ::DeleteObject(bitmap_);
    bitmap_ = made;
    // A failed allocation is recorded as an empty surface, so size_ never promises pixels that do
    // not exist.
    size_ = made ? size : SIZE{0, 0};
    // A reach of 80 by 60 on a surface now 50 by 100 becomes 50 by 60.
    reach_ = {std::min(reach_.cx, size_.cx), std::min(reach_.cy, size_.cy)};
    // Called once the members are updated, so a callback that asks for the size gets the new one.
    changed_({0, 0, size_.cx, size_.cy});
}

void Surface::setBackColor(Color color) {
    // Repaints nothing; the colour shows from the next fill that uses it, such as clear.
    back_ = color;
}

void Surface::followBackColor(Color color) {
    back_ = color;
    // In other modes the colour is still stored, but the pixels stay and no change is reported.
    if (keep_ != Keep::AsDrawn || !bitmap_)
        return;
    // Beyond the corner that drawing has reached: to its right, and beneath it.
    fill({reach_.cx, 0, size_.cx, size_.cy}, back_);
    // With size 100 by 80 and reach 30 by 20, the first fill covers x 30 to 100 at full height and
    // this one x 0 to 30 from y 20 down. The corner up to the reach keeps its pixels.
    fill({0, reach_.cy, reach_.cx, size_.cy}, back_);
    changed_({0, 0, size_.cx, size_.cy});
}

void Surface::clear() {
    if (bitmap_)
        fill({0, 0, size_.cx, size_.cy}, back_);
    // Nothing counts as drawn any more, so a later followBackColor may repaint the whole surface.
    reach_ = {0, 0};
    changed_({0, 0, size_.cx, size_.cy});
}

void Surface::drawn(const RECT& area) {
    // The reach only grows here, to the furthest right and bottom edges seen; clear and a
    // shrinking resize are what reduce it.
    reach_ = {std::max(reach_.cx, area.right), std::max(reach_.cy, area.bottom)};
    changed_(area);
}

} // namespace platform
