#pragma once
#include "core/export.h"
#include "state/state_aspects.h"

#include <QWidget>

class AppState;
class MailHtmlEngine;
class WindowServices;

// The content of the main window: the welcome screen without any account, else the working
// screen (error bar, top bar, the pane row with its splitters, status bar) and its shortcuts.
class TOLVI_EXPORT HomeShell : public QWidget {
    Q_OBJECT
public:
    HomeShell(AppState &state, WindowServices &services, MailHtmlEngine &engine, QWidget *parent = nullptr);
    ~HomeShell() override;

private:
    AppState &state_;
    WindowServices &services_;
    MailHtmlEngine &engine_;
};
