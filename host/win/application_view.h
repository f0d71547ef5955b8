#pragma once
#include "host_window.h"

#include <memory>
#include <string>
#include <vector>

// What the Windows program's entry point needs of the application: its view in the main window,
// made for the client area's size with the arguments after the program name (UTF-8), and the
// resynchronisation of the engine's own output streams once a console was allocated. The
// program built for Windows gives the engine's; the cross-build here gives a plain window.
std::unique_ptr<HostView> makeApplicationView(const std::vector<std::string> &arguments, int width, int height);
void resyncEngineOutput();
