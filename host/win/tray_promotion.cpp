#include "tray_promotion.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <regex>

namespace {

std::wstring lowered(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

std::wstring trimmed(const std::wstring &text, bool left, bool right)
{
    size_t from = 0, to = text.size();
    while (left && from < to && std::iswspace(text[from]))
        ++from;
    while (right && to > from && std::iswspace(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

bool endsWith(const std::wstring &text, const std::wstring &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The last two path components with their leading backslash, or the whole path when it has no
// backslash after its first character.
std::wstring tailOf(const std::wstring &path)
{
    const size_t last = path.rfind(L'\\');
    if (last == std::wstring::npos || last == 0)
        return path;
    const size_t before = path.rfind(L'\\', last - 1);
    return before == std::wstring::npos ? path : path.substr(before);
}

} // namespace

std::vector<std::wstring> matchingKeys(const std::wstring &listing, const std::wstring &executablePath)
{
    const std::wstring exe = lowered(executablePath);
    const std::wstring tail = tailOf(exe);
    const bool tailCounts = endsWith(tail, L"\\tolvi_mail.exe");
    static const std::wregex valueLine(LR"(ExecutablePath\s+REG_\w+\s+(.+)$)");
    std::vector<std::wstring> out;
    std::wstring current;
    size_t start = 0;
    while (start <= listing.size()) {
        size_t end = listing.find(L'\n', start);
        if (end == std::wstring::npos)
            end = listing.size();
        std::wstring line = listing.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        start = end + 1;
        const std::wstring right = trimmed(line, false, true);
        if (right.rfind(L"HKEY_", 0) == 0) {
            current = right;
            continue;
        }
        if (current.empty() || trimmed(line, true, false).rfind(L"ExecutablePath", 0) != 0)
            continue;
        std::wsmatch match;
        const std::wstring whole = trimmed(line, true, true);
        const std::wstring value = std::regex_search(whole, match, valueLine) ? lowered(trimmed(match[1], true, true)) : L"";
        if (value == exe || (tailCounts && endsWith(value, tail)))
            out.push_back(current);
    }
    return out;
}

bool promoteTrayIcon(const std::wstring &executablePath, const wchar_t *settingsKey)
{
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return false;
    // The listing in the registry tool's form, so one matcher reads both.
    std::wstring listing;
    const std::wstring prefix = std::wstring(L"HKEY_CURRENT_USER\\") + settingsKey + L"\\";
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        wchar_t value[1024];
        DWORD bytes = sizeof(value);
        if (RegGetValueW(root, name, L"ExecutablePath", RRF_RT_REG_SZ, nullptr, value, &bytes) == ERROR_SUCCESS)
            listing += prefix + name + L"\n    ExecutablePath    REG_SZ    " + value + L"\n";
    }
    RegCloseKey(root);
    const std::vector<std::wstring> keys = matchingKeys(listing, executablePath);
    for (const std::wstring &key : keys) {
        const std::wstring sub = key.substr(std::wstring(L"HKEY_CURRENT_USER\\").size());
        const DWORD one = 1;
        RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), L"IsPromoted", REG_DWORD, &one, sizeof(one));
    }
    return !keys.empty();
}
