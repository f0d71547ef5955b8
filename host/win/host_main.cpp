/*
 * Runs the program from the instance check to the end of its message loop. The lock is claimed
 * first, so a second start leaves before COM or a window exists.
 */
#include "host_main.h"

#include "command_line.h"
#include "instance_mutex.h"

#include <objbase.h>

int runMessageLoop()
{
    MSG message;
    // GetMessageW gives 0 for the quit message and -1 on an error; comparing with > 0 ends the
    // loop on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

int runHost(const wchar_t *commandLine,
            std::function<std::unique_ptr<HostView>(const std::vector<std::string> &arguments, int width, int height)> makeView,
            const wchar_t *mutexName)
{
    InstanceMutex lock;
    if (lock.claim(mutexName) == InstanceClaim::AnotherRuns)
        return 0; // the running window was raised
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); // a failure is ignored
    const std::vector<std::string> arguments = utf8Arguments(commandLine);
    int code = 1;
    {
        // The inner block destroys the window and its view while COM is still initialised.
        HostWindow window([&](int width, int height) { return makeView(arguments, width, height); }, commandLine);
        if (window.Create(L"Tolvi Mail", {10, 10}, {1480, 900})) {
            window.SetQuitOnDestroy(true);
            runMessageLoop();
            code = 0;
        }
    }
    if (com)
        CoUninitialize();
    return code;
}
