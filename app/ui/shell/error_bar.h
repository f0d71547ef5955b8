#pragma once
#include "core/export.h"
#include "ui/shell/bars_view_model.h"
#include "ui/view_model.h"

#include <QWidget>

class AppState;
class QLabel;
class QPushButton;
class QToolButton;

// The bar above the top bar while the state holds an error text: its first line (all lines when
// expanded, "+N ayrıntı" / "Gizle" toggling), "Yeniden dene" and a close button. It shows and
// hides itself with the error; a bar that was hidden and comes back starts collapsed.
class TOLVI_EXPORT ErrorBar : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBar(AppState &state, QWidget *parent = nullptr);
    ~ErrorBar() override;

    bool expanded() const { return expanded_; }
    ErrorBarViewModel &viewModel() { return viewModel_; }
    // How often a changed snapshot reached the widgets.
    int snapshotsApplied() const { return shown_.applied(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void refresh();
    void restyle();

    ErrorBarViewModel viewModel_;
    Shown<ErrorBarSnapshot> shown_;
    bool expanded_ = false;
    QLabel *icon_;
    QLabel *label_;
    QPushButton *toggle_;
    QPushButton *retry_;
    QToolButton *close_;
};
static_assert(ViewModel<ErrorBarViewModel>);
