/*
 * Ties the application's view to the main window's life: creation makes the view and attaches its
 * window, messages pass through the view before the base class, and destruction releases it.
 */
#include "host_window.h"

#include "command_line.h"
#include "window_channel_handler.h"

HostWindow::HostWindow(HostViewFactory makeView, const wchar_t *commandLine)
    : makeView_(std::move(makeView)), hidden_(startsHidden(utf8Arguments(commandLine)))
{
}

HostWindow::~HostWindow()
{
    Destroy(); // while this is still a HostWindow, so OnDestroy releases the view
}

bool HostWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;
    const RECT client = ClientArea();
    view_ = makeView_ ? makeView_(client.right - client.left, client.bottom - client.top) : nullptr;
    if (!view_ || !view_->window())
        return false;
    view_->onSecondaryWindow([](HWND view) { RegisterTolviWindowChannel(view); });
    AttachContent(view_->window());
    // Registered before the redraw below, so the frame it requests can trigger the callback. The
    // handle is checked because the window may be gone by then.
    view_->onNextFrame([this] {
        if (!hidden_ && GetHandle())
            Show();
    });
    view_->redraw();
    return true;
}

void HostWindow::OnDestroy()
{
    view_.reset();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (view_) {
        LRESULT result = 0;
        if (view_->handleTopLevelMessage(window, message, wparam, lparam, &result))
            return result;
    }
    // Reached only when the view did not take the message; the base class still receives it
    // afterwards.
    if (message == WM_FONTCHANGE && view_)
        view_->reloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
