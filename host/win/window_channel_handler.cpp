/*
 * Carries out named window calls with JSON arguments on the top-level window that holds a given
 * view. The handler finds that window afresh on each call, picks the action by method name and
 * answers with a WindowReply. Logical coordinates are converted with the DPI looked up during the
 * call, so a move between monitors needs no stored scale. Registration binds the handler to a view
 * and keeps it in a static list.
 */
#include "window_channel_handler.h"

#include "platform/window_geometry.h"
#include "win32_window.h"

#include <deque>

namespace {

using window_geometry::PixelRect;
using window_geometry::toPhysical;

// No conversion is attempted: the string "12" gives the fallback just as a missing key does.
double numberArg(const nlohmann::json &arguments, const char *key, double fallback)
{
    const auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_number())
        return fallback;
    return found->get<double>();
}

bool boolArg(const nlohmann::json &arguments, const char *key, bool fallback)
{
    const auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_boolean())
        return fallback;
    return found->get<bool>();
}

// Converts in two passes, the first only measuring. Empty text returns early because
// MultiByteToWideChar treats a length of 0 as an error. The explicit length leaves the terminator
// out of the count.
std::wstring utf16(const std::string &text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

PixelRect workAreaOf(HMONITOR monitor)
{
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    const RECT &r = info.rcWork;
    // A monitor left of or above the primary one has negative x or y here; width and height stay
    // positive.
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void placeWithout(HWND window, const PixelRect &r)
{
    SetWindowPos(window, nullptr, r.x, r.y, r.w, r.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

WindowReply handleWindowCall(HWND view, const std::string &method, const nlohmann::json &given)
{
    // The view may have been destroyed since registration, so the handle is checked before its
    // root window is looked up.
    HWND window = view && IsWindow(view) ? GetAncestor(view, GA_ROOT) : nullptr;
    if (!window)
        return {WindowReply::Kind::error, nullptr, "no_window", "window not found"};
    const nlohmann::json arguments = given.is_object() ? given : nlohmann::json::object();
    const WindowReply done;
    if (method == "setTitle") {
        const auto title = arguments.find("title");
        if (title != arguments.end() && title->is_string())
            SetWindowTextW(window, utf16(title->get<std::string>()).c_str());
    } else if (method == "setBounds") {
        // With no arguments at 144 DPI (scale 1.5) the window goes to 0, 0 at 1200 x 900 pixels.
        const double scale = window_geometry::scaleOfDpi(windowDpi(window));
        placeWithout(window, {toPhysical(numberArg(arguments, "x", 0), scale), toPhysical(numberArg(arguments, "y", 0), scale),
                              toPhysical(numberArg(arguments, "w", 800), scale), toPhysical(numberArg(arguments, "h", 600), scale)});
    } else if (method == "center") {
        // The monitor of the foreground window of any program, else the window's own.
        HWND foreground = GetForegroundWindow();
        HMONITOR monitor = MonitorFromWindow(foreground ? foreground : window, MONITOR_DEFAULTTOPRIMARY);
        // The scale is that of the monitor the window is going to, which can differ from the one
        // it is on now.
        const double scale = window_geometry::scaleOfDpi(monitorDpi(monitor));
        placeWithout(window, window_geometry::centeredIn(workAreaOf(monitor), numberArg(arguments, "w", 1000),
                                                         numberArg(arguments, "h", 800), scale));
    } else if (method == "workArea") {
        // The primary monitor's top left corner is 0, 0 in screen coordinates, so this point finds
        // it wherever the window is.
        HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        const auto area = window_geometry::toLogical(workAreaOf(primary), window_geometry::scaleOfDpi(monitorDpi(primary)));
        return {WindowReply::Kind::success, {{"x", area.x}, {"y", area.y}, {"w", area.w}, {"h", area.h}}, {}, {}};
    } else if (method == "setStyle") {
        const window_geometry::StyleBits bits = window_geometry::styled(
            {static_cast<std::uint32_t>(GetWindowLongPtrW(window, GWL_STYLE)),
             static_cast<std::uint32_t>(GetWindowLongPtrW(window, GWL_EXSTYLE))},
            boolArg(arguments, "frameless", false), boolArg(arguments, "tool", false));
        SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(bits.style));
        SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(bits.extended));
        // Topmost is changed through SetWindowPos because writing the extended style does not move
        // a window between the two z-order bands. SWP_FRAMECHANGED makes the new frame style take
        // effect. Leaving out "topmost" takes the window out of the topmost band.
        SetWindowPos(window, boolArg(arguments, "topmost", false) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    } else if (method == "show") {
        const bool activate = boolArg(arguments, "activate", true);
        ShowWindow(window, activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
        // A topmost window is raised to the front of its band again, without being activated by
        // this step.
        if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (activate)
            SetForegroundWindow(window);
    } else if (method == "hide") {
        ShowWindow(window, SW_HIDE);
    } else if (method == "close") {
        // Posted, not sent, so this call returns its reply before the window handles the close.
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
        return {WindowReply::Kind::notImplemented, nullptr, {}, {}};
    }
    return done;
}

const WindowCallHandler *RegisterTolviWindowChannel(HWND view)
{
    if (!view)
        return nullptr;
    // A deque, because adding at its end leaves the existing elements where they are: pointers
    // returned earlier stay valid, which a growing vector would break. Registering one view twice
    // adds two entries.
    static std::deque<WindowCallHandler> channels; // every channel, until the program ends
    channels.emplace_back([view](const std::string &method, const nlohmann::json &arguments) {
        return handleWindowCall(view, method, arguments);
    });
    return &channels.back();
}
