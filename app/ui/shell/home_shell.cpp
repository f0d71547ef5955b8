#include "ui/shell/home_shell.h"

HomeShell::HomeShell(AppState &state, WindowServices &services, MailHtmlEngine &engine, QWidget *parent)
    : QWidget(parent), state_(state), services_(services), engine_(engine)
{
}

HomeShell::~HomeShell() = default;
