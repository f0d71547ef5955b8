#pragma once
#include "core/export.h"

#include <qcoro/qcorotask.h>

class AppState;
class QWidget;
class WindowCommands;

// Shows the command palette over the window of context and returns when it closes. A chosen
// entry's action runs after the palette has closed and the next frame has been drawn, so what it
// opens shows over the window.
TOLVI_EXPORT QCoro::Task<> showCommandPalette(QWidget *context, AppState &state, WindowCommands &commands);
