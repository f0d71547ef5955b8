/*
 * Uses a named mutex to detect a running instance and brings that instance's window forward.
 */
#include "instance_mutex.h"

InstanceMutex::~InstanceMutex()
{
    if (handle_)
        CloseHandle(handle_);
}

InstanceClaim InstanceMutex::claim(const wchar_t *mutexName)
{
    if (instanceLockLifted())
        return InstanceClaim::Unlocked;
    handle_ = CreateMutexW(nullptr, TRUE, mutexName);
    // An existing name still yields a valid handle, so only the last error tells the cases apart,
    // and it must be read before another call changes it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        raiseRunningWindow();
        if (handle_)
            CloseHandle(handle_);
        handle_ = nullptr;
        return InstanceClaim::AnotherRuns;
    }
    // Created, or creation failed for another reason: the program runs, with or without the lock.
    return InstanceClaim::Owner;
}

bool instanceLockLifted()
{
    wchar_t buffer[4];
    // A value too long for the buffer returns the size needed: "abcdef" gives 7, still non-zero.
    return GetEnvironmentVariableW(L"TOLVI_DATA_DIR", buffer, 4) != 0;
}

bool raiseRunningWindow()
{
    HWND window = FindWindowW(kWindowClass, kWindowTitle);
    if (!window)
        return false;
    ShowWindow(window, SW_SHOW);
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return true;
}
