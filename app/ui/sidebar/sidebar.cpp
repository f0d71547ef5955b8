#include "ui/sidebar/sidebar.h"

Sidebar::Sidebar(AppState &state, WindowServices &services, QWidget *parent)
    : QWidget(parent), state_(state), services_(services)
{
}

Sidebar::~Sidebar() = default;
