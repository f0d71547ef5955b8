#pragma once
#include "host_window.h"

#include <string>
#include <vector>

// The host's start-up, given the process's command line and the maker of the application's view
// (which gets the arguments after the program name as UTF-8): one instance per user session (a
// second start raises the running window and ends with 0; a non-empty TOLVI_DATA_DIR lifts the
// lock), COM for this thread, the main window "Tolvi Mail" at (10, 10) with 1480 × 900 logical
// units, and the message loop until that window is destroyed. 0 at the end or for a second
// start, 1 when the main window cannot be made.
int runHost(const wchar_t *commandLine,
            std::function<std::unique_ptr<HostView>(const std::vector<std::string> &arguments, int width, int height)> makeView,
            const wchar_t *mutexName = L"Local\\TolviMail.SingleInstance");

// Gets, translates and dispatches the thread's messages until the quit message; its exit code.
int runMessageLoop();
