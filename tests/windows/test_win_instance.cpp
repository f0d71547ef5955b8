// The single-instance lock between two processes: this program started again as the second
// instance ("second" as its argument) reports what it found in its exit code.
#include "check.h"
#include "instance_mutex.h"

#include <windows.h>

#include <string>

namespace {

// The cases start this same executable as a child and compare its exit code with the one expected.
// The child makes a single claim on the named lock and returns the outcome as a number, while the
// parent holds the lock or not. The claim lasts as long as its InstanceMutex object, so where a
// case declares that object decides what the child meets.
const wchar_t *kMutex = L"Local\\TolviMailTests.SingleInstance";

// Runs this program as the second instance with the environment given and waits for it,
// answering the window messages it sends meanwhile (raising a window talks to its thread).
int runSecond(const wchar_t *dataDir)
{
    // The child receives a copy of this environment when it starts, so the variable is set before
    // CreateProcessW and can be removed right after it. nullptr removes it, while L"" leaves it
    // present but empty.
    SetEnvironmentVariableW(L"TOLVI_DATA_DIR", dataDir);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + self + L"\" second";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    SetEnvironmentVariableW(L"TOLVI_DATA_DIR", nullptr);
    if (!started)
        return -1;
    // Each message starts a fresh 30-second wait. A child still running when the wait runs out
    // gives STILL_ACTIVE (259) below, a code no case expects.
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int secondInstance()
{
    InstanceMutex lock;
    switch (lock.claim(kMutex)) {
    case InstanceClaim::Owner: return 10;
    case InstanceClaim::Unlocked: return 11;
    case InstanceClaim::AnotherRuns: return 12;
    }
    return 13;
}

HWND hostLikeWindow()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr, nullptr,
                           windowClass.hInstance, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // This comes before runAll, or the child would run the cases itself and start children of its
    // own.
    if (argc > 1 && std::string(argv[1]) == "second")
        return secondInstance();
    SetEnvironmentVariableW(L"TOLVI_DATA_DIR", nullptr);
    return check::runAll({
        {"a second start finds the first", [] {
             CHECK(runSecond(nullptr) == 10); // nobody holds it yet
             InstanceMutex first;
             CHECK(first.claim(kMutex) == InstanceClaim::Owner);
             CHECK(first.held());
             CHECK(runSecond(nullptr) == 12);
             CHECK(runSecond(L"") == 12); // empty is absent
         }},
        {"TOLVI_DATA_DIR lifts the lock", [] {
             InstanceMutex first;
             CHECK(first.claim(kMutex) == InstanceClaim::Owner);
             CHECK(runSecond(L"x") == 11);
             CHECK(runSecond(L"C:\\a\\long\\data\\folder") == 11);
         }},
        {"the lock goes with its holder", [] {
             {
                 // The inner block ends the holder's life before the child starts, hence 10 and
                 // not 12.
                 InstanceMutex first;
                 CHECK(first.claim(kMutex) == InstanceClaim::Owner);
             }
             CHECK(runSecond(nullptr) == 10);
         }},
        {"a second start shows the hidden, minimised window", [] {
             InstanceMutex first;
             CHECK(first.claim(kMutex) == InstanceClaim::Owner);
             HWND window = hostLikeWindow();
             CHECK(window != nullptr);
             // Minimise first, then hide: hiding leaves the minimised state in place, so the
             // second start has both to undo.
             ShowWindow(window, SW_SHOWMINNOACTIVE);
             ShowWindow(window, SW_HIDE);
             CHECK(!IsWindowVisible(window));
             CHECK(runSecond(nullptr) == 12);
             CHECK(IsWindowVisible(window));
             CHECK(!IsIconic(window));
             DestroyWindow(window);
         }},
    });
}
