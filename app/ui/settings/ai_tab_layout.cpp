/*
 * Makes the margins and plain labels for the settings sections; the given parent owns each label,
 * and the caller places it.
 */
#include "ui/settings/ai_tab_layout.h"

#include <QLabel>

QMargins settingsTabMargins()
{
    return {24, 20, 24, 20};
}

QLabel *settingsText(const QString &text, QWidget *parent, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Outside text, such as a failure message, is shown literally, markup included.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    return label;
}

QLabel *settingsFieldLabel(const QString &text, QWidget *field, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(field);
    return label;
}
