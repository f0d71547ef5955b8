#pragma once
#include "core/export.h"

#include <QWidget>

class AppState;
class OutlookImportJob;
class WindowServices;

// The bar below the panes: the sync state and status text, the sign-in warning, the import
// item, the size of the list and the state of the AI. The settings open through the services.
class TOLVI_EXPORT StatusBar : public QWidget {
    Q_OBJECT
public:
    // job: the import job the import item watches (the process's one by default); it outlives
    // the bar.
    StatusBar(AppState &state, WindowServices &services, OutlookImportJob *job = nullptr, QWidget *parent = nullptr);
    ~StatusBar() override;

private:
    AppState &state_;
    WindowServices &services_;
};
