#include "run_key.h"

#include <windows.h>

RunKeyAutoStart::RunKeyAutoStart(std::wstring executablePath, const wchar_t *runKey)
    : executable_(std::move(executablePath)), runKey_(runKey)
{
}

bool RunKeyAutoStart::supported() const
{
    wchar_t probe[1];
    // Present even when empty: GetEnvironmentVariableW then succeeds with 0 and no error.
    SetLastError(0);
    const DWORD length = GetEnvironmentVariableW(L"TOLVI_DATA_DIR", probe, 1);
    return length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
}

bool RunKeyAutoStart::isEnabled() const
{
    // Written as REG_SZ here; a value the user or an installer wrote as REG_EXPAND_SZ starts the
    // program all the same.
    return RegGetValueW(HKEY_CURRENT_USER, runKey_.c_str(), kValueName, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                        nullptr, nullptr, nullptr)
        == ERROR_SUCCESS;
}

void RunKeyAutoStart::set(bool on)
{
    if (!supported())
        return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, runKey_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return;
    if (on) {
        const std::wstring command = runKeyCommand(executable_);
        RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        RegDeleteValueW(key, kValueName);
    }
    RegCloseKey(key);
}

std::wstring runKeyCommand(const std::wstring &executablePath)
{
    return L"\"" + executablePath + L"\" --hidden";
}
