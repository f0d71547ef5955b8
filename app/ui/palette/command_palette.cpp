#include "ui/palette/command_palette.h"

QCoro::Task<> showCommandPalette(QWidget *context, AppState &state, WindowServices &services)
{
    co_return;
}
