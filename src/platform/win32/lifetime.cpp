// The program's lifetime: start, the guarded entry of every event, unload and end.
#include "platform/lifetime.h"

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/win32/widgets.h"
#include "platform/win32/window.h"

#include <commctrl.h>
#include <exception>
#include <objbase.h>
#include <windows.h>

namespace platform {

namespace {

Form* startupForm = nullptr;
bool ended = false;
int exitStatus = 0;

void Finish(int status) {
    ended = true;
    exitStatus = status;
    if (startupForm)
        ShowWindow(startupForm->widget().hwnd, SW_HIDE);
    PostQuitMessage(status);
}

} // namespace

void ForgetForm(const Form& form) {
    if (startupForm == &form)
        startupForm = nullptr;
}

// Application

struct Application::Impl {
    Impl() : com(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (com)
            CoUninitialize();
    }
    bool com;
};

Application::Application(int&, char**) : impl_(std::make_unique<Impl>()) {
    // The manifest asks for this already; a program started without it asks here.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterClasses();
}

Application::~Application() = default;

// Program

void Start(Form& startup) {
    startupForm = &startup;
    Dispatch([&] { startup.Form_Load(); });
    if (ended || startup.unloaded_)
        return;
    startup.ApplyTabOrder();
    FormWidget& window = startup.widget();
    ShowWindow(window.hwnd, SW_SHOW);
    window.shown();
    if (window.lastFocus)
        SetFocus(window.lastFocus);
    UpdateWindow(window.hwnd);
}

int Run(Form& startup) {
    Start(startup);
    if (ended || startup.unloaded_)
        return exitStatus;
    MSG message{};
    int status = 0;
    while (!ended) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            status = got == 0 ? static_cast<int>(message.wParam) : 1;
            break;
        }
        // The form's keys come first, whichever of its controls has the focus; a dialog's own
        // loop never comes here.
        if (startupForm == &startup) {
            FormWidget& window = startup.widget();
            if (window.takeKey(message) || IsDialogMessageW(window.hwnd, &message))
                continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return ended ? exitStatus : status;
}

// Every entry from Windows into the game goes through here: no exception crosses a window
// procedure, and once the program has ended nothing more is dispatched.
void Dispatch(const std::function<void()>& handler) {
    if (ended)
        return;
    std::string failure;
    try {
        handler();
        return;
    } catch (const ProgramEnded& end) {
        Finish(end.status);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    MsgBox("Run-time error: " + failure, kMbIconError);
    Finish(1);
}

void Unload(Form& form) {
    std::int16_t cancel = 0;
    form.Form_Unload(cancel);
    if (cancel)
        return;
    form.unloaded_ = true;
    ShowWindow(form.widget().hwnd, SW_HIDE);
    // The program's last window gone, its loop ends.
    if (&form == startupForm)
        PostQuitMessage(0);
}

void End(int status) {
    throw ProgramEnded{status};
}

bool HasEnded() {
    return ended;
}

int ExitStatus() {
    return exitStatus;
}

void FatalErrorReport(const std::string& message) {
    MsgBox(message, kMbIconError, "FATAL ERROR");
    // The program ends here whatever the Unload handler does, and says it failed.
    try {
        if (startupForm)
            Unload(*startupForm);
    } catch (const ProgramEnded&) {
    }
    End(1);
}

HWND win32::DialogOwner() {
    if (startupForm && IsWindowVisible(startupForm->widget().hwnd))
        return startupForm->widget().hwnd;
    return nullptr;
}

} // namespace platform
