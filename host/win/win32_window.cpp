/*
 * Creates top-level windows that share one registered window class and routes their messages to
 * the owning object. Creation passes the object pointer through CreateWindowExW; WM_NCCREATE
 * stores it in the window's user data, and the static procedure uses it to reach the virtual
 * HandleMessage. Teardown can start from Destroy() or from the system's WM_DESTROY, and each path
 * clears window_ before going on. A count of live objects decides when the class is unregistered.
 */
#include "win32_window.h"

#include "instance_mutex.h"
#include "platform/window_geometry.h"
#include "title_bar_theme.h"

#include <shellscalingapi.h>

namespace {

// Counts objects, not open windows: one whose window was not created yet, or is already gone,
// still keeps the class registered.
int liveWindows = 0;
bool classRegistered = false;

// Non-client scaling where the system has it (it is missing before Windows 10 1607).
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using Enable = BOOL(WINAPI *)(HWND);
    if (auto enable = reinterpret_cast<Enable>(reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

} // namespace

unsigned monitorDpi(HMONITOR monitor)
{
    UINT x = 0, y = 0;
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)))
        return 0;
    // For the effective DPI the system gives the same value on both axes, so x stands for both.
    return x;
}

unsigned windowDpi(HWND window)
{
    return GetDpiForWindow(window);
}

Win32Window::Win32Window()
{
    ++liveWindows;
}

Win32Window::~Win32Window()
{
    // The window has to go before the class, since UnregisterClassW fails while a window of it
    // exists. A derived class is already destructed here, so its OnDestroy override no longer
    // runs.
    Destroy();
    if (--liveWindows == 0 && classRegistered) {
        UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
        classRegistered = false;
    }
}

int Win32Window::LiveCount()
{
    return liveWindows;
}

bool Win32Window::Create(const std::wstring &title, Point origin, Size size)
{
    // A second Create replaces the first window. OnDestroy runs here even when there was no
    // window.
    Destroy();
    if (!classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(101));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClass;
        classRegistered = RegisterClassW(&windowClass) != 0;
    }
    // At the DPI of the monitor nearest the origin, kept inside that monitor's work area.
    HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    // At 144 DPI the scale is 1.5, so a logical 800 x 600 becomes 1200 x 900 pixels before it is
    // fitted into the work area.
    const double scale = window_geometry::scaleOfDpi(monitorDpi(monitor));
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    using window_geometry::toPhysical;
    const window_geometry::PixelRect place = window_geometry::keptInside(
        {toPhysical(origin.x, scale), toPhysical(origin.y, scale), toPhysical(size.w, scale), toPhysical(size.h, scale)},
        {info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top});
    // WM_NCCREATE arrives inside this call and takes "this" from the last argument, so window_ is
    // already set when OnCreate runs below.
    HWND made = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, place.x, place.y, place.w, place.h,
                                nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!made)
        return false;
    applyTitleBarTheme(made);
    if (!OnCreate()) {
        Destroy();
        return false;
    }
    return true;
}

bool Win32Window::Show()
{
    // ShowWindow reports whether the window was visible before, not success: the first show of a
    // hidden window returns false.
    return ShowWindow(window_, SW_SHOWNORMAL);
}

void Win32Window::Destroy()
{
    // Destroying an open window sends WM_DESTROY, whose handler calls Destroy() again, so an
    // OnDestroy override must tolerate repeated calls.
    OnDestroy();
    if (window_) {
        HWND gone = window_;
        // Cleared before DestroyWindow, because the nested Destroy() must find no handle to
        // destroy a second time.
        window_ = nullptr;
        DestroyWindow(gone);
    }
}

RECT Win32Window::ClientArea() const
{
    RECT client{};
    GetClientRect(window_, &client);
    return client;
}

void Win32Window::AttachContent(HWND content)
{
    content_ = content;
    // A view made before its parent becomes a child window of this one.
    const LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
    // SetParent does not change these bits itself, and WS_POPUP and WS_CHILD exclude each other,
    // so they are swapped first.
    SetWindowLongPtrW(content, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD | WS_VISIBLE);
    SetParent(content, window_);
    const RECT client = ClientArea();
    MoveWindow(content, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    SetFocus(content);
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->window_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Null for messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO; those get the
    // default handling.
    auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0); // no message reaches the object after this one
    if (self)
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // When the system started the teardown, window_ is still set; without this line Destroy()
        // would call DestroyWindow on a window already being destroyed.
        window_ = nullptr;
        Destroy();
        if (quitOnDestroy_)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (content_) {
            const RECT client = ClientArea();
            MoveWindow(content_, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (content_)
            SetFocus(content_);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}
