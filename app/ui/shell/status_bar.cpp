#include "ui/shell/status_bar.h"

StatusBar::StatusBar(AppState &state, WindowServices &services, OutlookImportJob *job, QWidget *parent)
    : QWidget(parent), state_(state), services_(services)
{
}

StatusBar::~StatusBar() = default;
