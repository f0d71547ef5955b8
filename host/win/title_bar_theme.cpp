/*
 * Turns the user's registry theme setting into a title bar attribute set through DWM.
 */
#include "title_bar_theme.h"

#include <dwmapi.h>

std::optional<bool> systemWantsDarkTitleBar(const wchar_t *key)
{
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    // The setting records light mode, so it is inverted: 0 gives true (dark), 1 gives false.
    return value == 0;
}

void applyTitleBarTheme(HWND window)
{
    const std::optional<bool> dark = systemWantsDarkTitleBar();
    if (!dark)
        return;
    const BOOL on = *dark ? TRUE : FALSE;
    constexpr DWORD kImmersiveDarkMode = 20;
    DwmSetWindowAttribute(window, kImmersiveDarkMode, &on, sizeof(on));
}
