#pragma once
#include <optional>

#include <windows.h>

// The title bar follows the system's light or dark mode: AppsUseLightTheme of the current user,
// read as a DWORD. None when it cannot be read (the title bar then stays as it is).
std::optional<bool> systemWantsDarkTitleBar(
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");

// Sets the window's immersive dark mode attribute from systemWantsDarkTitleBar(); at creation and
// at every colourisation change.
void applyTitleBarTheme(HWND window);
