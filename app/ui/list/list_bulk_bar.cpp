/*
 * Builds a row with a count label and one tool button per entry of a local table, and paints a
 * rounded container behind them. A click runs the entry's callback on the view model, while
 * applyModel brings the count text back the other way. The buttons carry their icon name and
 * danger flag as properties; restyle turns these into coloured icons at the end of the constructor
 * and again on a palette change.
 */
#include "ui/list/list_bulk_bar.h"

#include "ui/list/mail_list_view_model.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {

// One entry of the constructor's table. The tip serves as both tooltip and accessible name, since
// the buttons have no text of their own.
struct BulkButton {
    const char *key;
    const char *icon;
    QString tip;
    bool danger;
    std::function<void(MailListViewModel &)> run;
};

} // namespace

ListBulkBar::ListBulkBar(MailListViewModel &viewModel, QWidget *parent) : QWidget(parent), count_(new QLabel(this))
{
    setObjectName(QStringLiteral("bulk-bar"));
    setAccessibleName(QStringLiteral("Toplu işlemler"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 4, 4);
    layout->setSpacing(2);
    count_->setObjectName(QStringLiteral("bulk-count"));
    count_->setTextFormat(Qt::PlainText);
    layout->addWidget(count_, 1);
    const QList<BulkButton> buttons{
        {"bulk-read", "mail-read", QStringLiteral("Okundu işaretle"), false, [](MailListViewModel &m) { m.bulkSeen(true); }},
        {"bulk-unread", "mail-unread", QStringLiteral("Okunmadı işaretle"), false, [](MailListViewModel &m) { m.bulkSeen(false); }},
        {"bulk-flag", "flag-outline", QStringLiteral("Bayrakla"), false, [](MailListViewModel &m) { m.bulkFlag(); }},
        {"bulk-trash", "delete", QStringLiteral("Sil"), true, [](MailListViewModel &m) { m.bulkTrash(); }},
        {"bulk-clear", "close", QStringLiteral("Seçimi kaldır"), false, [](MailListViewModel &m) { m.clearChecks(); }},
    };
    for (const BulkButton &spec : buttons) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(spec.key));
        button->setToolTip(spec.tip);
        button->setAccessibleName(spec.tip);
        button->setProperty("icon-name", QString::fromLatin1(spec.icon));
        button->setProperty("danger", spec.danger);
        button->setIconSize(QSize(18, 18));
        button->setFixedSize(32, 32);
        // run is copied into the connection because the table is gone once the constructor
        // returns; viewModel is held by reference and must outlive the bar's clicks.
        connect(button, &QToolButton::clicked, this, [&viewModel, run = spec.run] { run(viewModel); });
        layout->addWidget(button);
        buttons_ << button;
    }
    restyle();
}

void ListBulkBar::applyModel(const MailListViewModel &viewModel)
{
    count_->setText(viewModel.bulkText());
}

void ListBulkBar::restyle()
{
    const Theme &theme = themeOf(this);
    for (QToolButton *button : std::as_const(buttons_)) {
        // Of the five entries just bulk-trash is built with danger set and gets the error colour;
        // the others take the colour meant for content on the container that paintEvent fills.
        const QColor color = button->property("danger").toBool() ? theme.colors.error : theme.colors.onPrimaryContainer;
        button->setIcon(themeIcon(button->property("icon-name").toString(), color));
    }
}

void ListBulkBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

void ListBulkBar::paintEvent(QPaintEvent *)
{
    const Theme &theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.colors.primaryContainer);
    painter.drawRoundedRect(QRectF(rect()), theme.metrics.controlRadius, theme.metrics.controlRadius);
}
