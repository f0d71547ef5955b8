#pragma once
#include "platform/autostart.h"

#include <string>

// Start with Windows: the value "Tolvi Mail" under the current user's Run key, written through
// the registry API (no command line of a registry tool to quote).
class RunKeyAutoStart : public AutoStart {
public:
    explicit RunKeyAutoStart(std::wstring executablePath, const wchar_t *runKey = kRunKey);

    bool supported() const override;
    bool isEnabled() const override;
    void set(bool on) override;

    static constexpr const wchar_t *kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const wchar_t *kValueName = L"Tolvi Mail";

private:
    std::wstring executable_;
    std::wstring runKey_;
};

// The value's text: the executable's path in double quotes, then " --hidden", so a path with
// blanks starts as one program.
std::wstring runKeyCommand(const std::wstring &executablePath);
