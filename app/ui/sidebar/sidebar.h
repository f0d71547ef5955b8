#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "ui/sidebar/sidebar_view_model.h"
#include "ui/view_model.h"

#include <QWidget>

class AppState;
class ElidedLabel;
class PaletteHint;
class QLabel;
class QPushButton;
class QToolButton;
class SidebarModel;
class SidebarView;
class WindowCommands;

// The left pane of the main window: the brand row, the new-mail button, the palette hint, the
// smart views with their counts, every account with its folders and archives, and the buttons
// for the address book, a new account and the settings. It keeps only which accounts are
// expanded, for as long as it is shown, and updates its rows in place when the accounts,
// folders, counts or the list's source change.
class TOLVI_EXPORT Sidebar : public QWidget {
    Q_OBJECT
public:
    // From this width of the brand row on (the sidebar less its margins) the "Beta" badge shows.
    static constexpr int kBadgeRowWidth = 230;
    static constexpr int kMargin = 14;

    Sidebar(AppState &state, WindowCommands &commands, QWidget *parent = nullptr);
    ~Sidebar() override;

    SidebarView *view() const { return view_; }
    SidebarModel *model() const { return model_; }
    SidebarViewModel &viewModel() { return viewModel_; }
    // How often changed rows reached the list's model.
    int snapshotsApplied() const { return shown_.applied(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onRowClicked(int row);
    void onFoldKey(int row, bool unfold);
    void rebuild();
    void restyle();
    void updateBadge();

    WindowCommands &commands_;
    SidebarViewModel viewModel_;
    Shown<QList<SidebarRow>> shown_;
    SidebarModel *model_;
    SidebarView *view_;
    QLabel *brandIcon_;
    ElidedLabel *brandName_;
    QLabel *badge_;
    QToolButton *hide_;
    QPushButton *compose_;
    PaletteHint *paletteHint_;
    QToolButton *contacts_;
    QToolButton *addAccount_;
    QToolButton *settings_;
};
static_assert(ViewModel<SidebarViewModel>);
