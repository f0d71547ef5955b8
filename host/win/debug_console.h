#pragma once
#include <functional>

// Where the program's debug output goes on Windows. A GUI program has no console of its own:
// started from a console it writes into that one; started by a debugger it gets a new console;
// started from the desktop it writes nowhere.
enum class DebugConsole { parent, allocated, none };

// Attaches to the parent process's console; failing that, with a debugger attached, allocates a
// new console, reopens standard output and standard error on it ("CONOUT$"; a stream that cannot
// be reopened gets standard output's descriptor), resynchronises the runtime's streams and calls
// resyncEngine for the engine's own output streams. Nothing more in any other case.
DebugConsole attachDebugConsole(bool debuggerPresent, const std::function<void()> &resyncEngine = {});
