// The host's windows on real window handles: the main window's creation, placement, hidden start
// and message loop, and the "tolvi/window" channel of a secondary window with its replies.
#include "check.h"
#include "host_main.h"
#include "instance_mutex.h"
#include "platform/window_geometry.h"
#include "window_channel_handler.h"

#include <windows.h>

#include <memory>
#include <string>

namespace {

using nlohmann::json;
using window_geometry::PixelRect;

// A view as the engine gives one: a plain window, made before the host window adopts it.
struct FakeView : HostView {
    HWND handle = nullptr;
    // Holds the host's callback until a test calls it, which plays the engine's first frame at a
    // chosen moment.
    std::function<void()> frame;
    // The host's callback for further engine windows; a test calls it with a view's handle to play
    // the engine making one.
    std::function<void(HWND)> secondary;
    // Must be set before the view is handed over, because onNextFrame() reads it when the host
    // asks for the first frame.
    bool closeAfterFrame = false;

    // STATIC is a system class, so nothing has to be registered. Without WS_VISIBLE the window
    // starts hidden.
    FakeView(int width, int height)
    {
        handle = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    }
    ~FakeView() override
    {
        // Windows destroys a child together with its parent, so an adopted handle may already be
        // gone here.
        if (IsWindow(handle))
            DestroyWindow(handle);
    }
    HWND window() const override { return handle; }
    void onNextFrame(std::function<void()> done) override
    {
        // Stored before the branch below, which calls it through the member.
        frame = std::move(done);
        if (closeAfterFrame) { // the loop's test: the first frame shows the window, then it is closed
            frame();
            // GA_ROOT climbs from the view to the main window that adopted it. The message is
            // posted, not sent, so the close waits for the message loop.
            PostMessageW(GetAncestor(handle, GA_ROOT), WM_CLOSE, 0, 0);
        }
    }
    void onSecondaryWindow(std::function<void(HWND)> created) override { secondary = std::move(created); }
};

// Handles what is queued and returns instead of waiting, for the cases that run no message loop of
// their own.
void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// In screen coordinates and with the frame. The right and bottom of a RECT lie just outside it, so
// the differences are the width and height.
PixelRect rectOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The work area is the monitor without the taskbar. A window that touches no monitor gets the
// primary one.
PixelRect workAreaNear(HWND window)
{
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    return {info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top};
}

// The buffer starts zeroed, so a window without a title, or a failed call, gives an empty text.
std::wstring titleOf(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// A secondary window as the engine makes one: a top-level frame holding a view.
struct Secondary {
    // Members are initialised in the order declared, and each one here needs an earlier one: the
    // view its parent frame, the channel the view, the scale the frame.
    HWND frame = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
    HWND view = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, frame, nullptr, nullptr, nullptr);
    // The handler is borrowed, not owned. Registration returns a pointer that is null for a null
    // view, so the view has to exist by now.
    const WindowCallHandler &call = *RegisterTolviWindowChannel(view);
    // Tests multiply logical sizes by this to get the pixels they expect on whatever monitor they
    // run.
    double scale = window_geometry::scaleOfDpi(windowDpi(frame));
    // The "close" call may have destroyed the frame already. Destroying it here takes the child
    // view along.
    ~Secondary()
    {
        if (IsWindow(frame))
            DestroyWindow(frame);
    }
};

// The success reply to compare with: the given value, null by default, and empty error code and
// message.
WindowReply ok(json value = nullptr)
{
    return {WindowReply::Kind::success, std::move(value), {}, {}};
}

} // namespace

// The cases run one after another and look up the main window by class and title, so each must
// leave none behind for the next.
int main()
{
    // A null value removes the variable, so one inherited from the caller's environment cannot
    // reach the code under test.
    SetEnvironmentVariableW(L"TOLVI_DATA_DIR", nullptr);
    return check::runAll({
        {"the main window", [] {
             FakeView *view = nullptr;
             HostWindow window([&view](int w, int h) {
                 auto made = std::make_unique<FakeView>(w, h);
                 // The host window takes ownership of the view; this pointer is for use only until
                 // Destroy().
                 view = made.get();
                 return made;
             }, L"tolvi_mail.exe");
             // Position and size are logical: at 144 DPI the scale is 1.5 and a width of 1480 asks
             // for 2220 pixels.
             CHECK(window.Create(L"Tolvi Mail", {10, 10}, {1480, 900}));
             HWND handle = window.GetHandle();
             CHECK(FindWindowW(kWindowClass, kWindowTitle) == handle);
             const double scale = window_geometry::scaleOfDpi(windowDpi(handle));
             using window_geometry::toPhysical;
             // At the monitor's DPI, kept inside its work area (the virtual screen is smaller).
             CHECK((rectOf(handle) == window_geometry::keptInside(
                                          {toPhysical(10, scale), toPhysical(10, scale), toPhysical(1480, scale), toPhysical(900, scale)},
                                          workAreaNear(handle))));
             // The view fills the client area, now and after a resize.
             RECT client{};
             GetClientRect(handle, &client);
             CHECK(GetParent(view->handle) == handle);
             // A client rectangle starts at (0, 0), so its right and bottom are the size. The
             // borderless view must match it exactly.
             CHECK((rectOf(view->handle).w == client.right && rectOf(view->handle).h == client.bottom));
             // Windows delivers the size messages during this call, so the view can be checked
             // right after it without pumping.
             SetWindowPos(handle, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
             GetClientRect(handle, &client);
             CHECK((rectOf(view->handle).w == client.right && rectOf(view->handle).h == client.bottom));
             // Shown at the view's first frame, not before.
             pump();
             CHECK(!IsWindowVisible(handle));
             view->frame();
             CHECK(IsWindowVisible(handle));
             // Each secondary window of the engine gets its channel; the main window none.
             Secondary other;
             // Secondary has registered this view once already; the handler reference it took then
             // must still answer after the host's callback has run.
             view->secondary(other.view);
             CHECK(other.call("setTitle", {{"title", "x"}}) == ok());
             window.Destroy();
             CHECK(!IsWindow(handle));
             CHECK(window.view() == nullptr);
         }},
        {"a hidden start stays hidden until raised", [] {
             // The flag counts as a whole argument after the program name: neither "--hidden=1"
             // nor a folder called --hidden in the program's path hides the window.
             struct Row { const wchar_t *commandLine; bool hidden; };
             const Row rows[] = {
                 {L"tolvi_mail.exe --hidden", true},
                 {L"\"C:\\Program Files\\Tolvi\\tolvi_mail.exe\" -x --hidden", true},
                 {L"tolvi_mail.exe --hidden=1", false},
                 {L"C:\\--hidden\\tolvi_mail.exe", false},
             };
             for (const Row &row : rows) {
                 FakeView *view = nullptr;
                 HostWindow window([&view](int w, int h) {
                     auto made = std::make_unique<FakeView>(w, h);
                     view = made.get();
                     return made;
                 }, row.commandLine);
                 CHECK(window.Create(L"Tolvi Mail", {10, 10}, {1480, 900}));
                 CHECK(window.startedHidden() == row.hidden);
                 // The first frame shows a normal start; after a hidden one the same callback must
                 // leave the window invisible.
                 view->frame();
                 CHECK(IsWindowVisible(window.GetHandle()) == !row.hidden);
                 if (row.hidden) { // a second start shows it
                     // The running window has to be found although it is not visible yet.
                     CHECK(raiseRunningWindow());
                     CHECK(IsWindowVisible(window.GetHandle()));
                 }
             }
         }},
        {"no view, no window", [] {
             // The factory gives no view, so Create must fail and leave no half-made window that a
             // lookup could find.
             HostWindow window([](int, int) { return std::unique_ptr<HostView>(); }, L"tolvi_mail.exe");
             CHECK(!window.Create(L"Tolvi Mail", {10, 10}, {1480, 900}));
             CHECK(window.GetHandle() == nullptr);
             CHECK(FindWindowW(kWindowClass, kWindowTitle) == nullptr);
         }},
        {"the host runs its loop until the main window closes", [] {
             // A lock name of the tests' own, so that it does not meet one held under another
             // name.
             const wchar_t *mutex = L"Local\\TolviMailTests.HostLoop";
             std::vector<std::string> given;
             // This call blocks until the loop ends; the WM_CLOSE that the view posts after its
             // first frame is what ends it.
             const int code = runHost(L"tolvi_mail.exe --hidden \"Ayşe Öz\"", [&](const std::vector<std::string> &arguments, int w, int h) {
                 given = arguments;
                 auto view = std::make_unique<FakeView>(w, h);
                 view->closeAfterFrame = true;
                 return view;
             }, mutex);
             CHECK(code == 0);
             // The literal is split before the "e" because a hex escape takes every hex digit that
             // follows, and "\x9Fe" would be one escape too large for a char.
             CHECK((given == std::vector<std::string>{"--hidden", "Ay\xC5\x9F" "e \xC3\x96z"}));
             CHECK(FindWindowW(kWindowClass, kWindowTitle) == nullptr);
             // Without a view the main window cannot be made: 1.
             CHECK(runHost(L"tolvi_mail.exe", [](const std::vector<std::string> &, int, int) { return std::unique_ptr<HostView>(); }, mutex) == 1);
             // A second start while one holds the lock ends with 0 before making anything.
             InstanceMutex first;
             // Getting Owner also shows that the two runs above have given the lock up.
             CHECK(first.claim(mutex) == InstanceClaim::Owner);
             bool made = false;
             // The code 0 is also that of a normal end, so the flag is needed to show that the
             // factory was not called.
             CHECK(runHost(L"tolvi_mail.exe", [&made](const std::vector<std::string> &, int w, int h) {
                 made = true;
                 return std::make_unique<FakeView>(w, h);
             }, mutex) == 0);
             CHECK(!made);
         }},
        {"the window channel places and titles its window", [] {
             Secondary s;
             using window_geometry::toPhysical;
             CHECK(s.call("setTitle", {{"title", "Yeni mail \xE2\x80\x94 Tolvi Mail"}}) == ok());
             CHECK(titleOf(s.frame) == L"Yeni mail \u2014 Tolvi Mail");
             // A title that is no text, or none at all, still succeeds but leaves the old title
             // standing.
             CHECK(s.call("setTitle", {{"title", 5}}) == ok());
             CHECK(s.call("setTitle", json::object()) == ok());
             CHECK(titleOf(s.frame) == L"Yeni mail \u2014 Tolvi Mail");
             // An empty text is a real title and clears the old one, unlike a missing one.
             CHECK(s.call("setTitle", {{"title", ""}}) == ok());
             CHECK(titleOf(s.frame).empty());
             // Defaults, also for arguments that are no map or values of another kind.
             for (const json &arguments : {json::object(), json::array({1, 2}), json{{"x", "10"}, {"w", true}}}) {
                 // Moves the window away first, so that each round must set the defaults again and
                 // cannot pass on the result of the round before.
                 SetWindowPos(s.frame, nullptr, 5, 5, 100, 100, SWP_NOZORDER);
                 CHECK(s.call("setBounds", arguments) == ok());
                 CHECK((rectOf(s.frame) == PixelRect{0, 0, toPhysical(800, s.scale), toPhysical(600, s.scale)}));
             }
             // Integers and floating-point numbers alike, truncated toward zero.
             CHECK(s.call("setBounds", {{"x", 10}, {"y", 20}, {"w", 382}, {"h", 250}}) == ok());
             const PixelRect asked{toPhysical(10, s.scale), toPhysical(20, s.scale), toPhysical(382, s.scale), toPhysical(250, s.scale)};
             CHECK(rectOf(s.frame) == asked);
             // At 96 DPI 382.7 gives 382 and 250.5 gives 250, the same pixels as the integers
             // above.
             CHECK(s.call("setBounds", {{"x", 10.9}, {"y", 20.2}, {"w", 382.7}, {"h", 250.5}}) == ok());
             CHECK(rectOf(s.frame) == asked);
             // Centred in the work area, clamped to it.
             const PixelRect area = workAreaNear(s.frame);
             // The height exceeds the work area, so the window takes its full height and starts at
             // its top edge.
             CHECK(s.call("center", {{"w", 1000.0}, {"h", 100000.0}}) == ok());
             const PixelRect centred = rectOf(s.frame);
             CHECK(centred.h == area.h && centred.y == area.y);
             CHECK(centred.w == std::min(toPhysical(1000, s.scale), area.w));
             // Half of what is left over goes to each side: 1000 in a work area 1280 wide starting
             // at 0 gives x = 140.
             CHECK(centred.x == area.x + (area.w - centred.w) / 2);
         }},
        {"the window channel's work area", [] {
             Secondary s;
             MONITORINFO info{};
             info.cbSize = sizeof(info);
             // The primary monitor contains the point (0, 0) by definition.
             HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
             GetMonitorInfoW(primary, &info);
             const double scale = window_geometry::scaleOfDpi(monitorDpi(primary));
             const WindowReply reply = s.call("workArea", nullptr);
             CHECK(reply.kind == WindowReply::Kind::success);
             // The number must be floating-point even when the division comes out whole.
             CHECK(reply.value.is_object() && reply.value["w"].is_number_float());
             CHECK(reply.value["x"] == info.rcWork.left / scale);
             CHECK(reply.value["w"] == (info.rcWork.right - info.rcWork.left) / scale);
             CHECK(reply.value["h"] == (info.rcWork.bottom - info.rcWork.top) / scale);
         }},
        {"the window channel's style and visibility", [] {
             Secondary s;
             using namespace window_geometry;
             CHECK(s.call("setStyle", {{"frameless", true}, {"topmost", true}, {"tool", true}}) == ok());
             // Read from the window anew on each call, so every check sees the style as it is at
             // that moment.
             auto style = [&s] { return static_cast<std::uint32_t>(GetWindowLongPtrW(s.frame, GWL_STYLE)); };
             auto extended = [&s] { return static_cast<std::uint32_t>(GetWindowLongPtrW(s.frame, GWL_EXSTYLE)); };
             CHECK((style() & kFrameBits) == 0);
             CHECK((style() & kPopupBit) != 0);
             CHECK((extended() & kToolWindowBit) != 0);
             CHECK((extended() & kAppWindowBit) == 0);
             CHECK((extended() & WS_EX_TOPMOST) != 0);
             // Shown without taking the focus, above the others.
             CHECK(s.call("show", {{"activate", false}}) == ok());
             CHECK(IsWindowVisible(s.frame));
             CHECK((extended() & WS_EX_TOPMOST) != 0);
             // False flags restore nothing; only the topmost state follows.
             CHECK(s.call("setStyle", {{"frameless", false}, {"topmost", 1}}) == ok());
             CHECK((style() & kFrameBits) == 0);
             CHECK((extended() & kToolWindowBit) != 0);
             CHECK((extended() & WS_EX_TOPMOST) == 0);
             CHECK(s.call("hide", nullptr) == ok());
             CHECK(!IsWindowVisible(s.frame));
             CHECK(s.call("show", nullptr) == ok());
             CHECK(IsWindowVisible(s.frame));
         }},
        {"the window channel after its window closed", [] {
             Secondary s;
             // Asked while the window exists, an unknown method is reported as not implemented.
             const WindowReply unknown = s.call("maximize", nullptr);
             CHECK(unknown.kind == WindowReply::Kind::notImplemented);
             CHECK(s.call("close", nullptr) == ok());
             CHECK(IsWindow(s.frame)); // posted: it closes on a later turn of the loop
             pump();
             CHECK(!IsWindow(s.frame));
             // Once the window is gone this reply takes precedence: even the unknown "maximize"
             // gets it, so the window is checked before the method's name.
             const WindowReply gone{WindowReply::Kind::error, nullptr, "no_window", "window not found"};
             for (const char *method : {"setTitle", "workArea", "close", "maximize"})
                 CHECK(s.call(method, json::object()) == gone);
             CHECK(RegisterTolviWindowChannel(nullptr) == nullptr);
         }},
    });
}
