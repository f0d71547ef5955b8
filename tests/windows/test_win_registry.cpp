// Start with Windows, tray promotion and the title bar's theme, against the registry of a
// private wine prefix (each case uses a key of its own under the test's key).
#include "check.h"
#include "run_key.h"
#include "title_bar_theme.h"
#include "tray_promotion.h"

#include <windows.h>

namespace {

// The cases write values under HKEY_CURRENT_USER, call the code under test with that key's path in
// place of its usual one, and read the registry back to see what changed. The helpers turn a
// failed read into a marker value, so a check can also prove that something was not written. main
// first clears the test's tree and the environment variable, since leftovers of either would
// change the results. The cases share this process's environment, so one that sets the variable
// must remove it again.
const wchar_t *kTestRoot = L"Software\\TolviMailTests";

std::wstring readString(const wchar_t *key, const wchar_t *name)
{
    wchar_t value[1024];
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
        return L"<none>";
    return value;
}

// 0xffffffff stands for a value that is missing or not a DWORD. It differs from the 0 and 1 used
// here, so a check can tell "not written" from "written as 0".
DWORD readDword(const std::wstring &key, const wchar_t *name)
{
    DWORD value = 0, bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS)
        return 0xffffffffu;
    return value;
}

// The size is in bytes and includes the terminating null: L"0" is stored as (1 + 1) * 2 = 4 bytes.
// RegSetKeyValueW creates the key when it is absent, nested levels included.
void setString(const std::wstring &key, const wchar_t *name, const std::wstring &value, DWORD type = REG_SZ)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, type, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

} // namespace

int main()
{
    // Without this, values from an earlier run would break the checks that expect nothing at
    // first. On a first run there is no tree and the call simply fails, which is why its result is
    // ignored.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot);
    SetEnvironmentVariableW(L"TOLVI_DATA_DIR", nullptr);
    return check::runAll({
        {"run key on and off", [] {
             const std::wstring key = std::wstring(kTestRoot) + L"\\Run";
             RunKeyAutoStart autoStart(L"C:\\Program Files\\Tolvi Mail\\tolvi_mail.exe", key.c_str());
             CHECK(autoStart.supported());
             CHECK(!autoStart.isEnabled());
             autoStart.set(true);
             CHECK(autoStart.isEnabled());
             // The path has spaces, so it must be stored in quotes, with --hidden outside them as
             // an argument of its own.
             CHECK(readString(key.c_str(), L"Tolvi Mail") == L"\"C:\\Program Files\\Tolvi Mail\\tolvi_mail.exe\" --hidden");
             autoStart.set(false);
             CHECK(!autoStart.isEnabled());
             CHECK(readString(key.c_str(), L"Tolvi Mail") == L"<none>");
         }},
        {"a run value of another string type counts; another type does not", [] {
             const std::wstring key = std::wstring(kTestRoot) + L"\\RunTypes";
             RunKeyAutoStart autoStart(L"C:\\t\\tolvi_mail.exe", key.c_str());
             // This path differs from the one given to the constructor and still counts, so
             // isEnabled() goes by the presence of a string value and not by the command in it.
             setString(key, L"Tolvi Mail", L"\"%LOCALAPPDATA%\\Tolvi\\tolvi_mail.exe\" --hidden", REG_EXPAND_SZ);
             CHECK(autoStart.isEnabled());
             const DWORD number = 1;
             RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Tolvi Mail", REG_DWORD, &number, sizeof(number));
             CHECK(!autoStart.isEnabled());
         }},
        {"TOLVI_DATA_DIR, even empty, leaves the run key alone", [] {
             const std::wstring key = std::wstring(kTestRoot) + L"\\RunLocked";
             RunKeyAutoStart autoStart(L"C:\\t\\tolvi_mail.exe", key.c_str());
             for (const wchar_t *value : {L"", L"C:\\veri"}) {
                 SetEnvironmentVariableW(L"TOLVI_DATA_DIR", value);
                 CHECK(!autoStart.supported());
                 autoStart.set(true);
                 CHECK(!autoStart.isEnabled());
             }
             SetEnvironmentVariableW(L"TOLVI_DATA_DIR", nullptr);
             // The same object is supported again once the variable is gone, so supported() must
             // look at the environment on each call and not keep an answer from construction.
             CHECK(autoStart.supported());
         }},
        {"matching keys of a listing", [] {
             // Entry 111 differs from the exe only in case. Entry 222 lies on another drive and
             // has trailing spaces, but shares the tail Tolvi\tolvi_mail.exe. Entry 333 has
             // another file name, and in 444 the folder NotTolvi merely ends in Tolvi, so whole
             // folder names must agree. Line ends come as both CRLF and LF.
             const std::wstring listing =
                 L"\r\nHKEY_CURRENT_USER\\Control Panel\\NotifyIconSettings\\111\r\n"
                 L"    ExecutablePath    REG_SZ    C:\\Users\\A\\AppData\\Local\\Tolvi\\TOLVI_MAIL.EXE\r\n"
                 L"\r\nHKEY_CURRENT_USER\\Control Panel\\NotifyIconSettings\\222\r\n"
                 L"    ExecutablePath    REG_SZ    D:\\Apps\\Tolvi\\tolvi_mail.exe  \r\n"
                 L"HKEY_CURRENT_USER\\Control Panel\\NotifyIconSettings\\333\n"
                 L"    ExecutablePath    REG_SZ    C:\\Users\\A\\AppData\\Local\\Tolvi\\other.exe\n"
                 L"HKEY_CURRENT_USER\\Control Panel\\NotifyIconSettings\\444\n"
                 L"    ExecutablePath    REG_SZ    D:\\Apps\\NotTolvi\\tolvi_mail.exe\n"
                 L"    ExecutablePath    garbled\n"
                 L"\nEnd of search: 4 match(es) found.\n";
             const std::wstring exe = L"C:\\Users\\A\\AppData\\Local\\Tolvi\\tolvi_mail.exe";
             const std::vector<std::wstring> keys = matchingKeys(listing, exe);
             CHECK((keys == std::vector<std::wstring>{L"HKEY_CURRENT_USER\\Control Panel\\NotifyIconSettings\\111",
                                                      L"HKEY_CURRENT_USER\\Control Panel\\NotifyIconSettings\\222"}));
             // Another program's name never matches by its tail; a path in a drive's root is its own tail.
             CHECK(matchingKeys(listing, L"C:\\Users\\A\\AppData\\Local\\Tolvi\\other2.exe").empty());
             CHECK(matchingKeys(L"HKEY_X\n ExecutablePath REG_SZ c:\\tolvi_mail.exe\n", L"C:\\tolvi_mail.exe").size() == 1);
             // A value line with no key line before it has no key to report, so the result is
             // empty.
             CHECK(matchingKeys(L"    ExecutablePath    REG_SZ    C:\\t\\tolvi_mail.exe\n", L"C:\\t\\tolvi_mail.exe").empty());
         }},
        {"promotion sets IsPromoted on matching entries only", [] {
             const std::wstring settings = std::wstring(kTestRoot) + L"\\NotifyIconSettings";
             setString(settings + L"\\1", L"ExecutablePath", L"C:\\Apps\\Tolvi\\tolvi_mail.exe");
             setString(settings + L"\\2", L"ExecutablePath", L"C:\\Apps\\Other\\other.exe");
             // The path is given in another case than the stored one and must still match. The
             // result is true when an entry matched, and false below both for no match and for a
             // missing key.
             CHECK(promoteTrayIcon(L"c:\\apps\\tolvi\\TOLVI_MAIL.exe", settings.c_str()));
             CHECK(readDword(settings + L"\\1", L"IsPromoted") == 1);
             CHECK(readDword(settings + L"\\2", L"IsPromoted") == 0xffffffffu);
             CHECK(!promoteTrayIcon(L"C:\\Elsewhere\\x.exe", settings.c_str()));
             CHECK(!promoteTrayIcon(L"C:\\x.exe", L"Software\\TolviMailTests\\Missing"));
         }},
        {"promotion reads every level, REG_SZ and REG_EXPAND_SZ", [] {
             const std::wstring settings = std::wstring(kTestRoot) + L"\\NotifyIconNested";
             const std::wstring exe = L"C:\\Users\\A\\AppData\\Local\\Tolvi\\tolvi_mail.exe";
             // The matches lie two and four levels down. The keys between them, such as 1 and
             // 1\2\3, exist only as parents and have no ExecutablePath.
             setString(settings + L"\\1\\2", L"ExecutablePath", exe);
             setString(settings + L"\\1\\2\\3\\4", L"ExecutablePath", L"%LOCALAPPDATA%\\Tolvi\\tolvi_mail.exe", REG_EXPAND_SZ);
             setString(settings + L"\\5", L"ExecutablePath", L"C:\\Other\\other.exe", REG_EXPAND_SZ);
             const std::wstring listing = notifyIconListing(settings.c_str());
             CHECK(listing.find(L"\\1\\2\n") != std::wstring::npos);
             CHECK(listing.find(L"%LOCALAPPDATA%\\Tolvi\\tolvi_mail.exe") != std::wstring::npos); // as stored
             CHECK(promoteTrayIcon(exe, settings.c_str()));
             CHECK(readDword(settings + L"\\1\\2", L"IsPromoted") == 1);
             CHECK(readDword(settings + L"\\1\\2\\3\\4", L"IsPromoted") == 1);
             CHECK(readDword(settings + L"\\1", L"IsPromoted") == 0xffffffffu);
             CHECK(readDword(settings + L"\\5", L"IsPromoted") == 0xffffffffu);
         }},
        {"title bar theme", [] {
             const std::wstring key = std::wstring(kTestRoot) + L"\\Personalize";
             CHECK(!systemWantsDarkTitleBar(key.c_str()).has_value());
             const DWORD values[] = {0, 1};
             for (DWORD value : values) {
                 RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"AppsUseLightTheme", REG_DWORD, &value, sizeof(value));
                 // An empty optional equals neither true nor false, so this also proves that a
                 // value was read: 0 must give true (dark) and 1 false.
                 CHECK(systemWantsDarkTitleBar(key.c_str()) == (value == 0));
             }
             setString(key, L"AppsUseLightTheme", L"0"); // another type: unread
             CHECK(!systemWantsDarkTitleBar(key.c_str()).has_value());
         }},
    });
}
