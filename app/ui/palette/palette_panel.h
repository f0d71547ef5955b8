#pragma once
#include "core/export.h"
#include "ui/palette/palette_view_model.h"
#include "ui/view_model.h"

#include <QFrame>

class AppState;
class PaletteModel;
class QLabel;
class QLineEdit;
class QListView;

// The palette's panel: the search field over the list of entries, or "Eşleşme yok". It handles
// the arrows, Enter and Esc before the field sees them, selects the row under the mouse and runs
// a clicked one; running and closing are asked of whoever shows the panel.
class TOLVI_EXPORT PalettePanel : public QFrame {
    Q_OBJECT
public:
    PalettePanel(AppState &state, WindowCommands &commands, QWidget *parent = nullptr);

    const PaletteItem &itemAt(int row) const;
    PaletteViewModel &viewModel() { return viewModel_; }
    int selectedRow() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void runRequested(int row);
    void closeRequested();
    // The number of rows changed, and with it the panel's size hint.
    void rowsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild(bool textChanged);
    void select(int row);
    // Handles a key of the field; true when the field must not see it.
    bool handleKey(QKeyEvent *event);

    PaletteViewModel viewModel_;
    PaletteModel *model_;
    QLineEdit *input_;
    QListView *list_;
    QLabel *empty_;
};
static_assert(ViewModel<PaletteViewModel>);
