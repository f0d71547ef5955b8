#pragma once
#include <string>

#include <windows.h>

// A top-level window of the host: the class MAIL_HOST_WIN32_WINDOW, created at the DPI of the
// monitor it opens on, with a title bar that follows the system's light or dark mode and the few
// messages the host answers itself (destroy, a DPI change, size, activation, colourisation). Its
// whole client area is one content window.
class Win32Window {
public:
    struct Point {
        int x = 0, y = 0;
    };
    struct Size {
        int w = 0, h = 0;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Origin and size in logical units, scaled to the DPI of the monitor nearest the origin.
    // False when the system gave no window or OnCreate refused; the window is then gone.
    bool Create(const std::wstring &title, Point origin, Size size);
    bool Show();
    void Destroy();

    // The content window fills the client area from now on and takes the keyboard focus when
    // the window is activated.
    void AttachContent(HWND content);
    HWND GetHandle() const { return window_; }
    RECT ClientArea() const;
    // Posts the quit message when the window is destroyed.
    void SetQuitOnDestroy(bool quit) { quitOnDestroy_ = quit; }

    // How many window objects exist; the class is registered while there is one.
    static int LiveCount();

protected:
    virtual bool OnCreate() { return true; }
    virtual void OnDestroy() {}
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    HWND content() const { return content_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HWND window_ = nullptr;
    HWND content_ = nullptr;
    bool quitOnDestroy_ = false;
};

// The DPI of a monitor as the system gives it (0 when it does not say).
unsigned monitorDpi(HMONITOR monitor);
// The DPI of a window (0 when the system does not say).
unsigned windowDpi(HWND window);
