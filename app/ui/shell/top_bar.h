#pragma once
#include "core/export.h"
#include "ui/shell/bars_view_model.h"
#include "ui/view_model.h"

#include <QWidget>

class AppState;
class BusySpinner;
class QAction;
class QLineEdit;
class QToolButton;
class SearchField;
class WindowCommands;

// The bar above the panes: the sidebar's show button while it is hidden, the global search
// field, and the sync, palette and assistant buttons. Only the user's edits of the field reach
// the state's search; when the state's search ends elsewhere (another source chosen), the field
// is emptied without searching again. The buttons run the window's commands.
class TOLVI_EXPORT TopBar : public QWidget {
    Q_OBJECT
public:
    TopBar(AppState &state, WindowCommands &commands, QWidget *parent = nullptr);
    ~TopBar() override;

    QLineEdit *searchField() const;
    // Ctrl+F: the keyboard focus goes to the search field.
    void focusSearch();

    static constexpr int kHeight = 52;

    TopBarViewModel &viewModel() { return viewModel_; }
    // How often a changed snapshot reached the widgets.
    int snapshotsApplied() const { return shown_.applied(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();
    void restyle();
    void showSyncIcon();

    TopBarViewModel viewModel_;
    Shown<TopBarSnapshot> shown_;
    WindowCommands &commands_;
    QToolButton *showSidebar_;
    SearchField *search_;
    QAction *clear_;
    QToolButton *sync_;
    BusySpinner *syncSpinner_;
    QToolButton *palette_;
    QToolButton *assistant_;
};
static_assert(ViewModel<TopBarViewModel>);
