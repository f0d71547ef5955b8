/*
 * Tries the parent's console first and allocates one only under a debugger, then rebinds the C
 * streams before the C++ and engine ones, which follow them.
 */
#include "debug_console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

DebugConsole attachDebugConsole(bool debuggerPresent, const std::function<void()> &resyncEngine)
{
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        return DebugConsole::parent;
    if (!debuggerPresent || !AllocConsole())
        return DebugConsole::none;
    FILE *unused = nullptr;
    freopen_s(&unused, "CONOUT$", "w", stdout);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    if (resyncEngine)
        resyncEngine();
    return DebugConsole::allocated;
}
