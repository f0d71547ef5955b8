// The built host executable (tolvi_mail.exe beside this program) as the system reads it: its
// manifest (per-monitor v2 DPI awareness, Windows 10 compatibility, run as the invoking user),
// its version information and its icon group 101; then the program itself started under the
// system: its main window comes and closes with exit code 0. (Wine tells no other process's DPI
// awareness or window class icon, so those are read from the file.)
#include "check.h"

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::wstring besideThis(const wchar_t *name)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, length);
    return self.substr(0, self.rfind(L'\\') + 1) + name;
}

std::string resourceText(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const char *bytes = static_cast<const char *>(LockResource(loaded));
    // The bytes are copied because the locked pointer refers to the module's mapping, which the
    // callers release with FreeLibrary.
    return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

// Strings in a version block are filed under a language and code page, so the first translation
// listed is looked up and its pair forms the path. The pointers returned point into info and are
// not freed.
std::wstring versionString(const std::vector<char> &info, const std::wstring &name)
{
    struct Translation {
        WORD language, codePage;
    } *translation = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &size)
        || size < sizeof(Translation))
        return L"<no translation>";
    wchar_t block[64];
    // Both numbers are written as four hex digits: language 0x0409 with code page 0x04b0 gives
    // \StringFileInfo\040904b0\.
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    wchar_t *value = nullptr;
    if (!VerQueryValueW(info.data(), (block + name).c_str(), reinterpret_cast<void **>(&value), &size) || !value)
        return L"<none>";
    return value;
}

#pragma pack(push, 2)
// One entry of the icon group as stored in the resource, 14 bytes long. With default packing the
// DWORD would align the struct to 4 and pad it to 16, and each entry after the first would be read
// from the wrong offset.
struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

HWND findMainWindow(DWORD process)
{
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    // The callback captures nothing, as a plain function pointer is needed, so its state travels
    // through the LPARAM. Returning FALSE stops the enumeration at the first match.
    EnumWindows([](HWND window, LPARAM data) -> BOOL {
        auto *s = reinterpret_cast<Search *>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        // The process id is compared as well as the class, so that another running copy of the
        // program is not taken for the one started here.
        if (owner == s->process && std::wstring(name) == L"MAIL_HOST_WIN32_WINDOW") {
            s->found = window;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

int main()
{
    const std::wstring exe = besideThis(L"tolvi_mail.exe");
    return check::runAll({
        {"manifest", [&] {
             // Loaded as data, the executable is only mapped for its resources and none of its
             // code runs.
             HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
             CHECK(module != nullptr);
             const std::string manifest = resourceText(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
             CHECK(manifest.find(">PerMonitorV2</dpiAwareness>") != std::string::npos);
             CHECK(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>") != std::string::npos);
             CHECK(manifest.find("<requestedExecutionLevel level=\"asInvoker\"") != std::string::npos);
             FreeLibrary(module);
         }},
        {"version information", [&] {
             DWORD ignored = 0;
             const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
             CHECK(size > 0);
             std::vector<char> info(size);
             CHECK(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
             VS_FIXEDFILEINFO *fixed = nullptr;
             UINT length = 0;
             CHECK(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed);
             if (fixed) {
                 CHECK(fixed->dwFileVersionMS == MAKELONG(3, 1) && fixed->dwFileVersionLS == MAKELONG(21, 13));
                 CHECK(fixed->dwProductVersionMS == fixed->dwFileVersionMS && fixed->dwProductVersionLS == fixed->dwFileVersionLS);
             }
             CHECK(versionString(info, L"FileDescription") == L"Tolvi Mail");
             CHECK(versionString(info, L"InternalName") == L"tolvi_mail");
             CHECK(versionString(info, L"ProductName") == L"tolvi_mail");
             CHECK(versionString(info, L"OriginalFilename") == L"tolvi_mail.exe");
             CHECK(versionString(info, L"FileVersion") == L"1.3.13+21");
             CHECK(versionString(info, L"ProductVersion") == L"1.3.13+21");
             CHECK(versionString(info, L"CompanyName") == L"Tolvi Yaz\u0131l\u0131m"); // the script is read as UTF-8
         }},
        {"icon group 101", [&] {
             HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
             const std::string group = resourceText(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
             CHECK(group.size() >= 6);
             if (group.size() >= 6) {
                 // The group starts with a 6-byte header of three words, and the third one, at
                 // offset 4, is the number of images.
                 const WORD count = *reinterpret_cast<const WORD *>(group.data() + 4);
                 // Nine entries need 6 + 9 * 14 = 132 bytes.
                 CHECK(count == 9 && group.size() >= 6 + count * sizeof(GroupEntry));
                 std::set<int> sizes;
                 bool all32 = true;
                 // The second condition stops the loop at the last whole entry when the resource
                 // is shorter than its count claims.
                 for (WORD i = 0; i < count && group.size() >= 6 + (i + 1) * sizeof(GroupEntry); ++i) {
                     const auto *entry = reinterpret_cast<const GroupEntry *>(group.data() + 6 + i * sizeof(GroupEntry));
                     // The width is a single byte, so 256 does not fit and is stored as 0.
                     sizes.insert(entry->width == 0 ? 256 : entry->width);
                     all32 = all32 && entry->bitCount == 32;
                 }
                 CHECK((sizes == std::set<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
                 CHECK(all32);
             }
             FreeLibrary(module);
         }},
        {"the program's window", [&] {
             // A data folder of its own lifts the single-instance lock.
             SetEnvironmentVariableW(L"TOLVI_DATA_DIR", L"C:\\tolvi-test");
             STARTUPINFOW startup{};
             startup.cb = sizeof(startup);
             PROCESS_INFORMATION process{};
             std::wstring line = L"\"" + exe + L"\"";
             CHECK(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
             // The child already has its own copy of the environment, so the variable can go at
             // once.
             SetEnvironmentVariableW(L"TOLVI_DATA_DIR", nullptr);
             WaitForInputIdle(process.hProcess, 20000);
             HWND window = nullptr;
             // The program can be idle before its window exists, so the search is repeated for up
             // to 200 * 50 ms = 10 seconds.
             for (int i = 0; i < 200 && !(window = findMainWindow(process.dwProcessId)); ++i)
                 Sleep(50);
             CHECK(window != nullptr);
             if (window)
                 PostMessageW(window, WM_CLOSE, 0, 0);
             CHECK(WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0);
             // Starting from 99 keeps a failed GetExitCodeProcess from passing as exit code 0.
             DWORD code = 99;
             GetExitCodeProcess(process.hProcess, &code);
             CHECK(code == 0);
             CloseHandle(process.hThread);
             CloseHandle(process.hProcess);
         }},
    });
}
