#include "ui/shell/welcome_screen.h"

WelcomeScreen::WelcomeScreen(WindowServices &services, QWidget *parent) : QWidget(parent), services_(services)
{
}

WelcomeScreen::~WelcomeScreen() = default;
