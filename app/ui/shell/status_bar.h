#pragma once
#include "core/export.h"
#include "ui/shell/bars_view_model.h"
#include "ui/view_model.h"

#include <QWidget>

class AppState;
class BusySpinner;
class ElidedLabel;
class ImportStatus;
class OutlookImportJob;
class QLabel;
class QToolButton;
class WindowServices;

// The bar below the panes: the sync state and status text, the sign-in warning, the import
// item, the size of the list and the state of the AI. The settings open through the services.
// Each notification changes only the items of the aspects it names, in place.
class TOLVI_EXPORT StatusBar : public QWidget {
    Q_OBJECT
public:
    // job: the import job the import item watches (the process's one by default); it outlives
    // the bar.
    StatusBar(AppState &state, WindowServices &services, OutlookImportJob *job = nullptr, QWidget *parent = nullptr);
    ~StatusBar() override;

    static constexpr int kHeight = 26;

    StatusBarViewModel &viewModel() { return viewModel_; }
    // How often a changed snapshot reached the widgets.
    int snapshotsApplied() const { return shown_.applied(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();
    void restyle();

    StatusBarViewModel viewModel_;
    Shown<StatusBarSnapshot> shown_;
    BusySpinner *spinner_;
    QLabel *syncIcon_;
    ElidedLabel *status_;
    QToolButton *login_;
    ImportStatus *import_;
    QLabel *count_;
    QToolButton *ai_;
};
static_assert(ViewModel<StatusBarViewModel>);
