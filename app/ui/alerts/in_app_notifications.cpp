/*
 * Lays a column of alert cards over the lower right corner of the child widget. The binder reads
 * the notifier's list and hands it to rebuild(), which makes all cards anew and then places the
 * column. Clicks go back to the notifier, not to the cards, so the list stays the one source of
 * what is shown. placeColumn() runs again whenever this layer or the watched bar changes its
 * geometry.
 */
#include "ui/alerts/in_app_notifications.h"

#include <algorithm>
#include <QEvent>

#include "core/async.h"
#include "ui/alerts/alert_card.h"
#include "ui/program/mail_notifier.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

InAppNotifications::InAppNotifications(QWidget *child, QWidget *parent) : QWidget(parent), child_(child)
{
    setObjectName(QStringLiteral("in-app-alerts"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child_);
    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("inapp-column"));
    cards_ = new QVBoxLayout(column_);
    // Every card follows a gap of 8; the column is wider than its cards by the room their
    // shadows take, so that no edge of a shadow is cut.
    cards_->setContentsMargins(kShadowRoom, 8, kShadowRoom, kShadowRoom);
    cards_->setSpacing(8);
    column_->hide();
    // With no notifier the list is empty, so rebuild() hides the column.
    binder_.region(cardsShown_, [this] { return notifier_ ? notifier_->inApp() : QList<InAppCard>(); },
                   [this](const QList<InAppCard> &cards) { rebuild(cards); });
}

MailNotifier *InAppNotifications::notifier() const
{
    return notifier_;
}

void InAppNotifications::setNotifier(MailNotifier *notifier)
{
    // Cuts every connection from the old notifier to this layer, so its later signals change
    // nothing here.
    if (notifier_)
        disconnect(notifier_, nullptr, this, nullptr);
    notifier_ = notifier;
    if (notifier_)
        binder_.bind(*notifier_, this);
    else
        binder_.follow();
}

void InAppNotifications::rebuild(const QList<InAppCard> &cards)
{
    while (QLayoutItem *old = cards_->takeAt(0)) {
        if (QWidget *w = old->widget()) {
            w->hide();
            w->deleteLater(); // a card may be inside its own click
        }
        // takeAt() hands over the layout item, and deleting that leaves its widget alone.
        delete old;
    }
    for (const InAppCard &entry : cards) {
        auto *card = new AlertCard(AlertCard::Kind::inApp, entry.item, column_);
        auto *shadow = new QGraphicsDropShadowEffect(card);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 3);
        card->setGraphicsEffect(shadow);
        followTheme(card, [shadow](const Theme &theme) { shadow->setColor(Theme::alpha(theme.colors.shadow, theme.dark() ? 0.6 : 0.22)); });
        // Key and item are copied for the handlers below, which outlive the list passed to this
        // call.
        const quint64 key = entry.key;
        const NotifyItem item = entry.item;
        connect(card, &AlertCard::activated, this, [this, key, item] {
            if (!notifier_)
                return;
            // Dismissed first, so the card goes at once and does not wait for the mail to open.
            notifier_->dismiss(key);
            if (!item.test)
                fireAndForget(notifier_->open(item.mailId), QStringLiteral("in-app alert"));
        });
        connect(card, &AlertCard::closeClicked, this, [this, key] {
            if (notifier_)
                notifier_->dismiss(key);
        });
        cards_->addWidget(card);
    }
    column_->setVisible(!cards.isEmpty());
    placeColumn();
}

void InAppNotifications::placeColumn()
{
    // Asks whether the column itself is hidden, not whether the window is on screen, so it is also
    // placed before the first show.
    if (!column_->isVisibleTo(this))
        return;
    // Lays out the new cards now; the size hint read next must count them.
    cards_->activate();
    const int height = column_->sizeHint().height();
    // Looked up again at each placement until it is found, so the bar may be created after
    // keepAbove().
    if (!bar_ && !barName_.isEmpty()) {
        bar_ = child_->findChild<QWidget *>(barName_);
        if (bar_)
            bar_->installEventFilter(this); // it moves with the layout, after this layer's resize
    }
    int bottom = this->height();
    if (bar_ && bar_->isVisibleTo(this))
        bottom = std::min(bottom, bar_->mapTo(this, QPoint(0, 0)).y());
    // The column reaches kShadowRoom beyond its cards at the right and below, and that room is
    // added back here: the cards themselves end kMargin from the right edge and kMargin above
    // `bottom`.
    column_->setGeometry(width() - kMargin - kColumnWidth - kShadowRoom, bottom - kMargin - height + kShadowRoom,
                         kColumnWidth + 2 * kShadowRoom, height);
    // Keeps the column in front of the child, which fills the same area.
    column_->raise();
}

void InAppNotifications::keepAbove(const QString &barName)
{
    barName_ = barName;
    placeColumn();
}

bool InAppNotifications::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: it goes on to the base class, and the bar still handles it.
    if (watched == bar_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            placeColumn();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InAppNotifications::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeColumn();
}
