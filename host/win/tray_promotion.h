#pragma once
#include <string>
#include <vector>

// Making the tray icon always visible: every entry of the user's notification-area settings whose
// ExecutablePath names this program gets IsPromoted = 1.

// The keys of a listing of "HKCU\Control Panel\NotifyIconSettings" (the text a recursive query of
// its ExecutablePath values prints) whose value names the executable: the same path in any letter
// case, or the same folder and file name under another parent when the file is tolvi_mail.exe.
// A key comes once per matching value line.
std::vector<std::wstring> matchingKeys(const std::wstring &listing, const std::wstring &executablePath);

// The entries at every level below the settings key (current user) in that text form: each key
// with an ExecutablePath of type REG_SZ or REG_EXPAND_SZ (unexpanded), in the registry's order.
std::wstring notifyIconListing(const wchar_t *settingsKey);

// Lists the entries and promotes each match. True when at least one entry matched.
bool promoteTrayIcon(const std::wstring &executablePath,
                     const wchar_t *settingsKey = L"Control Panel\\NotifyIconSettings");
