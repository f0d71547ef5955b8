#pragma once
#include "core/export.h"

#include <exception>

// A failure before the main window exists (a database that cannot be opened, a data folder that
// cannot be made): printed, redacted, and shown to the user in a message; the program then ends
// with 1 once the message is closed. Where nobody can see a window (the offscreen and minimal
// platforms) only the printed line remains. Returns the exit code.
TOLVI_EXPORT int reportStartFailure(const std::exception &failure);
