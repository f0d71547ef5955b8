#pragma once
#include "core/export.h"

#include <QWidget>

class AppState;
class WindowServices;

// The left pane of the main window: the brand row, the new-mail button, the palette hint, the
// smart views with their counts, every account with its folders and archives, and the buttons
// for the address book, a new account and the settings.
class TOLVI_EXPORT Sidebar : public QWidget {
    Q_OBJECT
public:
    Sidebar(AppState &state, WindowServices &services, QWidget *parent = nullptr);
    ~Sidebar() override;

private:
    AppState &state_;
    WindowServices &services_;
};
