#pragma once
#include "core/export.h"
#include "ui/list/mail_list_view_model.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The explanation shown instead of an empty list: a round badge with the icon, a title, the
// explanation and, for smart views other than the inbox, the way to all incoming mail.
class TOLVI_EXPORT ListEmptyState : public QWidget {
    Q_OBJECT
public:
    ListEmptyState(MailListViewModel &viewModel, QWidget *parent = nullptr);
    void setEmptyState(const MailListViewModel::EmptyState &state);
    const MailListViewModel::EmptyState &shown() const { return state_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    MailListViewModel::EmptyState state_;
    QLabel *badge_;
    QLabel *title_;
    QLabel *text_;
    QPushButton *button_;
};
