#include "ui/alerts/in_app_notifications.h"

#include <QVBoxLayout>

InAppNotifications::InAppNotifications(QWidget *child, QWidget *parent) : QWidget(parent), child_(child)
{
    setObjectName(QStringLiteral("in-app-alerts"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child_);
}
