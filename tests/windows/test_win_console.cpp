// The host's debug console, in child processes of this program that have no console of their
// own (started detached): attached to the parent's console when the parent has one; a console of
// its own only with a debugger, with the engine's streams resynchronised; nothing otherwise.
#include "check.h"
#include "debug_console.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The child's answer as its exit code: the outcome, plus 10 when the engine was resynchronised.
// (Whether the runtime's streams then write into the console is not read here: under wine the
// C runtime refuses to reopen them on "CONOUT$" and the console tells no code page.)
int child(bool debugger)
{
    bool resynced = false;
    const DebugConsole outcome = attachDebugConsole(debugger, [&] { resynced = true; });
    return int(outcome) + (resynced ? 10 : 0);
}

int runChild(const wchar_t *mode)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = std::wstring(L"\"") + self + L"\" child " + mode;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "child")
        return child(std::string(argv[2]) == "debugger");
    return check::runAll({
        {"a parent's console is taken", [] {
             FreeConsole();
             CHECK(AllocConsole());
             CHECK(runChild(L"plain") == int(DebugConsole::parent));
             CHECK(runChild(L"debugger") == int(DebugConsole::parent)); // the parent's comes first
         }},
        {"no parent console", [] {
             FreeConsole();
             CHECK(runChild(L"plain") == int(DebugConsole::none));
             CHECK(runChild(L"debugger") == int(DebugConsole::allocated) + 10);
         }},
    });
}
