/*
 * Converts the process's wide command line into UTF-8 arguments; the hidden-start test searches
 * such a converted list.
 */
#include "command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

namespace {

std::string utf8Of(const wchar_t *text)
{
    const int units = static_cast<int>(std::min<size_t>(wcslen(text), 32767));
    if (units == 0)
        return {};
    // The first call only measures. With an explicit unit count no terminator is included, so "é"
    // gives 2 bytes and the string gets exactly that size.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, out.data(), bytes, nullptr, nullptr);
    return out;
}

} // namespace

std::vector<std::string> utf8Arguments(const wchar_t *commandLine)
{
    std::vector<std::string> out;
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return out;
    for (int i = 1; i < count; ++i)
        out.push_back(utf8Of(split[i]));
    // The array and its strings are one block, so a single LocalFree releases them all.
    LocalFree(split);
    return out;
}

bool startsHidden(const std::vector<std::string> &arguments)
{
    return std::find(arguments.begin(), arguments.end(), std::string("--hidden")) != arguments.end();
}
