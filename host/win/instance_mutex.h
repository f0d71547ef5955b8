#pragma once
#include "platform/instance_claim.h"

#include <windows.h>

// The single-instance lock of the Windows host: the named mutex of the user's session, held for
// the life of the object. A second start shows the running instance's main window (restored
// when minimised) and brings it to the front; nothing is passed to it.
class InstanceMutex {
public:
    InstanceMutex() = default;
    ~InstanceMutex();
    InstanceMutex(const InstanceMutex &) = delete;
    InstanceMutex &operator=(const InstanceMutex &) = delete;

    InstanceClaim claim(const wchar_t *mutexName = L"Local\\TolviMail.SingleInstance");
    bool held() const { return handle_ != nullptr; }

private:
    HANDLE handle_ = nullptr;
};

// TOLVI_DATA_DIR set to a text that is not empty lifts the lock.
bool instanceLockLifted();
// Shows the main window of class kWindowClass titled "Tolvi Mail" (hidden ones too): restored
// when minimised, then made the foreground window. False when there is none yet.
bool raiseRunningWindow();

inline constexpr const wchar_t *kWindowClass = L"MAIL_HOST_WIN32_WINDOW";
inline constexpr const wchar_t *kWindowTitle = L"Tolvi Mail";
