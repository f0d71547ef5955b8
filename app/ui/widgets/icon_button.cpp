/*
 * Builds a tool button without setting its icon, so the caller has to supply one.
 */
#include "ui/widgets/icon_button.h"

#include <QToolButton>

QToolButton *iconToolButton(const QString &key, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIconSize(QSize(20, 20));
    return button;
}
