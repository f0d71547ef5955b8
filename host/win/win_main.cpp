// The Windows program's entry point: the debug console first, then the host's start-up with the
// application's view. The process's own command line is read; the entry point's parameters are
// not used.
#include "application_view.h"
#include "debug_console.h"
#include "host_main.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    attachDebugConsole(IsDebuggerPresent() != FALSE, resyncEngineOutput);
    return runHost(GetCommandLineW(), makeApplicationView);
}
