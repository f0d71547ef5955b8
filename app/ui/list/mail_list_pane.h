#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "ui/list/mail_list_view_model.h"
#include "ui/view_model.h"

#include <QWidget>

class AppState;
class BusySpinner;
class ElidedLabel;
class ListBulkBar;
class ListEmptyState;
class ListSkeleton;
class MailListModel;
class MailListView;
class QLabel;
class QStackedWidget;
class QToolButton;

// The middle pane of the main window: the header (title, server search, density and select-all
// buttons), the bulk bar while mails are checked, and one of three bodies: the list, the
// explanation of an empty list, or the placeholder while the first sync fills it. It updates
// what each notification of the state names and nothing else.
class TOLVI_EXPORT MailListPane : public QWidget {
    Q_OBJECT
public:
    explicit MailListPane(AppState &state, QWidget *parent = nullptr);
    ~MailListPane() override;

    MailListViewModel &viewModel() { return viewModel_; }
    MailListModel *model() const { return model_; }
    MailListView *view() const { return view_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void onChanged(StateAspects aspects);
    void updateRows();
    void updateSelection();
    void updateHeader();
    void updateBody();
    void restyle();

    AppState &state_;
    MailListViewModel viewModel_;
    MailListModel *model_;
    ElidedLabel *title_;
    BusySpinner *spinner_;
    QLabel *serverSearch_;
    QToolButton *density_;
    QToolButton *selectAll_;
    ListBulkBar *bulkBar_;
    QWidget *gap_;
    QStackedWidget *body_;
    MailListView *view_;
    ListEmptyState *empty_;
    ListSkeleton *skeleton_;
    QString shownList_; // listKey() of the rows shown
};
static_assert(ViewModel<MailListViewModel>);
