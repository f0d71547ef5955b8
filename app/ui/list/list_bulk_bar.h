#pragma once
#include "core/export.h"

#include <QWidget>

class QLabel;
class QToolButton;
class MailListViewModel;

// The bar above the list while mails are checked: the count and the five bulk actions, on the
// primary container colour with rounded corners.
class TOLVI_EXPORT ListBulkBar : public QWidget {
    Q_OBJECT
public:
    ListBulkBar(MailListViewModel &viewModel, QWidget *parent = nullptr);
    void applyModel(const MailListViewModel &viewModel);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QLabel *count_;
    QList<QToolButton *> buttons_;
};
