#pragma once
#include "win32_window.h"

#include <functional>
#include <memory>

// The application's view in a host window: its child window and what the host asks of it. The
// program's engine gives one; the tests give a plain child window.
class HostView {
public:
    virtual ~HostView() = default;
    // The view's window; none when the engine could not make it.
    virtual HWND window() const = 0;
    // Offered every message of the main window first; true when the view handled it (result set).
    virtual bool handleTopLevelMessage(HWND, UINT, WPARAM, LPARAM, LRESULT *) { return false; }
    virtual void reloadSystemFonts() {}
    // Calls done once, after the view's next frame.
    virtual void onNextFrame(std::function<void()> done) = 0;
    virtual void redraw() {}
    // Calls created with the view window of each secondary window the view's engine opens.
    virtual void onSecondaryWindow(std::function<void(HWND view)>) {}
};

using HostViewFactory = std::function<std::unique_ptr<HostView>(int width, int height)>;

// The main window of the host: its whole client area is the application's view, made in
// OnCreate for the client area's size. It shows itself after the view's first frame unless the
// program started with an exact "--hidden"; then it stays hidden until the program shows it or
// a second start raises it. Each secondary window of the view's engine gets its "tolvi/window"
// channel; the main window gets none.
class HostWindow : public Win32Window {
public:
    // commandLine: the process's whole command line, for "--hidden".
    HostWindow(HostViewFactory makeView, const wchar_t *commandLine);
    ~HostWindow() override;

    HostView *view() const { return view_.get(); }
    bool startedHidden() const { return hidden_; }

protected:
    bool OnCreate() override;
    void OnDestroy() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    HostViewFactory makeView_;
    std::unique_ptr<HostView> view_;
    bool hidden_ = false;
};
