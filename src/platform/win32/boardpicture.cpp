// Pictures made for the board by the Windows Imaging Component, in a child process: this very
// program started again with a variable set, held in a job object that bounds its memory and
// its processor time and ends it with the job.
#include "platform/boardpicture.h"

#include "board/geometry.h"
#include "platform/bmpcheck.h"
#include "platform/lifetime.h"
#include "platform/win32/wide.h"
#include "platform/win32/window.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <windows.h>
// After windows.h, whose types they take.
#include <commctrl.h>
#include <wincodec.h>

namespace platform {

namespace {

using win32::Utf8;
using win32::Wide;

// The child is this very program, run again with this variable set to "0" or "1" (a BMP
// refused): it then makes the picture from its standard input onto its standard output before
// its main is reached.
constexpr wchar_t kMakerVariable[] = L"PLAQUOR_PICTURE_MAKER";

// How the child ends; kExitKilled is the code it is ended with when it takes too long.
enum Exit : UINT {
    kExitMade = 0,
    kExitNotAPicture = 10,
    kExitTooLarge = 11,
    kExitCannotEncode = 12,
    kExitKilled = 13,
};

// What the child reads of a file at most: far above any photo, and far below its memory.
constexpr std::uint64_t kMostInput = std::uint64_t{256} << 20;
// A 24-bit BMP of the board's size, with room to spare.
constexpr std::size_t kMostOutput = 1 << 20;

// Releases a COM interface when it goes.
template <class T> class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p_)
            p_->Release();
    }
    T** operator&() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

// COM for this thread while the object lives.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }

private:
    HRESULT result_;
};

std::optional<std::vector<std::uint8_t>> ReadInput(HANDLE input) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(input, &size) || size.QuadPart < 0)
        return std::nullopt;
    if (static_cast<std::uint64_t>(size.QuadPart) > kMostInput)
        throw std::bad_alloc();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    // Read at offsets of its own, so the handle's position, shared with the game, is no matter.
    for (std::size_t at = 0; at < bytes.size();) {
        OVERLAPPED offset{};
        offset.Offset = static_cast<DWORD>(at);
        offset.OffsetHigh = static_cast<DWORD>(std::uint64_t(at) >> 32);
        DWORD got = 0;
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 24));
        if (!ReadFile(input, bytes.data() + at, asked, &got, &offset) || got == 0) {
            bytes.resize(at);
            break;
        }
        at += got;
    }
    return bytes;
}

// The camera's orientation tag, 1 to 8; 1 when the file has none.
int OrientationOf(IWICBitmapFrameDecode& frame) {
    Com<IWICMetadataQueryReader> reader;
    if (FAILED(frame.GetMetadataQueryReader(&reader)))
        return 1;
    for (const wchar_t* query : {L"/app1/ifd/{ushort=274}", L"/ifd/{ushort=274}"}) {
        PROPVARIANT value;
        PropVariantInit(&value);
        int orientation = 0;
        if (SUCCEEDED(reader->GetMetadataByName(query, &value)) && value.vt == VT_UI2)
            orientation = value.uiVal;
        PropVariantClear(&value);
        if (orientation >= 1 && orientation <= 8)
            return orientation;
    }
    return 1;
}

// The pixel of the upright picture at (x, y), as the stored square's column and row: a square
// turned or mirrored as the tag says.
std::pair<int, int> Stored(int orientation, int x, int y) {
    constexpr int last = kBoardPixels - 1;
    switch (orientation) {
    case 2:
        return {last - x, y};
    case 3:
        return {last - x, last - y};
    case 4:
        return {x, last - y};
    case 5:
        return {y, x};
    case 6:
        return {y, last - x};
    case 7:
        return {last - y, last - x};
    case 8:
        return {last - y, x};
    default:
        return {x, y};
    }
}

bool WriteAll(HANDLE output, const std::vector<std::uint8_t>& bytes) {
    DWORD put = 0;
    return WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
           put == bytes.size();
}

// The board's picture from premultiplied pixels of the stored square: upright, transparent
// parts laid on white, as a 24-bit BMP with its rows from the bottom.
std::vector<std::uint8_t> BoardBmp(const std::vector<std::uint8_t>& square, int orientation) {
    constexpr std::size_t kHeaderBytes = 14 + 40;
    constexpr std::size_t rowBytes = (kBoardPixels * 3 + 3) & ~3u;
    std::vector<std::uint8_t> bmp(kHeaderBytes + rowBytes * kBoardPixels, 0);
    const auto put = [&bmp](std::size_t at, std::uint32_t value, int bytes) {
        for (int n = 0; n < bytes; ++n)
            bmp[at + n] = static_cast<std::uint8_t>(value >> (8 * n));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()), 4);
    put(10, kHeaderBytes, 4);
    put(14, 40, 4);
    put(18, kBoardPixels, 4);
    put(22, kBoardPixels, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, static_cast<std::uint32_t>(bmp.size() - kHeaderBytes), 4);
    for (int y = 0; y < kBoardPixels; ++y) {
        std::uint8_t* row = bmp.data() + kHeaderBytes + rowBytes * (kBoardPixels - 1 - y);
        for (int x = 0; x < kBoardPixels; ++x) {
            const auto [column, line] = Stored(orientation, x, y);
            const std::uint8_t* pixel =
                square.data() + 4 * (std::size_t(line) * kBoardPixels + std::size_t(column));
            const int cover = 255 - pixel[3];
            for (int channel = 0; channel < 3; ++channel)
                row[3 * x + channel] =
                    static_cast<std::uint8_t>(std::min(255, pixel[channel] + cover));
        }
    }
    return bmp;
}

UINT MakeFromInput(bool refuseBmp) {
    const ComScope com;
    const std::optional<std::vector<std::uint8_t>> bytes =
        ReadInput(GetStdHandle(STD_INPUT_HANDLE));
    if (!bytes || bytes->empty())
        return kExitNotAPicture;
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory))))
        return kExitCannotEncode;
    Com<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes->data()),
                                            static_cast<DWORD>(bytes->size()))))
        return kExitTooLarge;
    Com<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, &decoder)))
        return kExitNotAPicture;
    GUID container{};
    // The game's loader refuses a damaged BMP that a decoder would take, with pixels missing.
    if (refuseBmp && SUCCEEDED(decoder->GetContainerFormat(&container)) &&
        container == GUID_ContainerFormatBmp)
        return kExitNotAPicture;
    Com<IWICBitmapFrameDecode> frame;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) ||
        width == 0 || height == 0)
        return kExitNotAPicture;
    if (std::int64_t{width} * height > kMaxPicturePixels)
        return kExitTooLarge;
    const int orientation = OrientationOf(*frame.get());
    // Turning and mirroring keep the centred square centred, so it is cut and scaled as stored
    // and turned upright at the board's size.
    const UINT side = std::min(width, height);
    const WICRect square{static_cast<INT>((width - side) / 2),
                         static_cast<INT>((height - side) / 2), static_cast<INT>(side),
                         static_cast<INT>(side)};
    Com<IWICFormatConverter> converted;
    Com<IWICBitmapClipper> clipped;
    Com<IWICBitmapScaler> scaled;
    HRESULT made = factory->CreateFormatConverter(&converted);
    if (SUCCEEDED(made))
        made =
            converted->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                  WICBitmapDitherTypeNone, nullptr, 0, WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(made))
        made = factory->CreateBitmapClipper(&clipped);
    if (SUCCEEDED(made))
        made = clipped->Initialize(converted.get(), &square);
    if (SUCCEEDED(made))
        made = factory->CreateBitmapScaler(&scaled);
    if (SUCCEEDED(made))
        made = scaled->Initialize(clipped.get(), kBoardPixels, kBoardPixels,
                                  WICBitmapInterpolationModeFant);
    std::vector<std::uint8_t> pixels(std::size_t{4} * kBoardPixels * kBoardPixels);
    if (SUCCEEDED(made))
        made = scaled->CopyPixels(nullptr, 4 * kBoardPixels, static_cast<UINT>(pixels.size()),
                                  pixels.data());
    if (made == E_OUTOFMEMORY)
        return kExitTooLarge;
    if (FAILED(made))
        return kExitNotAPicture;
    return WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), BoardBmp(pixels, orientation))
               ? kExitMade
               : kExitCannotEncode;
}

[[maybe_unused]] const bool kServedAsMaker = [] {
    wchar_t mode[2] = {};
    if (GetEnvironmentVariableW(kMakerVariable, mode, 2) != 1)
        return false;
    // Memory that runs out ends the child as too large instead of throwing into the decoder.
    std::set_new_handler([] { ExitProcess(kExitTooLarge); });
    UINT status = kExitTooLarge;
    try {
        status = MakeFromInput(mode[0] == L'1');
    } catch (const std::bad_alloc&) {
    }
    ExitProcess(status);
}();

bool IsBoardBmp(const std::vector<std::uint8_t>& bytes) {
    const std::optional<BmpSides> sides = CompleteBmpSides(bytes);
    return sides && sides->width == kBoardPixels && sides->rows == kBoardPixels;
}

// This program's own file, however long its path.
std::wstring SelfPath() {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (length == 0)
            return {};
        if (length < self.size()) {
            self.resize(length);
            return self;
        }
        self.resize(self.size() * 2);
    }
}

// The environment block of the child: this program's own, with the maker's variable.
std::wstring ChildEnvironment(bool refuseBmp) {
    std::wstring block;
    wchar_t* const own = GetEnvironmentStringsW();
    for (const wchar_t* entry = own; entry && *entry; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        if (!text.starts_with(std::wstring(kMakerVariable) + L"="))
            block.append(text).push_back(L'\0');
    }
    FreeEnvironmentStringsW(own);
    block.append(kMakerVariable).append(refuseBmp ? L"=1" : L"=0").push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

} // namespace

PictureFile::PictureFile(const std::string& path) {
    // A link is followed; only a regular file on a disk is kept, not a folder, pipe or device.
    const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        status_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                          error == ERROR_INVALID_NAME
                      ? kMissing
                      : kUnusable;
        return;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return;
    }
    // The descriptor owns the handle from here on.
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd_ < 0) {
        CloseHandle(handle);
        return;
    }
    status_ = kOpen;
}

PictureFile::~PictureFile() {
    if (fd_ >= 0)
        _close(fd_);
}

namespace {

using Clock = std::chrono::steady_clock;

// Sent to a window that waits for the child once its output is done.
constexpr UINT kMadeMessage = WM_APP + 0x50;

// A child making a picture in its job, and what it has written so far, read by a thread of
// its own since Windows' anonymous pipes cannot be waited on.
class Making {
public:
    // Nothing when no child could be started; failure then says why.
    static std::unique_ptr<Making> Start(const PictureFile& picture, bool refuseBmp,
                                         BoardPicture::Outcome& failure);
    Making(const Making&) = delete;
    Making& operator=(const Making&) = delete;
    ~Making() { Finish(); }

    HANDLE done() const { return done_; }
    Clock::time_point deadline() const { return deadline_; }
    // Has the window told once the output is done.
    void TellWhenDone(HWND window) {
        told_.store(window);
        if (WaitForSingleObject(done_, 0) == WAIT_OBJECT_0)
            PostMessageW(window, kMadeMessage, 0, 0);
    }
    // Waits here until the child is done with its output or until; true when it is done.
    bool WaitHere(Clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min(until, deadline_) - Clock::now());
        return WaitForSingleObject(done_,
                                   static_cast<DWORD>(std::max<long long>(0, left.count()))) ==
               WAIT_OBJECT_0;
    }
    // What came of it; a child not done with its output is ended first.
    BoardPicture Finish();

private:
    Making(HANDLE job, HANDLE process, HANDLE output)
        : job_(job), process_(process), output_(output),
          done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          deadline_(Clock::now() + std::chrono::seconds(kPictureMakerSeconds)) {
        reader_ = std::thread([this] { ReadOutput(); });
    }
    void ReadOutput() {
        std::uint8_t chunk[64 * 1024];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(output_, chunk, sizeof chunk, &got, nullptr)) {
                closed_ = GetLastError() == ERROR_BROKEN_PIPE;
                break;
            }
            bytes_.insert(bytes_.end(), chunk, chunk + got);
            if (bytes_.size() > kMostOutput)
                break;
        }
        SetEvent(done_);
        if (const HWND window = told_.load())
            PostMessageW(window, kMadeMessage, 0, 0);
    }

    HANDLE job_;
    HANDLE process_;
    HANDLE output_;
    HANDLE done_;
    Clock::time_point deadline_;
    std::thread reader_;
    std::atomic<HWND> told_{nullptr};
    // Written by the reader alone until it has set done_.
    std::vector<std::uint8_t> bytes_;
    bool closed_ = false;
};

std::unique_ptr<Making> Making::Start(const PictureFile& picture, bool refuseBmp,
                                      BoardPicture::Outcome& failure) {
    failure = BoardPicture::kNotAPicture;
    if (picture.fd() < 0)
        return nullptr;
    failure = BoardPicture::kCannotEncode;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE input = nullptr;
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    const auto source = reinterpret_cast<HANDLE>(_get_osfhandle(picture.fd()));
    if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &input, GENERIC_READ,
                         TRUE, 0))
        return nullptr;
    if (!CreatePipe(&read, &write, &inherited, 0)) {
        CloseHandle(input);
        return nullptr;
    }
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME |
        JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
        JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
        std::int64_t{kPictureMakerSeconds} * 10'000'000;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(kPictureMakerBytes);
    const bool limited = job && SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                                        &limits, sizeof limits);

    // Only the picture and the pipe are handed down, nothing else the game holds.
    HANDLE handed[] = {input, write};
    SIZE_T listBytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listBytes);
    std::vector<std::uint8_t> list(listBytes);
    auto* const attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &listBytes) &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  handed, sizeof handed, nullptr, nullptr);
    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = input;
    start.StartupInfo.hStdOutput = write;
    start.StartupInfo.hStdError = nullptr;
    start.lpAttributeList = attributes;
    std::wstring self = SelfPath();
    std::wstring commandLine = L"\"" + self + L"\"";
    std::wstring environment = ChildEnvironment(refuseBmp);
    PROCESS_INFORMATION child{};
    // Suspended until it is in its job, so that it never runs unbounded.
    const bool started =
        limited && listed && !self.empty() &&
        CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                           EXTENDED_STARTUPINFO_PRESENT,
                       environment.data(), nullptr, &start.StartupInfo, &child);
    if (listed)
        DeleteProcThreadAttributeList(attributes);
    CloseHandle(input);
    CloseHandle(write);
    if (started && !AssignProcessToJobObject(job, child.hProcess)) {
        TerminateProcess(child.hProcess, kExitKilled);
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
        CloseHandle(job);
        CloseHandle(read);
        return nullptr;
    }
    if (!started) {
        if (job)
            CloseHandle(job);
        CloseHandle(read);
        return nullptr;
    }
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);
    return std::unique_ptr<Making>(new Making(job, child.hProcess, read));
}

BoardPicture Making::Finish() {
    if (!process_)
        return {BoardPicture::kGivenUp, {}};
    const bool done = WaitForSingleObject(done_, 0) == WAIT_OBJECT_0;
    const bool complete = done && closed_;
    // Ending the job closes the child's end of the pipe, which ends the reader.
    if (!complete)
        TerminateJobObject(job_, kExitKilled);
    reader_.join();
    WaitForSingleObject(process_, INFINITE);
    DWORD status = kExitKilled;
    GetExitCodeProcess(process_, &status);
    for (HANDLE handle : {output_, process_, job_, done_})
        CloseHandle(handle);
    process_ = nullptr;
    if (!complete)
        return {BoardPicture::kTooLarge, {}};
    switch (status) {
    case kExitMade:
        if (IsBoardBmp(bytes_))
            return {BoardPicture::kMade, std::move(bytes_)};
        break;
    case kExitNotAPicture:
        return {BoardPicture::kNotAPicture, {}};
    case kExitTooLarge:
    case kExitKilled:
    case ERROR_NOT_ENOUGH_QUOTA:
        return {BoardPicture::kTooLarge, {}};
    case kExitCannotEncode:
        break;
    default:
        // Ended by a fault of its own, as a decoder that trips over a damaged file is.
        return {BoardPicture::kNotAPicture, {}};
    }
    return {BoardPicture::kCannotEncode, {}};
}

// Whether this thread shows a window, which a wait must go on drawing.
bool ShowsAWindow() {
    bool shown = false;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            if (IsWindowVisible(window))
                *reinterpret_cast<bool*>(found) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

// The box that says a picture is being made: its text, a bar that only says the work goes on,
// and Cancel, which Escape presses too.
class BusyBox {
public:
    // Told when Cancel is pressed, and when the child's output is done.
    struct Listener {
        virtual void Cancelled() = 0;
        virtual void Made() = 0;

    protected:
        ~Listener() = default;
    };

    BusyBox(const std::string& what, HWND owner, Listener& listener) : listener_(listener) {
        static const ATOM kClass = [] {
            WNDCLASSEXW kind{};
            kind.cbSize = sizeof kind;
            kind.lpfnWndProc = &BusyBox::Procedure;
            kind.hInstance = GetModuleHandleW(nullptr);
            kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            kind.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
            kind.lpszClassName = L"PlaquorBusyBox";
            return RegisterClassExW(&kind);
        }();
        const UINT dpi = owner ? GetDpiForWindow(owner) : USER_DEFAULT_SCREEN_DPI;
        const auto scaled = [dpi](int pixels) { return MulDiv(pixels, int(dpi), 96); };
        RECT frame{0, 0, scaled(360), scaled(112)};
        const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
        AdjustWindowRectExForDpi(&frame, style, FALSE, WS_EX_DLGMODALFRAME, dpi);
        RECT over{};
        if (!owner || !GetWindowRect(owner, &over))
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        window_ = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT,
                                  reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(kClass)),
                                  L"Plaquor", style, (over.left + over.right - width) / 2,
                                  (over.top + over.bottom - height) / 2, width, height, owner,
                                  nullptr, GetModuleHandleW(nullptr), this);
        if (!window_)
            return;
        const HFONT font = Font(dpi);
        const auto child = [&](const wchar_t* kind, const std::wstring& text, DWORD more, int x,
                               int y, int w, int h, int id) {
            const HWND made = CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | more,
                                              scaled(x), scaled(y), scaled(w), scaled(h), window_,
                                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                              GetModuleHandleW(nullptr), nullptr);
            SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            return made;
        };
        child(L"STATIC", Wide(what), SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 12, 12, 336, 20, -1);
        const HWND bar = child(PROGRESS_CLASSW, L"", PBS_MARQUEE, 12, 40, 336, 16, -1);
        SendMessageW(bar, PBM_SETMARQUEE, TRUE, 30);
        cancel_ =
            child(L"BUTTON", L"Cancel", WS_TABSTOP | BS_DEFPUSHBUTTON, 268, 72, 80, 26, IDCANCEL);
        ShowWindow(window_, SW_SHOW);
        SetFocus(cancel_);
    }
    BusyBox(const BusyBox&) = delete;
    BusyBox& operator=(const BusyBox&) = delete;
    ~BusyBox() {
        if (window_) {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
        }
        if (font_)
            DeleteObject(font_);
    }

    HWND window() const { return window_; }
    // Lets the box take the keys meant for it: Tab, Enter, Escape.
    bool Takes(MSG& message) const { return window_ && IsDialogMessageW(window_, &message); }

private:
    HFONT Font(UINT dpi) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
            font_ = CreateFontIndirectW(&metrics.lfMessageFont);
        return font_;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(
                window, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
        auto* const box = reinterpret_cast<BusyBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (box && ((message == WM_COMMAND && LOWORD(w) == IDCANCEL) || message == WM_CLOSE)) {
            box->listener_.Cancelled();
            return 0;
        }
        if (box && message == kMadeMessage) {
            box->listener_.Made();
            return 0;
        }
        return DefWindowProcW(window, message, w, l);
    }

    Listener& listener_;
    HWND window_ = nullptr;
    HWND cancel_ = nullptr;
    HFONT font_ = nullptr;
};

// A picture made while the window is in the player's hands, handed over once it is made.
class LaterMaking final : public BusyBox::Listener {
public:
    LaterMaking(std::unique_ptr<Making> making, const std::string& what,
                std::function<void(BoardPicture)> done)
        : making_(std::move(making)), done_(std::move(done)),
          box_(what, win32::DialogOwner(), *this) {
        if (box_.window()) {
            making_->TellWhenDone(box_.window());
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                making_->deadline() - Clock::now());
            SetTimer(box_.window(), 1, static_cast<UINT>(std::max<long long>(1, left.count())),
                     &LaterMaking::OutOfTime);
        }
    }

    // Ends it, handing nothing over.
    void Abandon() {
        done_ = nullptr;
        Hand(true);
    }
    void Cancelled() override { Hand(true); }
    void Made() override { Hand(false); }

private:
    static void CALLBACK OutOfTime(HWND, UINT, UINT_PTR, DWORD);

    // Ends the child if it still runs, and hands over what came of it.
    void Hand(bool givenUp);

    std::unique_ptr<Making> making_;
    std::function<void(BoardPicture)> done_;
    BusyBox box_;
};

std::unique_ptr<LaterMaking> later;

void CALLBACK LaterMaking::OutOfTime(HWND, UINT, UINT_PTR, DWORD) {
    if (later)
        later->Hand(false);
}

void LaterMaking::Hand(bool givenUp) {
    // Goes from later first, so that nothing reaches it twice.
    const std::unique_ptr<LaterMaking> self = std::move(later);
    if (!self)
        return;
    BoardPicture handed = making_->Finish();
    if (givenUp)
        handed = {BoardPicture::kGivenUp, {}};
    const std::function<void(BoardPicture)> done = std::exchange(done_, nullptr);
    if (done)
        Dispatch([&] { done(handed); });
}

// Waits for the picture while the window goes on being drawn and every other input is kept
// from the game, as a modal box does.
class ModalMaking final : public BusyBox::Listener {
public:
    ModalMaking(Making& making, const std::string& what)
        : making_(making), owner_(Disabled(win32::DialogOwner())), box_(what, owner_, *this) {}
    // The owner is back before the box goes, so that it is the window then active.
    ~ModalMaking() {
        if (owner_)
            EnableWindow(owner_, TRUE);
    }
    ModalMaking(const ModalMaking&) = delete;
    ModalMaking& operator=(const ModalMaking&) = delete;

    // False when the player gave up or the program is ending.
    bool Wait() {
        while (!given_up_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                making_.deadline() - Clock::now());
            if (left.count() <= 0)
                return true;
            const HANDLE done = making_.done();
            const DWORD woken = MsgWaitForMultipleObjectsEx(
                1, &done, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woken == WAIT_OBJECT_0)
                return true;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    // Left for the program's own loop, which ends on it.
                    PostQuitMessage(static_cast<int>(message.wParam));
                    return false;
                }
                if (!box_.Takes(message)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
        }
        return false;
    }
    void Cancelled() override { given_up_ = true; }
    void Made() override {}

private:
    static HWND Disabled(HWND owner) {
        if (owner)
            EnableWindow(owner, FALSE);
        return owner;
    }

    Making& making_;
    HWND owner_;
    BusyBox box_;
    bool given_up_ = false;
};

} // namespace

BoardPicture MakeBoardPicture(const PictureFile& picture, bool refuseBmp, const std::string& what) {
    BoardPicture::Outcome failure{};
    const std::unique_ptr<Making> making = Making::Start(picture, refuseBmp, failure);
    if (!making)
        return {failure, {}};
    if (!ShowsAWindow()) {
        making->WaitHere(making->deadline());
        return making->Finish();
    }
    bool waited = false;
    {
        ModalMaking modal(*making, what);
        waited = modal.Wait();
    }
    BoardPicture made = making->Finish();
    if (!waited)
        return {BoardPicture::kGivenUp, {}};
    return made;
}

void MakeBoardPictureLater(const PictureFile& picture, bool refuseBmp, const std::string& what,
                           std::chrono::milliseconds holdBack,
                           const std::function<void(BoardPicture)>& done) {
    GiveUpBoardPictureLater();
    BoardPicture::Outcome failure{};
    std::unique_ptr<Making> making = Making::Start(picture, refuseBmp, failure);
    if (!making) {
        done({failure, {}});
        return;
    }
    if (making->WaitHere(Clock::now() + holdBack) || !ShowsAWindow()) {
        making->WaitHere(making->deadline());
        done(making->Finish());
        return;
    }
    later = std::make_unique<LaterMaking>(std::move(making), what, done);
}

void GiveUpBoardPictureLater() {
    if (later)
        later->Abandon();
}

std::string PictureFilePatterns() {
    // The file kinds of every decoder the system has, as it names them: ".bmp,.dib,.rle".
    const ComScope com;
    std::string patterns;
    Com<IWICImagingFactory> factory;
    Com<IEnumUnknown> decoders;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault,
                                                  &decoders)))
        return "*.bmp *.BMP";
    for (;;) {
        Com<IUnknown> found;
        ULONG got = 0;
        if (decoders.get()->Next(1, &found, &got) != S_OK || got == 0)
            break;
        Com<IWICBitmapCodecInfo> codec;
        UINT length = 0;
        if (FAILED(found->QueryInterface(IID_PPV_ARGS(&codec))) ||
            FAILED(codec->GetFileExtensions(0, nullptr, &length)) || length == 0)
            continue;
        std::wstring extensions(length, L'\0');
        if (FAILED(codec->GetFileExtensions(length, extensions.data(), &length)))
            continue;
        extensions.resize(std::wcslen(extensions.c_str()));
        for (std::size_t start = 0; start < extensions.size();) {
            const std::size_t comma =
                std::min(extensions.find_first_of(L",;", start), extensions.size());
            std::string extension = Utf8(extensions.substr(start, comma - start));
            start = comma + 1;
            if (extension.starts_with("."))
                extension.erase(0, 1);
            if (extension.empty())
                continue;
            std::string lower = extension;
            std::string upper = extension;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (const std::string& one : {"*." + lower, "*." + upper}) {
                if (patterns.find(one + " ") == std::string::npos && !patterns.ends_with(one))
                    patterns += (patterns.empty() ? "" : " ") + one;
            }
        }
    }
    return patterns.empty() ? "*.bmp *.BMP" : patterns;
}

} // namespace platform
