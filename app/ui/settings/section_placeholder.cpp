/*
 * Makes a centred label with a fixed plain text; a given parent owns it.
 */
#include "ui/settings/section_placeholder.h"

#include <QLabel>

QWidget *sectionPlaceholder(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("Bu bölüm henüz hazır değil."), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
