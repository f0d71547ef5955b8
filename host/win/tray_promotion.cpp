#include "tray_promotion.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <optional>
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

namespace {

// A string value of a key as stored, REG_SZ or REG_EXPAND_SZ (unexpanded, as the registry tool
// prints it); nothing for another type or no value.
std::optional<std::wstring> stringValue(HKEY key, const wchar_t *name)
{
    constexpr DWORD kinds = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, name, kinds, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0)
        return std::nullopt;
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(key, nullptr, name, kinds, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

} // namespace

std::wstring notifyIconListing(const wchar_t *settingsKey)
{
    // Every level below the key, as the registry tool's recursive query walks it: a key, then
    // its sub-keys in order. Iterative, with caps on depth and keys, so a deep or huge tree of
    // someone else's making cannot exhaust the stack or the time.
    constexpr size_t kMaxDepth = 16;
    constexpr size_t kMaxKeys = 20000;
    std::wstring listing;
    std::vector<std::wstring> pending{settingsKey};
    std::vector<size_t> depths{0};
    size_t visited = 0;
    while (!pending.empty() && visited < kMaxKeys) {
        const std::wstring path = std::move(pending.back());
        const size_t depth = depths.back();
        pending.pop_back();
        depths.pop_back();
        ++visited;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        if (depth > 0) {
            if (const std::optional<std::wstring> value = stringValue(key, L"ExecutablePath"))
                listing += L"HKEY_CURRENT_USER\\" + path + L"\n    ExecutablePath    REG_SZ    " + *value + L"\n";
        }
        if (depth < kMaxDepth) {
            std::vector<std::wstring> children;
            wchar_t name[256];
            for (DWORD i = 0;; ++i) {
                DWORD length = 256;
                if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                    break;
                children.push_back(path + L"\\" + name);
            }
            // Reversed onto the stack, so they come off in the order the registry lists them.
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                pending.push_back(std::move(*child));
                depths.push_back(depth + 1);
            }
        }
        RegCloseKey(key);
    }
    return listing;
}

bool promoteTrayIcon(const std::wstring &executablePath, const wchar_t *settingsKey)
{
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, settingsKey, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return false;
    RegCloseKey(root);
    // The listing in the registry tool's form, so one matcher reads both.
    const std::vector<std::wstring> keys = matchingKeys(notifyIconListing(settingsKey), executablePath);
    for (const std::wstring &key : keys) {
        const std::wstring sub = key.substr(std::wstring(L"HKEY_CURRENT_USER\\").size());
        const DWORD one = 1;
        RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), L"IsPromoted", REG_DWORD, &one, sizeof(one));
    }
    return !keys.empty();
}
