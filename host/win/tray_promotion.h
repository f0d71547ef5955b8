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

// Lists the entries through the registry API in that text form and promotes each match. True when
// at least one entry matched.
bool promoteTrayIcon(const std::wstring &executablePath,
                     const wchar_t *settingsKey = L"Control Panel\\NotifyIconSettings");
